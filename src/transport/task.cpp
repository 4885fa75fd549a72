/*
 * Runs each task's work on a detached worker thread and connects it to the task window through the
 * host. QueueTask, on the UI thread, checks the online state and any errors still shown, adds a
 * row and starts the queue when it is idle. The queue then calls Resume, whose thread runs Execute
 * and deletes the task. Log lines, posted texts and progress gather in the shared feed and reach
 * the window through the pacer's posts, while status updates, errors and row states wait for the
 * UI thread through Synchronize. FinishTask releases the log, socket and mailboxes and hands the
 * queue on.
 */
#include "transport/task.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

#include "platform/file_system.h"
#include "platform/locale_format.h"
#include "shell/app_paths.h"
#include "shell/report_error.h"
#include "transport/task_log.h"
#include "transport/task_queue.h"
#include "transport/task_store.h"

namespace qm {

namespace {

// g_live_mutex guards g_live_threads and g_running; g_live_cv is signalled each time the count
// drops, for WaitForThreads.
std::mutex g_live_mutex;
std::condition_variable g_live_cv;
// Counted up in Resume before the thread exists, so a WaitForThreads right after Resume cannot see
// zero before the worker has begun.
int g_live_threads = 0;
// Tasks whose work is running, for a stop from the user.
std::set<cTask*> g_running;

// Set by SetTaskHost; Host() throws std::logic_error while it is null.
cTaskHost* g_host = nullptr;

}  // namespace

cTaskHost* GetTaskHost() { return g_host; }
void SetTaskHost(cTaskHost* host) { g_host = host; }

// The pacer calls PostFeed, whose post holds its own shared pointer to feed_, so a post already
// handed to the host keeps its feed after the task is deleted.
cTask::cTask()
    : feed_(std::make_shared<cTaskViewFeed>()), pacer_(std::make_unique<cPostPacer>([this] { PostFeed(); })) {}

cTask::~cTask() {
  // A task discarded before it ran still owns what it was given.
  CloseLogFile();
}

void cTask::SetTaskParams(const std::string& server_name, bool silent, bool ask_to_go_online) {
  server_name_ = server_name;
  silent_ = silent;
  ask_to_go_online_ = ask_to_go_online;
}

bool cTask::CheckOnline(bool ask_to_go_online) {
  cTaskHost& host = Host();
  // Online already: the task may run without asking.
  if (!host.WorkingOffline()) return true;
  if (!ask_to_go_online) return false;
  if (host.AskYesNo("You are now working offline. Return to online mode?", "Working offline")) {
    host.SetWorkingOffline(false);
    return true;
  }
  return false;
}

void cTask::QueueTask() {
  failed_ = false;
  may_run_ = CheckOnline(ask_to_go_online_);
  // A refused task deletes itself, so the caller must not use the pointer after QueueTask.
  if (!may_run_) {
    delete this;
    return;
  }
  if (TasksWindow && TasksWindow->HasErrors) {
    // The errors of the last run are still shown: nothing runs until the
    // user has closed the window.
    TasksWindow->View().BringToFrontAndFlash();
    delete this;
    return;
  }
  // The first task of a run creates the window; the row index returned here is used by every later
  // SetRowState of this task.
  cTaskQueue& q = EnsureTasksWindow(silent_);
  task_window_ = &q;
  feed_->SetView(&q.View());
  task_row_ = q.AddTask(this);
  // CurrentRow of -1 means no run is going, so this task starts one; otherwise RunNextTask reaches
  // it when the earlier tasks finish.
  if (q.CurrentRow < 0) q.RunNextTask();
}

void cTask::Resume() {
  // A second Resume does nothing, so a task never gets two threads.
  if (started_) return;
  started_ = true;
  {
    std::lock_guard<std::mutex> lock(g_live_mutex);
    ++g_live_threads;
  }
  // Detached: the thread deletes the task itself, and only g_live_threads shows when it has gone.
  std::thread([this] { ThreadBody(); }).detach();
}

// The task is in g_running only while Execute runs, and it is erased under the same mutex before
// delete, so StopRunningTasks never reaches a deleted task.
void cTask::ThreadBody() {
  {
    std::lock_guard<std::mutex> lock(g_live_mutex);
    g_running.insert(this);
  }
  Execute();
  {
    std::lock_guard<std::mutex> lock(g_live_mutex);
    g_running.erase(this);
  }
  // The count drops only after delete, so WaitForThreads returning true means every destructor has
  // finished; only globals are used from here on.
  delete this;
  std::lock_guard<std::mutex> lock(g_live_mutex);
  --g_live_threads;
  g_live_cv.notify_all();
}

// Only sets each running task's atomic flag; the socket watches that flag through SetStopFlag in
// AttachSocketEvents.
void cTask::StopRunningTasks() {
  std::lock_guard<std::mutex> lock(g_live_mutex);
  for (cTask* t : g_running) t->stop_requested_.store(true);
}

int cTask::LiveThreads() {
  std::lock_guard<std::mutex> lock(g_live_mutex);
  return g_live_threads;
}

// True once the count reaches zero, false when timeout_ms passes first; with two live workers and
// 500 ms, it returns false unless both end within that time.
bool cTask::WaitForThreads(int timeout_ms) {
  std::unique_lock<std::mutex> lock(g_live_mutex);
  return g_live_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [] { return g_live_threads == 0; });
}

