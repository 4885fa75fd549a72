#pragma once
// Paces the hand-overs of a running task to the UI thread: the first request
// after a quiet interval is posted at once, later ones within the interval
// become one post at its end. A task that reports per message would
// otherwise wake the UI thread hundreds of times a second.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qm {

class cPostPacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDefaultInterval{50};

  // `post` runs on the requesting thread or on the pacer's own thread.
  explicit cPostPacer(std::function<void()> post, std::chrono::milliseconds interval = kDefaultInterval);
  ~cPostPacer();
  cPostPacer(const cPostPacer&) = delete;
  cPostPacer& operator=(const cPostPacer&) = delete;

  // Asks for a post; requests made while one is deferred join it.
  void Request();
  // Drops a deferred post and returns once no post can run any more; the
  // caller delivers what is left itself.
  void Stop();

 private:
  void Run();

  const std::function<void()> post_;
  const std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;
  Clock::time_point last_post_{};  // guarded by mutex_
  bool deferred_ = false;          // guarded by mutex_
  bool stopped_ = false;           // guarded by mutex_
  std::thread thread_;             // started at the first deferred request
};

}  // namespace qm
