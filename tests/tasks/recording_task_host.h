/*
 * Implements cTaskHost for tests by turning every UI call a task makes into an entry in plain
 * records that the test inspects afterwards. Calls that need an answer (yes/no, password, exceeded
 * size) take it from public fields the test sets beforehand. Each task window gets a shared
 * TaskWindowRecord and each preview window a PreviewRecord; the host keeps these in windows and
 * previews, so they outlive the views. Construction registers the host with SetTaskHost, and
 * destruction drains queued work, closes any tasks window and unregisters it. Synchronize waits
 * through the loop's Invoke, while Post only queues and is counted in posts.
 */
#pragma once
// A task host for tests: the test's own thread is the UI thread (a
// cTaskUiLoop it pumps), and everything the tasks hand over is recorded.
// Records are written on the UI thread only, so the test reads them safely
// once the run has ended.
#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transport/task.h"
#include "transport/task_queue.h"
#include "transport/task_ui.h"
#include "transport/task_ui_loop.h"

namespace qm {

// One task window's history: rows in the order they were added, every status text, each log line
// with its colour, error lines, and counters of how often each window action was called.
// status_throws and log_throws let a test make the view throw.
struct TaskWindowRecord {
  struct Row {
    std::string server, type, name;
    // Each SetRowState call appends, so states holds the row's whole history and not just its
    // current state.
    std::vector<int> states;
  };
  std::vector<Row> rows;
  std::vector<std::string> statuses;
  std::vector<std::pair<std::string, TColor>> log;
  StringList errors;
  std::vector<int> current_rows;
  int progress_max = 0;
  int progress_position = 0;
  int shown = 0;
  int errors_page = 0;
  int flashed = 0;
  int closed = 0;
  int stop_disabled = 0;
  int log_cleared = 0;
  // Faults to inject.
  bool status_throws = false;
  int log_throws = 0;  // the next n appends throw

  std::vector<int> States(int row) const { return rows.at(row).states; }
  // Returns -1 for a row whose state was never set; at() throws std::out_of_range for a row that
  // was never added.
  int LastState(int row) const { return rows.at(row).states.empty() ? -1 : rows.at(row).states.back(); }
  // Compares whole lines exactly, unlike the prefix checks in the test files.
  bool LogHas(const std::string& text) const {
    for (const auto& [line, colour] : log)
      if (line == text) return true;
    return false;
  }
};

// What one preview window received. destroyed is set when the host is asked to destroy that
// window, while the record itself stays in previews.
struct PreviewRecord {
  std::string account, caption, stats;
  std::vector<cPreviewRow> rows;
  bool updating = false;
  bool shown = false;
  bool destroyed = false;
};

class RecordingTaskHost : public cTaskHost {
 public:
  RecordingTaskHost() { SetTaskHost(this); }
  ~RecordingTaskHost() override {
    // Drains what is still queued, with a 20-second limit, before closing the tasks window and
    // clearing the host registration as the last step.
    RunQueued(20000);
    if (TasksWindow) TasksWindow->Close();
    SetTaskHost(nullptr);
  }

  // Pumps the UI loop until the run has ended and every task thread is gone.
  bool RunQueued(int timeout_ms = 60000) {
    // The run counts as ended once there is no tasks window or its CurrentRow is negative.
    // WaitForThreads is called even if the loop timed out and gets the same timeout again, so a
    // call can take up to twice timeout_ms; the result is true only when both succeed.
    bool ended = loop_.RunUntil([] { return TasksWindow == nullptr || TasksWindow->CurrentRow < 0; }, timeout_ms);
    return cTask::WaitForThreads(timeout_ms) && ended;
  }
  cTaskUiLoop& Loop() { return loop_; }

  // Scripted answers.
  bool offline = false;
  bool answer_yes = false;
  std::optional<std::string> password_answer;
  // Consumed from the front, one answer per size prompt; once it is empty, AskExceededSize answers
  // Fetch.
  std::deque<TSizePromptAnswer> size_answers;
  // Run instead of the window's "Send all unsent messages".
  std::function<void()> on_send_all_unsent;

  // What happened.
  std::vector<std::string> questions;
  std::vector<std::string> password_prompts;
  std::vector<cSizePromptInfo> size_prompts;
  std::vector<std::string> printed;
  std::vector<std::pair<std::string, bool>> sounds;
  std::vector<std::string> main_status;
  std::vector<std::pair<TTrayState, std::string>> tray;
  std::vector<std::shared_ptr<TaskWindowRecord>> windows;
  std::vector<std::shared_ptr<PreviewRecord>> previews;
  int repaints = 0;
  int send_all_unsent = 0;
  int hang_ups = 0;
  int new_mail = 0;
  std::vector<cNewMailNote> new_mail_notes;
  bool tasks_running = false;

  // at() throws if no window of that index was created; tests that clear windows make index 0 the
  // next window created.
  TaskWindowRecord& Window(size_t i = 0) { return *windows.at(i); }