// The work's error is reported first, so failed_ is set before FinishTask chooses between
// kTaskDone and the errors page.
void cTask::Execute() {
  std::string escaped;
  try {
    RunTask();
  } catch (const std::exception& e) {
    escaped = e.what();
    // An empty text would read as no error below, hence the replacement.
    if (escaped.empty()) escaped = "Unknown error";
  } catch (...) {
    escaped = "Unknown error";
  }
  // Nothing may leave the thread body: an exception there ends the process.
  try {
    if (!escaped.empty()) ReportTaskError(QuotedStr(escaped) + " has occured in cTask.Execute ()");
  } catch (const std::exception& e) {
    ReportError(QuotedStr(e.what()) + " has occured in cTask.Execute ()");
  } catch (...) {
  }
  try {
    if (!finished_) FinishTask();
  } catch (const std::exception& e) {
    ReportError(QuotedStr(e.what()) + " has occured in cTask.FinishTask ()");
  } catch (...) {
  }
}

static cTaskHost& RequireHost() {
  if (!g_host) throw std::logic_error("no task host installed");
  return *g_host;
}

cTaskHost& cTask::Host() { return RequireHost(); }

void cTask::Synchronize(const std::function<void()>& fn) { Host().Synchronize(fn); }

// With type SMTP this gives AppDir followed by SMTP.log.
std::string cTask::LogFilePath(const std::string& type) { return AppDir + type + ".log"; }

// Resets per-run state and returns true; logging is chosen per task type from the Logging section,
// off when OptionsIni is absent.
bool cTask::RunTask() {
  SetTaskState(kTaskRunning);
  open_mailboxes_.clear();
  SetProgressPosition(0);
  logging_enabled_ = OptionsIni && OptionsIni->ReadBool("Logging", GetTaskType(), false);
  if (!logging_enabled_) return true;
  OpenLogFile();
  // OpenLogFile clears logging_enabled_ when the file cannot be opened or emptied, so the flag is
  // checked again before the banner.
  if (logging_enabled_) {
    WriteLogText(JoinLines(TaskLogBanner(Now(), server_name_, GetTaskType(), GetTaskName())));
  }
  return true;
}

void cTask::OpenLogFile() {
  const std::string path = LogFilePath(GetTaskType());
  // Logs hold mail traffic: the user's alone.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  // fdopen takes ownership of fd only when it succeeds; otherwise the descriptor is closed on the
  // next line.
  log_file_ = fd < 0 ? nullptr : ::fdopen(fd, "ab");
  if (fd >= 0 && !log_file_) ::close(fd);
  if (!log_file_) {
    // The task runs on without its log file.
    logging_enabled_ = false;
    ReportError(QuotedStr(std::strerror(errno)) + " has occured while opening the task log " + QuotedStr(path));
    return;
  }
  // A log over kTaskLogSizeLimit is reopened empty on the same FILE and starts with a reset line;
  // a failed freopen leaves logging off for this run.
  if (FileSizeOf(path) > kTaskLogSizeLimit) {
    std::FILE* emptied = std::freopen(path.c_str(), "wb", log_file_);
    log_file_ = emptied;
    if (!log_file_) {
      logging_enabled_ = false;
      return;
    }
    WriteLogText(TaskLogResetLine(Now()) + "\r\n");
  }
}

// Each write is flushed so the file stays current; a short write or failed flush closes the file
// and turns logging off for the rest of the run.
void cTask::WriteLogText(const std::string& text) {
  if (!logging_enabled_ || !log_file_) return;
  if (std::fwrite(text.data(), 1, text.size(), log_file_) != text.size() || std::fflush(log_file_) != 0) {
    // A log that cannot be written never stops the task.
    CloseLogFile();
    logging_enabled_ = false;
  }
}

void cTask::CloseLogFile() {
  if (log_file_) {
    std::fclose(log_file_);
    log_file_ = nullptr;
  }
}

// Waits for the UI thread. A label exception is caught inside the callback and reported after the
// hand-over has returned.
void cTask::UpdateStatusMessage(const std::string& text) {
  status_message_ = text;
  std::string failure;
  Synchronize([&] {
    // Texts posted earlier come first.
    feed_->Deliver();
    Host().SetMainStatusText(" " + status_message_);
    if (!task_window_) return;
    try {
      task_window_->View().SetStatusText(status_message_);
    } catch (const std::exception& e) {
      failure = e.what();
      if (failure.empty()) failure = "Unknown error";
    }
  });
  if (!failure.empty()) ReportTaskError(QuotedStr(failure) + " has occured in cTask.UpdateStatusMessage ()");
}

