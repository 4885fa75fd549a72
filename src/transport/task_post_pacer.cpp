/*
 * Collapses bursts of requests into at most one post per interval. Request posts at once on the
 * caller's thread when the last post is at least an interval old; otherwise it marks a post
 * deferred and wakes a helper thread that posts when the interval ends. Stop drops the deferred
 * post and joins that thread.
 */
#include "transport/task_post_pacer.h"

namespace qm {

cPostPacer::cPostPacer(std::function<void()> post, std::chrono::milliseconds interval)
    : post_(std::move(post)), interval_(interval) {}

cPostPacer::~cPostPacer() { Stop(); }

void cPostPacer::Request() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopped_ || deferred_) return;
  const Clock::time_point now = Clock::now();
  if (now - last_post_ >= interval_) {
    last_post_ = now;
    lock.unlock();
    post_();
    return;
  }
  deferred_ = true;
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  lock.unlock();
  wake_.notify_one();
}

void cPostPacer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    deferred_ = false;
  }
  wake_.notify_one();
  // Never joined from its own thread, which could not finish while waiting for itself.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void cPostPacer::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopped_ || deferred_; });
    if (stopped_) return;
    if (wake_.wait_until(lock, last_post_ + interval_, [this] { return stopped_; })) return;
    deferred_ = false;
    last_post_ = Clock::now();
    // Posting under the lock keeps Stop from returning while a post runs.
    post_();
  }
}

}  // namespace qm