  void Synchronize(const std::function<void()>& fn) override { loop_.Invoke(fn); }
  void Post(std::function<void()> fn) override {
    ++posts;
    loop_.Post(std::move(fn));
  }
  std::atomic<int> posts{0};  // hand-overs that do not wait
  bool WorkingOffline() override { return offline; }
  void SetWorkingOffline(bool value) override { offline = value; }
  // Records "caption: text" and gives the same answer_yes to every question.
  bool AskYesNo(const std::string& text, const std::string& caption) override {
    questions.push_back(caption + ": " + text);
    return answer_yes;
  }
  std::unique_ptr<cTaskWindowView> CreateTaskWindow() override {
    windows.push_back(std::make_shared<TaskWindowRecord>());
    // The view shares the record, so the record survives after the task drops its view.
    return std::make_unique<View>(windows.back());
  }
  void SetTasksRunning(bool running) override { tasks_running = running; }
  void SetTrayState(TTrayState state, const std::string& tip) override { tray.emplace_back(state, tip); }
  void NotifyNewMail(const cNewMailNote& note) override { new_mail_notes.push_back(note); }
  int NewMailCount() override { return new_mail; }
  void SetNewMailCount(int count) override { new_mail = count; }
  void SetMainStatusText(const std::string& text) override { main_status.push_back(text); }
  void RepaintMainWindow() override { ++repaints; }
  void SendAllUnsentMessages() override {
    ++send_all_unsent;
    if (on_send_all_unsent) on_send_all_unsent();
  }
  void HangUpAfterRun() override { ++hang_ups; }
  bool PromptPassword(const std::string& title, const std::string& text, std::string& value) override {
    password_prompts.push_back(title + ": " + text);
    // With no password_answer set, the prompt counts as cancelled and value is left untouched.
    if (!password_answer) return false;
    value = *password_answer;
    return true;
  }
  TSizePromptAnswer AskExceededSize(const cSizePromptInfo& info) override {
    size_prompts.push_back(info);
    if (size_answers.empty()) return TSizePromptAnswer::Fetch;
    TSizePromptAnswer a = size_answers.front();
    size_answers.pop_front();
    return a;
  }
  void PrintMessage(const cMailMessage& msg) override { printed.push_back(msg.Subject); }
  void PlayEventSound(const std::string& name, bool is_file) override { sounds.emplace_back(name, is_file); }
  // A finished preview window is the user's until closed; the host keeps it
  // until the test ends.
  cPreviewWindowView* CreatePreviewWindow() override {
    // The view is owned by preview_windows_ and handed out as a raw pointer; the record is shared,
    // so it is still readable after the view is destroyed.
    previews.push_back(std::make_shared<PreviewRecord>());
    preview_windows_.push_back(std::make_unique<Preview>(previews.back()));
    return preview_windows_.back().get();
  }
  void DestroyPreviewWindow(cPreviewWindowView* window) override {
    // The cast holds for any window this host created, since CreatePreviewWindow makes only
    // Preview objects. Only the view is freed, and the record stays in previews with destroyed
    // set.
    static_cast<Preview*>(window)->record->destroyed = true;
    std::erase_if(preview_windows_, [window](const auto& w) { return w.get() == window; });
  }

  bool SoundPlayed(const std::string& name) const {
    for (const auto& s : sounds)
      if (s.first == name) return true;
    return false;
  }

 private:
  std::vector<std::unique_ptr<cPreviewWindowView>> preview_windows_;

  class View : public cTaskWindowView {
   public:
    explicit View(std::shared_ptr<TaskWindowRecord> r) : r_(std::move(r)) {}
    // The row index argument is ignored and rows are stored in call order, so later row numbers in
    // SetRowState index by that order.
    void AddTaskRow(int, const std::string& server, const std::string& type, const std::string& name) override {
      r_->rows.push_back({server, type, name, {}});
    }
    void SetRowState(int row, int state) override { r_->rows.at(row).states.push_back(state); }
    void SetCurrentRow(int row) override { r_->current_rows.push_back(row); }
    void SetStatusText(const std::string& text) override {
      // status_throws stays set, so every status call throws and records nothing until the test
      // clears it.
      if (r_->status_throws) throw std::runtime_error("Canvas does not allow drawing");
      r_->statuses.push_back(text);
    }
    void AppendLogLine(const std::string& text, TColor colour) override {
      // Counts down: with log_throws = 2, the next two appends throw and record nothing, and the
      // third is recorded.
      if (r_->log_throws > 0) {
        --r_->log_throws;
        throw std::runtime_error("Out of system resources");
      }
      r_->log.emplace_back(text, colour);
    }
    void ClearLog() override {
      ++r_->log_cleared;
      r_->log.clear();
    }
    void AppendErrorLines(const StringList& lines) override {
      r_->errors.insert(r_->errors.end(), lines.begin(), lines.end());
    }
    void SetProgressPosition(int position) override { r_->progress_position = position; }
    void SetProgressMaximum(int maximum) override { r_->progress_max = maximum; }
    void ShowErrorsPage() override { ++r_->errors_page; }
    void ShowWindow(bool) override { ++r_->shown; }
    void BringToFrontAndFlash() override { ++r_->flashed; }
    void SetStopEnabled(bool enabled) override {
      // Only disabling is counted; calls that enable Stop leave stop_disabled unchanged.
      if (!enabled) ++r_->stop_disabled;
    }
    void CloseWindow() override { ++r_->closed; }

   private:
    std::shared_ptr<TaskWindowRecord> r_;
  };

  class Preview : public cPreviewWindowView {
   public:
    explicit Preview(std::shared_ptr<PreviewRecord> r) : record(std::move(r)) {}
    void SetAccount(const std::string& a) override { record->account = a; }
    void SetCaption(const std::string& c) override { record->caption = c; }
    // updating reflects only the last Begin/End call, so nesting is not tracked.
    void BeginUpdate() override { record->updating = true; }
    void EndUpdate() override { record->updating = false; }
    void AddRow(const cPreviewRow& row) override { record->rows.push_back(row); }
    void SetStats(const std::string& text) override { record->stats = text; }
    void ShowAndFocus() override { record->shown = true; }
    std::shared_ptr<PreviewRecord> record;
  };

  cTaskUiLoop loop_;
};

}  // namespace qm
