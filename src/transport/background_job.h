#pragma once
// One job at a time on a thread of its own, for work that may overlap with
// what the starting thread does meanwhile (a message parsed while the next
// one arrives). The thread waits for the next job instead of ending.
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace qm {

class cBackgroundJob {
 public:
  cBackgroundJob() = default;
  ~cBackgroundJob();
  cBackgroundJob(const cBackgroundJob&) = delete;
  cBackgroundJob& operator=(const cBackgroundJob&) = delete;

  // Starts `job`; the one before must have been collected.
  void Start(std::function<void()> job);
  // Whether a job was started and not yet collected.
  bool Started() const { return started_; }
  // Waits for the job started last; what it threw is thrown here.
  void Collect();

 private:
  void Run();

  bool started_ = false;  // owner thread only
  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void()> job_;  // guarded by mutex_
  bool done_ = false;          // guarded by mutex_
  bool quit_ = false;          // guarded by mutex_
  std::exception_ptr error_;   // guarded by mutex_
  std::thread thread_;
};

}  // namespace qm
