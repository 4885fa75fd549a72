#pragma once
// A data directory with the process-wide paths pointed at it, reports
// recorded, and helpers that write source files and read mailboxes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "store/folder_tree.h"
#include "store/mail_message.h"
#include "store/message_store.h"
#include "store/ref_list.h"
#include "store/store_lock.h"
#include "store/tqdb.h"
#include "test_support/recording_error_sink.h"
#include "test_support/temp_dir.h"

namespace qm {

class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitialisePaths(dir_.path());
    ForceDirectories(MailDir);
  }
  void TearDown() override {
    CloseAllMailboxes();
    FolderTree().Clear();
    ReleaseSettings();
  }

  // Writes a source file below the test's folder and returns its path.
  std::string Source(const std::string& rel, const std::string& text) {
    const std::string path = dir_.path() + "src/" + rel;
    ForceDirectories(ExtractFilePath(path));
    WriteFileAtomically(path, text);
    return path;
  }

  // Every message of a mailbox file with its lists, in key order.
  static std::vector<cMailMessage> ReadMailbox(const std::string& path) {
    std::vector<cMailMessage> out;
    TQDB* db = nullptr;
    if (!GetQDBForFile(path, db)) return out;
    int count;
    {
      StoreLock lock;
      count = db->Count();
    }
    for (int i = 0; i < count; ++i) {
      cMailMessage m;
      if (GetMessage(*db, m, true, "", i)) out.push_back(m);
    }
    ReleaseQDB(db);
    return out;
  }

  static std::vector<std::string> Subjects(const std::vector<cMailMessage>& msgs) {
    std::vector<std::string> s;
    for (const auto& m : msgs) s.push_back(m.Subject);
    std::sort(s.begin(), s.end());
    return s;
  }

  // A small message; `extra` goes into the header block.
  static std::string Mail(int n, const std::string& body = "Body", const std::string& extra = "") {
    return "From: Ann <ann@example.org>\nSubject: Note " + std::to_string(n) + "\nDate: Tue, 01 Mar 2022 10:00:" +
           (n < 10 ? "0" : "") + std::to_string(n % 60) + " +0000\nMessage-ID: <n" + std::to_string(n) +
           "@example.org>\n" + extra + "\n" + body + "\n";
  }

  std::vector<std::string> Errors() const { return errors_.messages(); }

  class TempDir dir_;
  ScopedErrorRecorder errors_;
};

}  // namespace qm
