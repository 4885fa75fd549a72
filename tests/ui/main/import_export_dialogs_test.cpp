// File > Import... and the tree's Export...: the source picker tells what it
// found, the import runs as a task in the task window (and stops on Stop),
// the export writes its files.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "exchange/mail_places.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "store/folder_tree.h"
#include "store/folder_tree_scan.h"
#include "store/ref_list.h"
#include "store/store_lock.h"
#include "test_support/temp_dir.h"
#include "ui/test_support_ui.h"
#include "transport/task.h"
#include "transport/task_queue.h"
#include "ui/main/export_mail_dialog.h"
#include "ui/main/import_mail_dialog.h"
#include "ui/widgets/qt_text.h"
#include "ui/ui_task_host.h"

namespace qm {
namespace {

class ImportExportDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitialisePaths(dir.path());
    ForceDirectories(MailDir + "Home");
    BuildFolderTree();
    // Gives tasks a host for their window and status text; TearDown resets it to nullptr only
    // after the tasks have ended.
    SetTaskHost(&host);
  }
  // Waits up to 10 s for task threads and closes a task window that has no current row. It then
  // processes events so that close completes, and unhooks the host before the store is shut.
  void TearDown() override {
    cTask::WaitForThreads(10000);
    if (TasksWindow && TasksWindow->CurrentRow < 0) TasksWindow->Close();
    QApplication::processEvents();
    SetTaskHost(nullptr);
    CloseAllMailboxes();
    FolderTree().Clear();
    ReleaseSettings();
  }
  // Writes count messages into one mbox file named "old mail.mbox", outside MailDir. Each message
  // starts with a "From " line and gets its own subject and Message-ID; for example, Mbox(3) gives
  // m0, m1 and m2. After import the mailbox takes the file's name, "old mail.zqf".
  std::string Mbox(int count) {
    std::string text;
    for (int n = 0; n < count; ++n)
      text += "From a Tue Mar  1 10:00:00 2022\nFrom: a@example.org\nSubject: m" + std::to_string(n) +
              "\nMessage-ID: <m" + std::to_string(n) + "@x>\n\nbody\n\n";
    const std::string path = dir.path() + "old mail.mbox";
    WriteFileAtomically(path, text);
    return path;
  }
  // Reads the node's total under StoreLock, because an import task changes the tree from its own
  // thread. A result of -1 means there is no node, which a wait loop reads as "not yet".
  static int Total(const std::string& mailbox) {
    StoreLock lock;
    cFolderNode* node = FolderTree().FindNodeByPath(mailbox);
    return node ? node->info.total : -1;
  }

  class TempDir dir;
  UiTaskHost host;
};

// Covers the dialog's start state and its answers to a non-mbox file and to a real one, then runs
// the import and checks the new mailbox in the tree.
TEST_F(ImportExportDialogsTest, ImportPicksASourceAndRunsInTheTaskWindow) {
  TfrmImportMail dialog(MailDir + "Home/");
  EXPECT_EQ(dialog.windowTitle(), "Import mail");
  EXPECT_FALSE(dialog.btnOK->isEnabled());
  QStringList places;
  for (int i = 0; i < dialog.cboInto->count(); ++i) places << dialog.cboInto->itemText(i);
  // The target list holds the root entry and the Home account; Home is current because the dialog
  // was given Home's path.
  EXPECT_EQ(places, (QStringList{"Quillmar", "Home"}));
  EXPECT_EQ(dialog.cboInto->currentText(), "Home");

  // A plain text file is refused: OK stays disabled and the label names the reason.
  WriteFileAtomically(dir.path() + "note.txt", "no mail");
  dialog.edtSource->setText(Q(dir.path() + "note.txt"));
  EXPECT_FALSE(dialog.btnOK->isEnabled());
  EXPECT_NE(dialog.lblFound->text().indexOf("is not an mbox file"), -1) << S(dialog.lblFound->text());

  dialog.edtSource->setText(Q(Mbox(3)));
  EXPECT_TRUE(dialog.btnOK->isEnabled());
  // Three short messages round down to 0 MB.
  EXPECT_TRUE(dialog.lblFound->text().startsWith("1 mailbox(es), 0 MB: mbox file")) << S(dialog.lblFound->text());
  dialog.btnOK->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // host.window is set once the task window has opened through the host. The window's closing
  // marks the end of the import.
  ASSERT_TRUE(host.window);
  ASSERT_TRUE(WaitUntil([] { return TasksWindow == nullptr; }));
  EXPECT_EQ(host.status, " Tasks done");
  EXPECT_EQ(Total(MailDir + "Home/old mail.zqf"), 3);  // the tree has the new mailbox
}

// 30000 messages keep the import running long enough for Stop to land partway through. The test
// waits for the first stored message, clicks Stop, and expects a count strictly between 0 and
// count.
TEST_F(ImportExportDialogsTest, StopEndsAnImportAfterTheMessageInHand) {
  const int count = 30000;
  // Given the bare MailDir, the new mailbox lands at the top level, hence box is MailDir + "old
  // mail.zqf".
  TfrmImportMail dialog(MailDir);
  dialog.edtSource->setText(Q(Mbox(count)));
  dialog.btnOK->click();
  const std::string box = MailDir + "old mail.zqf";
  ASSERT_TRUE(WaitUntil([&] { return Total(box) > 0; }, 20000));
  ASSERT_TRUE(TasksWindow);
  // Stop is found by its object name in the task window.
  host.window->findChild<QPushButton*>("btnStop")->click();
  ASSERT_TRUE(WaitUntil([] { return TasksWindow == nullptr; }, 20000));
  const int stored = Total(box);
  EXPECT_GT(stored, 0);
  EXPECT_LT(stored, count);
  // What was stored stays, saved: the file opens and holds it.
  CloseAllMailboxes();
  TQDB* db = nullptr;
  ASSERT_TRUE(GetQDBForFile(box, db));
  {
    StoreLock lock;
    EXPECT_EQ(db->Count(), stored);
  }
  // Pairs with the GetQDBForFile call above.
  ReleaseQDB(db);
}

// Imports two messages into Home, exports that mailbox in the maildir form, and expects one file
// per message in out/cur.
TEST_F(ImportExportDialogsTest, ExportWritesTheChosenForm) {
  {
    TfrmImportMail dialog(MailDir + "Home/");
    dialog.edtSource->setText(Q(Mbox(2)));
    dialog.btnOK->click();
    ASSERT_TRUE(WaitUntil([] { return TasksWindow == nullptr; }));
  }
  // The second argument is the name shown in the description label.
  TfrmExportMail dialog(MailDir + "Home/old mail.zqf", "old mail");
  EXPECT_EQ(dialog.lblWhat->text(), "The mailbox 'old mail'");
  // Picks the format by its item data, not by its shown text.
  dialog.cboFormat->setCurrentIndex(dialog.cboFormat->findData("maildir"));
  dialog.edtDest->setText(Q(dir.path() + "out"));
  dialog.btnOK->click();
  ASSERT_TRUE(WaitUntil([] { return TasksWindow == nullptr; }));
  EXPECT_EQ(ListDirectory(dir.path() + "out/cur").size(), 2u);
}

}  // namespace
}  // namespace qm
