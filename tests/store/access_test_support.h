/*
 * Sets up store tests: StoreTest points the process-wide paths at a fresh temporary directory,
 * installs a RecordingStoreUi and a RecordingTaskStarter as the store's window and task hooks, and
 * collects every reported error. TearDown closes all mailboxes, clears the folder tree and removes
 * the hooks, so no store state carries over into the next test. The fakes turn each call into a
 * line of text that tests compare with exact expected lists. They also let a test queue password
 * answers and run code while a prompt or question is up. HomeAccountTest adds an account directory
 * named Home and finds its Inbox and Trash nodes.
 */
#pragma once
// A data directory with the process-wide paths pointed at it, recording
// fakes for the windows and the task framework, and the store's global
// state reset after each test.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "store/folder_tree.h"
#include "store/folder_tree_scan.h"
#include "store/mail_message.h"
#include "store/ref_list.h"
#include "store/store_ui.h"
#include "test_support/recording_error_sink.h"
#include "test_support/temp_dir.h"

namespace qm {

class RecordingStoreUi : public StoreUi {
 public:
  // Every hook logs one line of text, and tests compare those lines word for word, so changing any
  // format here breaks expectations across the suite.
  void ListAddRow(const cMsgNodeInfo& row, const cMailMessage& msg) override {
    Log("add " + row.Key + " " + msg.Subject);
  }
  void ListRefreshRow(const std::string& key, const cMailMessage& msg) override {
    Log("refresh " + key + (msg.Read ? " read" : " unread"));
  }
  void ListRemoveRow(const std::string& key) override { Log("remove " + key); }
  void ListReload() override { Log("reload"); }
  // The text is appended straight after "status" with nothing between, so expectations such as
  // "status 4 Total message(s), 3 unread" carry the status text's own leading space.
  void ShowStatus(const std::string& text) override { Log("status" + text); }
  // Counts every prompt, cancelled ones included. The answer is popped under the mutex, but
  // while_prompting runs only after the mutex is released, so the callback can start threads that
  // log through this object without blocking on it.
  bool AskMailboxPassword(std::string& password) override {
    std::function<void()> during;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++password_prompts;
      during = while_prompting;
      // An empty queue means the user cancelled, so the prompt returns false and password is left
      // unchanged.
      if (passwords.empty()) return false;
      password = passwords.front();
      passwords.pop_front();
    }
    if (during) during();
    return true;
  }
  // Logs the subject followed by each attachment path. A message whose subject is "changed"
  // therefore logs "attachments changed: a b".
  void DeleteAttachmentsOf(const cMailMessage& msg) override {
    std::string text = "attachments " + msg.Subject + ":";
    if (msg.Attachments)
      for (const auto& a : *msg.Attachments) text += " " + a;
    Log(text);
    if (while_asking) while_asking();
  }
  bool AskYesNo(const std::string& text, const std::string& title) override {
    Log("ask [" + title + "] " + text);
    if (while_asking) while_asking();
    return answer_yes;
  }
  void OpenAddAccount() override { Log("add account"); }
  // The counter is atomic because engine work on another thread may pump while the test reads it.
  void PumpEvents() override { ++pumps; }

  // Returns a copy taken under the lock, so a test can inspect the events while other threads are
  // still logging.
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  void ClearEvents() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }

  std::deque<std::string> passwords;  // answers of the password prompt; none left = cancel
  int password_prompts = 0;
  std::function<void()> while_prompting;
  // Runs while a yes/no question or the attachments window is up.
  std::function<void()> while_asking;
  bool answer_yes = true;
  std::atomic<int> pumps{0};

 private:
  void Log(const std::string& e) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(e);
  }
  std::mutex mutex_;
  std::vector<std::string> events_;
};

class RecordingTaskStarter : public MailTaskStarter {
 public:
  void StartFetchTask(const std::string& account, bool silent, bool ask) override {
    calls.push_back("fetch " + account + (silent ? " silent" : "") + (ask ? " ask" : ""));
  }
  void StartSendTask(const std::string& account, const std::string& path, const StringList& keys) override {
    // Only the file name of the path is kept, so expected calls such as "send Home Unsent.zqf 17"
    // do not depend on the temporary directory.
    std::string text = "send " + account + " " + ExtractFileName(path);
    for (const auto& k : keys) text += " " + k;
    calls.push_back(text);
  }
  std::vector<std::string> calls;
};

class StoreTest : public ::testing::Test {
 protected:
  // The paths are set first, so MailDir and AttachmentsDir point into dir_ before any test builds
  // a path from them. The hooks are installed next, so the store reports to the fakes from the
  // first call.
  void SetUp() override {
    InitialisePaths(dir_.path());
    SetStoreUi(ui_);
    SetMailTaskStarter(tasks_);
  }
  void TearDown() override {
    // Every mailbox is closed before the tree is cleared and the hooks are removed, so engines
    // that a test left open are released while the hooks still exist.
    CloseAllMailboxes();
    FolderTree().Clear();
    SetStoreUi(nullptr);
    SetMailTaskStarter(nullptr);
    ReleaseSettings();
  }
  std::vector<std::string> Errors() const { return errors_.messages(); }

  // Builds a minimal unread record. Size is 100 plus the subject length, so "fw" gives 102. The
  // body is a single line, "Body of " followed by the subject, which the move tests check after a
  // move.
  static cMailMessage Message(const std::string& subject, bool read = false) {
    cMailMessage m;
    InitMessage(m);
    m.Subject = subject;
    m.Read = read;
    m.From = "Ann <ann@example.org>";
    m.FromName = "Ann";
    m.FromAddress = "ann@example.org";
    m.Size = static_cast<int32_t>(100 + subject.size());
    m.Body->push_back("Body of " + subject);
    return m;
  }

  class TempDir dir_;
  ScopedErrorRecorder errors_;
  // Shared with the store through SetStoreUi, while the test reads the same object through ui_.
  std::shared_ptr<RecordingStoreUi> ui_ = std::make_shared<RecordingStoreUi>();
  std::shared_ptr<RecordingTaskStarter> tasks_ = std::make_shared<RecordingTaskStarter>();
};

// The account "Home" with its standard mailboxes in the folder tree.
class HomeAccountTest : public StoreTest {
 protected:
  // The directory is created before BuildFolderTree so the scan finds account Home. The ASSERT
  // makes this a fatal failure when either standard mailbox is missing, which MoveTest::SetUp
  // checks before opening them.
  void SetUp() override {
    StoreTest::SetUp();
    ForceDirectories(MailDir + "Home");
    BuildFolderTree();
    inbox_ = FindStandardMailbox("Home", "Inbox");
    trash_ = FindStandardMailbox("Home", "Trash");
    ASSERT_TRUE(inbox_ && trash_);
  }
  cFolderNode* inbox_ = nullptr;
  cFolderNode* trash_ = nullptr;
};

}  // namespace qm
