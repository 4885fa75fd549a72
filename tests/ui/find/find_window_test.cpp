// The find window over a real mail directory: enabling, one row per message,
// the captions, the start node, and the settings it keeps.
#include <gtest/gtest.h>

#include <atomic>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "store/folder_tree.h"
#include "store/folder_tree_scan.h"
#include "store/message_store.h"
#include "store/ref_list.h"
#include "store/store_ui.h"
#include "store/tqdb.h"
#include "test_support/temp_dir.h"
#include "ui/find/find_message.h"
#include "ui/test_support_ui.h"
#include "ui/widgets/ui_thread.h"

namespace qm {
namespace {

// Fixture over a real mail directory in a temporary folder. SetUp writes four messages into two
// mailboxes on two branches and builds the folder tree. TearDown closes every mailbox, clears the
// tree and drops the settings, so no test sees another test's state.
class FindWindowTest : public ::testing::Test {
 protected:
  // InitialisePaths must run first because Store builds its paths from MailDir, and
  // BuildFolderTree runs last so the tree picks up both mailbox files. With "menu" as the
  // criteria, three messages can match: "Re: lunch" only in its body, "menu" in both subject and
  // body, and "old menu" in its subject. "Other" matches nothing.
  void SetUp() override {
    InitialisePaths(dir_.path());
    Store("Home/Inbox.zqf", "Re: lunch", "the menu");
    Store("Home/Inbox.zqf", "menu", "menu and more menu");
    Store("Home/Inbox.zqf", "Other", "nothing here");
    Store("Local.FLD/Archive.zqf", "old menu", "x");
    BuildFolderTree();
  }
  void TearDown() override {
    // Mailboxes are closed before the tree is cleared, and the settings are released last, the
    // reverse of the order SetUp needed them in.
    CloseAllMailboxes();
    FolderTree().Clear();
    ReleaseSettings();
  }
  // Appends one message to the mailbox file at MailDir + relative, creating its folders first. A
  // failed add stops only this helper through ASSERT_TRUE, because a fatal assertion in a void
  // helper returns from the helper; the test is still marked failed.
  void Store(const std::string& relative, const char* subject, const char* body) {
    std::string path = MailDir + relative;
    ForceDirectories(ExtractFilePath(path));
    cMailMessage msg;
    InitMessage(msg);
    msg.Subject = subject;
    msg.From = "Ann <ann@example.invalid>";
    msg.FromName = "Ann";
    msg.Body->push_back(body);
    ASSERT_TRUE(AddMessageToFile(path, msg));
    FreeMessage(msg);
  }
  // Collects one column's text from every top-level row and sorts it, so the comparisons do not
  // depend on the order the rows were added in. For example, the folder column of the three "menu"
  // hits becomes {"Archive", "Inbox", "Inbox"}.
  static QStringList Column(QTreeWidget* list, int column) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(column);
    out.sort();
    return out;
  }
  // Owns the temporary folder that every path of a test lives under.
  class TempDir dir_;
};

// Traces the enabling rule: the button needs non-empty criteria and at least one checked field.
// Author starts checked, so typing "menu" enables it. Unchecking Author leaves no field and
// disables it, checking Body enables it again, and clearing the text disables it.
TEST_F(FindWindowTest, BeginSearchNeedsTextAndAField) {
  TfrmFindMessage window;
  EXPECT_EQ(window.windowTitle(), "Find Message");
  EXPECT_TRUE(window.chkSearchAuthor->isChecked());
  EXPECT_FALSE(window.btnBeginSearch->isEnabled());
  QTest::keyClicks(window.edtCriteria, "menu");
  EXPECT_TRUE(window.btnBeginSearch->isEnabled());
  window.chkSearchAuthor->click();
  EXPECT_FALSE(window.btnBeginSearch->isEnabled());
  window.chkSearchBody->click();
  EXPECT_TRUE(window.btnBeginSearch->isEnabled());
  window.edtCriteria->clear();
  EXPECT_FALSE(window.btnBeginSearch->isEnabled());
}

TEST_F(FindWindowTest, EachMatchingMessageIsListedOnce) {
  TfrmFindMessage window;
  // Upper-case criteria against lower-case text: the expected rows show that the match ignores
  // case.
  window.edtCriteria->setText("MENU");
  window.chkSearchSubject->setChecked(true);
  window.chkSearchBody->setChecked(true);
  window.chkSearchAuthor->setChecked(false);
  // The click handler is called directly and WaitForSearch holds until the search has ended, so
  // the caption and rows checked below are final.
  window.btnBeginSearchClick();
  window.WaitForSearch();
  EXPECT_EQ(window.windowTitle(), "Find Message - Search Done");
  // "menu" matches in both subject and body but is listed only once. Author is off, so the hits
  // come from subject and body alone.
  EXPECT_EQ(Column(window.ResultsList, 1), (QStringList{"Re: lunch", "menu", "old menu"}));
  // The folder column shows the mailbox name without path or extension; the author column below
  // shows the sender's display name, not the full From.
  EXPECT_EQ(Column(window.ResultsList, 0), (QStringList{"Archive", "Inbox", "Inbox"}));
  EXPECT_EQ(Column(window.ResultsList, 2), (QStringList{"Ann", "Ann", "Ann"}));
  // Each row also keeps a non-empty message reference besides its shown columns.
  for (int row = 0; row < 3; ++row) EXPECT_FALSE(window.RowRef(row).empty());
}

// Starting at the Archive node limits the search to that mailbox. The Inbox message "menu" would
// match on its subject too, yet it is not listed.
TEST_F(FindWindowTest, StartingInAMailboxSearchesOnlyIt) {
  TfrmFindMessage window;
  QTreeWidgetItem* archive = nullptr;
  // findItems searches the whole tree and the loop keeps the last item named "Archive"; the ASSERT
  // stops the test when there is none.
  for (QTreeWidgetItem* item : window.lstFolders->findItems("Archive", Qt::MatchRecursive)) archive = item;
  ASSERT_NE(archive, nullptr);
  window.lstFolders->setCurrentItem(archive);
  window.edtCriteria->setText("menu");
  window.chkSearchSubject->setChecked(true);
  window.btnBeginSearchClick();
  window.WaitForSearch();
  EXPECT_EQ(Column(window.ResultsList, 1), (QStringList{"old menu"}));
}

// Closing writes the two checkbox states, the top panel height and the column section. A second
// window built afterwards reads the boxes back in their changed state.
TEST_F(FindWindowTest, ClosingKeepsTheBoxesAndGeometry) {
  // Created on the heap because a closed window deletes itself; Instance points to it while it
  // lives.
  auto* window = new TfrmFindMessage;
  EXPECT_EQ(TfrmFindMessage::Instance(), window);
  window->chkSearchBody->setChecked(true);
  window->chkSearchAuthor->setChecked(false);
  window->show();
  window->close();  // frees itself
  // Runs the pending deferred delete, so the window is destroyed and its settings are written
  // before the checks.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(TfrmFindMessage::Instance(), nullptr);
  EXPECT_TRUE(OptionsIni->ReadBool("FindWnd", "CheckBody", false));
  EXPECT_FALSE(OptionsIni->ReadBool("FindWnd", "CheckAuthor", true));
  EXPECT_GT(OptionsIni->ReadInteger("FindWnd", "TopPanelHeight", 0), 0);
  EXPECT_TRUE(OptionsIni->SectionExists("FindWindowColumns"));
  TfrmFindMessage again;
  EXPECT_TRUE(again.chkSearchBody->isChecked());
  EXPECT_FALSE(again.chkSearchAuthor->isChecked());
}

// Runs once with the Close button (way 0) and once with Escape (way 1), each time on a fresh shown
// window.
TEST_F(FindWindowTest, CloseButtonAndEscapeCloseTheWindow) {
  for (int way = 0; way < 2; ++way) {
    auto* window = new TfrmFindMessage;
    // The QPointer turns null when the window is destroyed, which tells whether the close freed
    // it.
    QPointer<TfrmFindMessage> alive(window);
    window->show();
    // Key events reach only an exposed window, so the test waits for it before sending Escape.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    if (way == 0)
      window->btnClose->click();
    else
      QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << (way == 0 ? "Close" : "Escape");
    EXPECT_EQ(TfrmFindMessage::Instance(), nullptr);
    // Frees a window that survived a failed check. When the pointer is already null this deletes
    // nullptr, which does nothing.
    delete alive.data();
  }
  EXPECT_TRUE(OptionsIni->SectionExists("FindWindowColumns")) << "the layout is saved on the way";
}

// A prompt that, while the search thread waits for it, lets the user close
// the window.
class ClosingPasswordPrompt : public StoreUi {
 public:
  void ListAddRow(const cMsgNodeInfo&, const cMailMessage&) override {}
  void ListRefreshRow(const std::string&, const cMailMessage&) override {}
  void ListRemoveRow(const std::string&) override {}
  void ListReload() override {}
  void ShowStatus(const std::string&) override {}
  // Called from the search thread when the encrypted mailbox needs a password. It counts the call,
  // runs during on the UI thread, then refuses by returning false.
  bool AskMailboxPassword(std::string&) override {
    ++asked;
    RunOnUiThread(during);
    return false;
  }
  void DeleteAttachmentsOf(const cMailMessage&) override {}
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  void OpenAddAccount() override {}
  // Set by the test before the search starts; here it closes the window.
  std::function<void()> during;
  // Atomic because the search thread increments it while the test thread reads it.
  std::atomic<int> asked{0};
};

// Builds a password-protected mailbox holding a "menu" message and installs the closing prompt,
// then starts a search. The test expects the window to close while the search waits, the prompt to
// be asked once, and no window to remain.
TEST_F(FindWindowTest, ClosingWhileTheSearchWaitsForAPasswordEndsBoth) {
  {
    // The scope ends the TQDB before the tree is rebuilt and the search opens the mailbox.
    TQDB db;
    db.SetFileName(MailDir + "Home/Secret.zqf");
    cMailMessage msg;
    InitMessage(msg);
    msg.Subject = "menu";
    db.Add(EncodeMessage(msg), "1");
    FreeMessage(msg);
    // The password is set after the message is stored, leaving a file that needs it when the
    // search opens it.
    db.SetPassword("pw");
    db.SetFileName("");
  }
  // Drops the tree built in SetUp and scans again, so Secret.zqf becomes a node the search visits.
  CloseAllMailboxes();
  FolderTree().Clear();
  BuildFolderTree();
  auto prompt = std::make_shared<ClosingPasswordPrompt>();
  // SetStoreUi returns the interface it replaces; that interface is put back at the end of the
  // test.
  auto previous = SetStoreUi(prompt);
  auto* window = new TfrmFindMessage;
  QPointer<TfrmFindMessage> alive(window);
  window->show();
  bool closed_returned = false;
  // Captures window and closed_returned by reference. closed_returned shows that close() came back
  // while the search thread was still waiting on the prompt.
  prompt->during = [&] {
    window->close();
    closed_returned = true;
  };
  window->edtCriteria->setText("menu");
  window->btnBeginSearchClick();
  // Polls for up to 5000 ms until the QPointer goes null.
  EXPECT_TRUE(WaitUntil([&] { return alive.isNull(); }, 5000)) << "the window goes once its search has stopped";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(closed_returned);
  // A count of one shows the prompt was not called again after the refusal and the close.
  EXPECT_EQ(prompt->asked, 1);
  EXPECT_EQ(TfrmFindMessage::Instance(), nullptr);
  SetStoreUi(previous);
}

}  // namespace
}  // namespace qm