// Only stores the text in the feed; the pacer is asked for a post only when SetStatus returns
// true.
void cTask::PostStatusMessage(const std::string& text) {
  status_message_ = text;
  if (feed_->SetStatus(text)) pacer_->Request();
}

// The line goes to the window through the feed and to the log file with a CRLF ending.
void cTask::LogLine(const std::string& text, TColor colour) {
  if (feed_->AddLine(text, colour)) pacer_->Request();
  WriteLogText(text + "\r\n");
}

// By the time a late post runs, FinishTask has set the feed's view to null.
void cTask::PostFeed() {
  Host().Post([feed = feed_] { feed->Deliver(); });
}

// Appends an error block to the errors page, marks the row failed and sets HasErrors, which makes
// QueueTask refuse new tasks and keeps the window open at the end of the run; failed_ is set even
// without a window.
void cTask::ReportTaskError(const std::string& text) {
  error_message_ = text;
  const TDateTime now = Now();
  StringList lines = {"The following error has occured:",
                      "  Time: " + FormatShortDate(now) + " " + FormatShortTime(now),
                      "Server: " + server_name_,
                      "  Type: " + GetTaskType(),
                      "  Task: " + GetTaskName(),
                      "",
                      error_message_,
                      "******** ---------------- ********",
                      ""};
  Synchronize([&] {
    if (!task_window_) return;
    task_window_->View().AppendErrorLines(lines);
    task_window_->SetRowState(task_row_, kTaskFailed);
    task_window_->HasErrors = true;
  });
  failed_ = true;
}

void cTask::SetProgressPosition(int position) {
  if (feed_->SetPosition(position)) pacer_->Request();
}

void cTask::SetProgressMaximum(int maximum) {
  if (feed_->SetMaximum(maximum)) pacer_->Request();
}

void cTask::SetTaskState(int state) {
  Synchronize([&] {
    if (task_window_) task_window_->SetRowState(task_row_, state);
  });
}

// Each path is opened once per run and cached; a failed open is not cached, so the next call tries
// again. FinishTask saves and releases every cached mailbox.
TQDB* cTask::GetTaskMailbox(const std::string& path) {
  auto it = open_mailboxes_.find(path);
  if (it != open_mailboxes_.end()) return it->second;
  TQDB* qdb = TaskOpenMailbox(path);
  if (qdb) open_mailboxes_.emplace(path, qdb);
  return qdb;
}

// Reads are logged in green and writes in blue; socket errors become task errors led by the
// numeric ErrorTypes value, as in "(Type 2) text".
void cTask::AttachSocketEvents() {
  if (!socket_) return;
  socket_->SetStopFlag(&stop_requested_);
  socket_->OnReadFromSocket = [this](TLiteSocket&, const std::string& text) { LogLine(text, kLogGreen); };
  socket_->OnWriteToSocket = [this](TLiteSocket&, const std::string& text) { LogLine(text, kLogBlue); };
  socket_->OnError = [this](TLiteSocket&, ErrorTypes type, const std::string& text) {
    ReportTaskError("(Type " + std::to_string(static_cast<int>(type)) + ") " + text);
  };
}

// finished_ lets Execute call this again after a derived task already did. The pacer stops before
// the final delivery, so no post follows it.
void cTask::FinishTask() {
  if (finished_) return;
  finished_ = true;
  try {
    SetProgressPosition(0);
  } catch (...) {
  }
  CloseLogFile();
  logging_enabled_ = false;
  try {
    socket_.reset();
  } catch (...) {
  }
  for (auto& [path, qdb] : open_mailboxes_) TaskSaveAndRelease(qdb);
  open_mailboxes_.clear();
  // A failed task keeps the kTaskFailed state that ReportTaskError set.
  if (!failed_) SetTaskState(kTaskDone);
  pacer_->Stop();
  // The run may end here and the window go with it: nothing of this task
  // reaches the window afterwards.
  Synchronize([&] {
    // Whatever is still gathered is shown before the window lets go of the task.
    feed_->Deliver();
    feed_->SetView(nullptr);
    // task_window_ is cleared before RunNextTask or StopQueue runs, since either may close and
    // delete the window.
    cTaskQueue* window = task_window_;
    task_window_ = nullptr;
    if (!window) return;
    // A failure shows the errors page and ends the run through StopQueue; otherwise the next row
    // starts.
    if (failed_) {
      window->View().ShowErrorsPage();
      window->StopQueue();
    } else {
      window->RunNextTask();
    }
  });
}

}  // namespace qm
