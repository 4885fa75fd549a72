/*
 * Runs one job at a time on a worker thread that Start creates on first use and then reuses. Start
 * passes the job over under mutex_ and wakes the worker. Run moves the job out, runs it without
 * the lock, then records done_ and any exception. Collect waits for done_ and rethrows, and the
 * destructor sets quit_ and joins.
 */
#include "transport/background_job.h"

namespace qm {

cBackgroundJob::~cBackgroundJob() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void cBackgroundJob::Start(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = std::move(job);
    done_ = false;
    error_ = nullptr;
  }
  started_ = true;
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  wake_.notify_all();
}

void cBackgroundJob::Collect() {
  if (!started_) return;
  started_ = false;
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return done_; });
    error = error_;
    error_ = nullptr;
  }
  if (error) std::rethrow_exception(error);
}

void cBackgroundJob::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The job is finished even when quitting: its owner may still collect it.
    wake_.wait(lock, [this] { return job_ || quit_; });
    // When quit_ is set with no job pending, the thread ends; a job that is still pending runs
    // first.
    if (!job_) return;
    std::function<void()> job = std::move(job_);
    job_ = nullptr;
    lock.unlock();
    std::exception_ptr error;
    try {
      job();
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    error_ = error;
    done_ = true;
    wake_.notify_all();
  }
}

}  // namespace qm
