#pragma once
// Mailboxes with a message and the main window over them, and the clean-up
// after a main window test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "store/folder_tree.h"
#include "store/message_store.h"
#include "store/ref_list.h"
#include "ui/main/main_window.h"

namespace qm {

// One unread message from Ann in each mailbox file (made as needed).
inline void StoreOneMessageIn(std::initializer_list<std::string> paths) {
  cMailMessage msg;
  InitMessage(msg);
  msg.Subject = "hello";
  msg.From = "Ann <ann@example.invalid>";
  msg.Account = "Home";
  msg.Date = 45000;
  for (const std::string& path : paths) {
    ForceDirectories(ExtractFilePath(path));
    EXPECT_TRUE(AddMessageToFile(path, msg));
  }
  FreeMessage(msg);
}

inline void CloseMainWindowAndStore(std::unique_ptr<TfrmMain>& win) {
  win.reset();
  ReleaseCurrentMailbox();
  CloseAllMailboxes();
  FolderTree().Clear();
  ReleaseSettings();
}

}  // namespace qm
