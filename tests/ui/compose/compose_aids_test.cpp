// The compose window's editing aids: attachments, auto-complete, paste
// quoted, signatures, insert commands, rewrap, the status bar and the view.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "compose_test_support.h"
#include "contacts/contact_store.h"
#include "contacts/signatures.h"
#include "platform/file_system.h"
#include "ui/contacts/browse_contacts.h"
#include "ui/compose/insert_signature.h"
#include "ui/widgets/lock_keys.h"

namespace qm {
namespace {

using ComposeAidsTest = ComposeTest;

// Three files around the 1 KB mark: 1536 bytes gives 1536 / 1024 = 1.50 KB, 1023 bytes stays below
// it and is shown in bytes, and the one-byte file fills the third slot.
TEST_F(ComposeAidsTest, AttachmentsPaneFollowsTheList) {
  std::string a = dir.path() + "notes.txt", b = dir.path() + "scan.bin", c = dir.path() + "tiny.txt";
  WriteFileAtomically(a, std::string(1536, 'n'));
  WriteFileAtomically(b, std::string(1023, 'b'));
  WriteFileAtomically(c, "c");
  TfrmCompose* w = NewTo("x@example.org");
  // A new message starts with no attachments, so the pane is hidden until the first one is added.
  EXPECT_TRUE(w->lstAttachments->isHidden());

  // Attaches directly, ahead of the dropped files, so the record must list the files in the order
  // a, b, c.
  w->AddAttachmentFile(a);
  // Files dropped on the window are attached one by one; other URLs are not.
  w->AddDroppedFiles({QUrl::fromLocalFile(Q(b)), QUrl("https://example.org/x"), QUrl::fromLocalFile(Q(c))});

  // The https URL was skipped, so only three entries remain.
  ASSERT_EQ(w->lstAttachments->count(), 3);
  EXPECT_FALSE(w->lstAttachments->isHidden());
  EXPECT_EQ(S(w->lstAttachments->item(0)->text()), "notes.txt (1.50 KB)");
  EXPECT_EQ(S(w->lstAttachments->item(1)->text()), "scan.bin (1023 bytes)");
  // Message() lists the attachments in the same order as the pane, and adding them also marks the
  // window modified.
  EXPECT_EQ(*w->Message().Attachments, (StringList{a, b, c}));
  EXPECT_TRUE(w->Modified());

  // Removing the first and last leaves the middle one, list and record alike.
  w->lstAttachments->item(0)->setSelected(true);
  // Both rows are selected before the command runs, so one trigger removes the first and last
  // entries and the middle one moves to row 0.
  w->lstAttachments->item(2)->setSelected(true);
  w->Command("popRemoveAttachment")->trigger();
  EXPECT_EQ(*w->Message().Attachments, StringList{b});
  ASSERT_EQ(w->lstAttachments->count(), 1);
  // HasAttachments stays true as long as one entry is left.
  EXPECT_TRUE(w->Message().HasAttachments);

  // The Delete key in the pane does the same; the last one hides the pane.
  w->lstAttachments->item(0)->setSelected(true);
  QTest::keyClick(w->lstAttachments, Qt::Key_Delete);
  EXPECT_EQ(w->lstAttachments->count(), 0);
  EXPECT_TRUE(w->lstAttachments->isHidden());
  // With the last entry gone, the flag and the stored list both drop together with the hidden
  // pane.
  EXPECT_FALSE(w->Message().HasAttachments);
  EXPECT_TRUE(w->Message().Attachments->empty());
}

// Puts John in the main book and Ann in a "Friends" group file, so that completion and the
// contacts menu each draw on two books.
class ComposeAutoCompleteWindowTest : public ComposeTest {
 protected:
  void SetUp() override {
    ComposeTest::SetUp();
    cContact john;
    john.Name = "John";
    john.Email = "john@example.org";
    // A secondary address gives John two more completion entries.
    john.SecondaryEmail = "jj@home.example";
    WriteContact(ContactsFile(), john);
    cContact ann;
    ann.Name = "Ann";
    ann.Email = "ann@example.org";
    std::string group = GetGroupFile("Friends");
    // The group file is created empty before Ann is written into it.
    WriteFileAtomically(group, "");
    WriteContact(group, ann);
  }
  // Types into a field of an active window and lets the timer fire.
  static void Type(TfrmCompose* w, QLineEdit* field, const char* text) {
    w->show();
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    field->setFocus();
    // The field is cleared first so each call starts from an empty field, not from an earlier
    // completion.
    field->clear();
    QTest::keyClicks(field, text);
    Pump(400);
  }
};

TEST_F(ComposeAutoCompleteWindowTest, ListHoldsAddressesAndNamedAddressesOfEveryBook) {
  TfrmCompose* w = NewTo("");
  // For each contact, the bare address comes before "Name <address>" and the primary address
  // before the secondary; the main book comes before the group.
  EXPECT_EQ(w->AutoCompleteList(), (StringList{"john@example.org", "John <john@example.org>", "jj@home.example",
                                               "John <jj@home.example>", "ann@example.org", "Ann <ann@example.org>"}));
}

TEST_F(ComposeAutoCompleteWindowTest, TypingCompletesTheLastAddress) {
  TfrmCompose* w = NewTo("");
  Type(w, w->edtTo, "jo");
  EXPECT_EQ(S(w->edtTo->text()), "john@example.org");
  EXPECT_EQ(S(w->edtTo->selectedText()), "hn@example.org");
  // Typing on replaces the selected rest.
  QTest::keyClicks(w->edtTo, "x");
  Pump(400);
  // "jox" matches no entry, so nothing new is completed.
  EXPECT_EQ(S(w->edtTo->text()), "jox");

  // CC is hidden until its view command is checked.
  w->Command("mnuViewCC")->setChecked(true);
  Type(w, w->edtCC, "ann, jo");
  // Only "jo", the part after the last comma, is completed; the space after the comma is dropped
  // from the result.
  EXPECT_EQ(S(w->edtCC->text()), "ann,john@example.org");
  EXPECT_EQ(S(w->edtCC->selectedText()), "hn@example.org");

  // Switched off, nothing is completed.
  w->Command("mnuAutoComplete")->setChecked(false);
  Type(w, w->edtTo, "jo");
  EXPECT_EQ(S(w->edtTo->text()), "jo");
}

TEST_F(ComposeAutoCompleteWindowTest, ContactsMenuAppendsTheChosenAddress) {
  TfrmCompose* w = NewTo("first@example.org");
  // Label 0 is the To label; the menu lists the main book's contacts as items and each group as a
  // submenu.
  w->AddressLabelRightClick(0, QPoint(0, 0));
  QMenu* menu = w->popContactsBrowser;
  QList<QAction*> items = menu->actions();
  // John, then the Friends submenu.
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(S(items[0]->text()), "John");
  ASSERT_NE(items[1]->menu(), nullptr);
  EXPECT_EQ(S(items[1]->text()), "Friends");
  items[0]->trigger();
  // The chosen address is appended to the existing text after a bare comma.
  EXPECT_EQ(S(w->edtTo->text()), "first@example.org,john@example.org");
  menu->hide();

  // Label 1 is CC, and CC is empty, so the address goes in with no leading comma.
  w->AddressLabelRightClick(1, QPoint(0, 0));
  QMenu* friends = w->popContactsBrowser->actions()[1]->menu();
  ASSERT_EQ(friends->actions().size(), 1);
  friends->actions()[0]->trigger();
  EXPECT_EQ(S(w->edtCC->text()), "ann@example.org");
  w->popContactsBrowser->hide();
}

TEST_F(ComposeAutoCompleteWindowTest, ClickingAnAddressLabelEditsItsFieldInThePicker) {
  TfrmCompose* w = NewTo("ann@example.org");
  w->Command("mnuViewCC")->setChecked(true);
  w->show();
  // CC is given text that differs from To, so the test can tell which field the picker starts
  // from.
  w->edtCC->setText("Old <old@example.org>");
  std::string caption, shown;
  // The handler runs once the picker is up: it records the caption and the starting text, adds
  // John (row 0) and accepts.
  WhenModalOpens([&](QWidget* dialog) {
    auto* picker = qobject_cast<TfrmBrowseContacts*>(dialog);
    ASSERT_NE(picker, nullptr);
    caption = S(picker->windowTitle());
    shown = picker->Addresses();
    picker->lstContacts->setCurrentItem(picker->lstContacts->topLevelItem(0));  // John
    picker->btnAdd->click();
    picker->btnOK->click();
  });
  // The expectations after this click rely on the picker having already been closed by the
  // handler.
  QTest::mouseClick(w->lblCC, Qt::LeftButton);
  EXPECT_EQ(caption, "Browse contacts");
  EXPECT_EQ(shown, "Old <old@example.org>") << "the picker starts from the label's own field";
  // Picks accepted in the picker are joined with ", ", unlike the bare comma used by the contacts
  // menu.
  EXPECT_EQ(S(w->edtCC->text()), "Old <old@example.org>, John <john@example.org>");
  // Only the clicked label's field changes.
  EXPECT_EQ(S(w->edtTo->text()), "ann@example.org");

  // Cancel leaves the field as it was.
  WhenModalOpens([](QWidget* dialog) { qobject_cast<TfrmBrowseContacts*>(dialog)->btnCancel->click(); });
  QTest::mouseClick(w->lblTo, Qt::LeftButton);
  EXPECT_EQ(S(w->edtTo->text()), "ann@example.org");
}

TEST_F(ComposeAidsTest, PasteQuotedRestoresTheClipboard) {
  TfrmCompose* w = NewTo("x@example.org");
  w->RichEdit->setPlainText("");
  QApplication::clipboard()->setText("a\nb");
  // The command puts the clipboard text in with ">" before each line, and the clipboard must still
  // hold the unquoted text afterwards.
  w->Command("mnuPasteQuoted")->trigger();
  EXPECT_EQ(w->EditorText(), ">a\n>b");
  EXPECT_EQ(S(QApplication::clipboard()->text()), "a\nb");
}

TEST_F(ComposeAidsTest, SignaturesMenuAndInsertion) {
  TfrmCompose* w = NewTo("x@example.org");
  QList<QAction*> items = w->popSignatures->actions();
  // With no signatures, the menu holds a disabled placeholder, a separator and the manage item.
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(S(items[0]->text()), "No signatures present");
  EXPECT_FALSE(items[0]->isEnabled());
  EXPECT_TRUE(items[1]->isSeparator());
  EXPECT_EQ(S(items[2]->text()), "Manage signatures...");
  // The window is deleted so the next one builds its menu from the signatures created below.
  delete w;

  CreateSignature("Work", {"-- ", "Bob at work"});
  CreateSignature("Home", {"Bob at home"});
  // Turning off default-signature insertion keeps the editor free of a signature at open, so only
  // the insertions below add text.
  OptionsIni->WriteBool("Message", "InsertDefSig", false);
  w = NewTo("x@example.org");
  items = w->popSignatures->actions();
  ASSERT_EQ(items.size(), 4);
  // Work, created first, is the default: it is the menu's default action and is shown in bold.
  EXPECT_EQ(w->popSignatures->defaultAction(), items[0]);
  EXPECT_EQ(S(items[0]->text()), "Work");
  EXPECT_TRUE(items[0]->font().bold());

  // Inserting never moves the caret.
  w->RichEdit->setPlainText("Dear Ann,");
  QTextCursor c = w->RichEdit->textCursor();
  // The caret is put at 4, after "Dear", so the test can see that insertion leaves it there.
  c.setPosition(4);
  w->RichEdit->setTextCursor(c);
  items[1]->trigger();
  // Home's text goes at the end, after a blank line, wherever the caret is.
  EXPECT_EQ(w->EditorText(), "Dear Ann,\n\nBob at home\n");
  EXPECT_EQ(w->RichEdit->textCursor().position(), 4);
  w->Command("tbSignature")->trigger();  // the default one
  // The default signature is appended after the previous one in the same way, with another blank
  // line between them.
  EXPECT_EQ(w->EditorText(), "Dear Ann,\n\nBob at home\n\n-- \nBob at work\n");
  EXPECT_EQ(w->RichEdit->textCursor().position(), 4);

  // A signature whose file is gone inserts nothing.
  RemoveFile(GetSignatureFile("Home"));
  // Home's menu item is still there, but with its file removed, triggering it leaves the text as
  // it was.
  items[1]->trigger();
  EXPECT_EQ(w->EditorText(), "Dear Ann,\n\nBob at home\n\n-- \nBob at work\n");
}

TEST_F(ComposeAidsTest, SignatureCommandInsertsWhatThePickerChose) {
  CreateSignature("Work", {"Bob at work"});
  CreateSignature("Home", {"Bob at home"});
  OptionsIni->WriteBool("Message", "InsertDefSig", false);
  TfrmCompose* w = NewTo("x@example.org");
  w->RichEdit->setPlainText("Hi");
  std::string caption;
  WhenModalOpens([&caption](QWidget* dialog) {
    auto* picker = qobject_cast<TfrmInsertSignature*>(dialog);
    ASSERT_NE(picker, nullptr);
    caption = S(picker->windowTitle());
    // Row 1 inserts Home's text, so the picker lists the signatures in the order they were
    // created.
    picker->lstSignatures->setCurrentRow(1);
    picker->btnOK->click();
  });
  w->Command("mnuInsertSignature")->trigger();
  EXPECT_EQ(caption, "Insert signature");
  EXPECT_EQ(w->EditorText(), "Hi\n\nBob at home\n");

  WhenModalOpens([](QWidget* dialog) { qobject_cast<TfrmInsertSignature*>(dialog)->btnCancel->click(); });
  w->Command("mnuInsertSignature")->trigger();
  EXPECT_EQ(w->EditorText(), "Hi\n\nBob at home\n") << "Cancel inserts nothing";

  // A signature whose file went is chosen but not inserted.
  RemoveFile(GetSignatureFile("Work"));
  // OK is pressed with no row chosen by the test, and the text must stay the same.
  WhenModalOpens([](QWidget* dialog) { qobject_cast<TfrmInsertSignature*>(dialog)->btnOK->click(); });
  w->Command("mnuInsertSignature")->trigger();
  EXPECT_EQ(w->EditorText(), "Hi\n\nBob at home\n");
}

TEST_F(ComposeAidsTest, InsertCommandsAndRewrap) {
  // The wrap column is set before the window opens, so both the rewrap and the stored body use
  // width 10.
  OptionsIni->WriteInteger("Message", "WrapColumnSize", 10);
  TfrmCompose* w = NewTo("x@example.org");
  w->RichEdit->setPlainText("ab");
  QTextCursor c = w->RichEdit->textCursor();
  c.setPosition(1);
  w->RichEdit->setTextCursor(c);
  w->Command("mnuInsertTime")->trigger();
  EXPECT_EQ(w->RichEdit->textCursor().position(), 1) << "the caret stays where it was";
  // The time text varies, so the test only checks that the text grew.
  EXPECT_GT(w->EditorText().size(), 2u);

  w->RichEdit->setPlainText("aaaa bbbb cccc");
  w->Command("mnuRewrap")->trigger();
  // At width 10, "aaaa bbbb " fills exactly 10 columns, so the break comes after that space; each
  // line keeps its trailing space, and the last one ends with a break.
  EXPECT_EQ(w->EditorText(), "aaaa bbbb \ncccc \n");

  w->RichEdit->setPlainText("");
  w->Command("mnuComputerInfo")->trigger();
  // The system info uses CR LF breaks, but the editor gives them back as "\n", which is why "\n"
  // is searched for.
  EXPECT_NE(w->EditorText().find("==================== System info ===================="), std::string::npos);
  EXPECT_NE(w->EditorText().find("App folder:\t" + AppDir + "\n"), std::string::npos);

  // With AutoWrapMessage the stored body is wrapped.
  OptionsIni->WriteBool("Message", "AutoWrapMessage", true);
  w->RichEdit->setPlainText("aaaa bbbb cccc");
  // StoredPath and StoredKey then point LoadStored at the record that was just saved.
  ASSERT_TRUE(w->SaveMessage("Unfinished", false));
  cMailMessage m;
  ASSERT_TRUE(LoadStored(w->StoredPath(), w->StoredKey(), m));
  // The stored body matches the rewrap above, with one list entry per line and no break
  // characters.
  EXPECT_EQ(*m.Body, (StringList{"aaaa bbbb ", "cccc "}));
  // Releases the lists that LoadStored filled in.
  FreeMessage(m);
}

TEST_F(ComposeAidsTest, StatusBarCountsAndInsertMode) {
  OptionsIni->WriteBool("Message", "InsertDefSig", false);
  TfrmCompose* w = NewTo("x@example.org");
  // With an empty editor the caret reads 1:1 while the line count is 0.
  EXPECT_EQ(S(w->StatusText()), " 1:1, 0 lines in text, 0 characters.");
  w->RichEdit->setPlainText("one\ntwo three");
  QTextCursor c = w->RichEdit->textCursor();
  c.setPosition(7);
  w->RichEdit->setTextCursor(c);
  // Two lines, 13 characters with a CR LF line break.
  EXPECT_EQ(S(w->StatusText()), " 2:4, 2 lines in text, 14 characters.");
  EXPECT_EQ(S(w->pnlInsert->text()), "INS");
  // Each Insert press flips the editor's overwrite mode, and the panel follows it.
  QTest::keyClick(w->RichEdit, Qt::Key_Insert);
  EXPECT_EQ(S(w->pnlInsert->text()), "OVR");
  EXPECT_TRUE(w->RichEdit->overwriteMode());
  QTest::keyClick(w->RichEdit, Qt::Key_Insert);
  EXPECT_EQ(S(w->pnlInsert->text()), "INS");
}

TEST_F(ComposeAidsTest, LockPanelsShowTheKeyboardWhenOpenedAndWhenActivated) {
  OptionsIni->WriteBool("Message", "InsertDefSig", false);
  LockKeyState keys;
  keys.caps = true;
  keys.num = true;
  // The reader returns `keys` captured by reference, so the later assignment to `keys` is what the
  // window sees on its next read.
  SetLockKeyReader([&keys] { return std::optional<LockKeyState>(keys); });
  TfrmCompose* w = NewTo("x@example.org");
  EXPECT_TRUE(w->pnlCaps->isEnabled());
  EXPECT_TRUE(w->pnlNum->isEnabled());
  // State read when the window opens: caps and num on, scroll off.
  EXPECT_FALSE(w->pnlScroll->isEnabled());

  // Changed while another window had the focus: read again on activation.
  keys = LockKeyState{false, true, true};
  QEvent activated(QEvent::ActivationChange);
  w->activateWindow();
  QApplication::setActiveWindow(w);
  // Sending ActivationChange directly makes the re-read happen without waiting for the window
  // system.
  QApplication::sendEvent(w, &activated);
  EXPECT_FALSE(w->pnlCaps->isEnabled());
  EXPECT_TRUE(w->pnlNum->isEnabled());
  EXPECT_TRUE(w->pnlScroll->isEnabled());

  // Where the keyboard cannot be read the panels start off and follow presses.
  SetLockKeyReader([] { return std::optional<LockKeyState>(); });
  TfrmCompose* blind = NewTo("y@example.org");
  EXPECT_FALSE(blind->pnlCaps->isEnabled());
  EXPECT_FALSE(blind->pnlNum->isEnabled());
  EXPECT_FALSE(blind->pnlScroll->isEnabled());
  // With no reader state available, a CapsLock press in the editor turns the caps panel on.
  QTest::keyClick(blind->RichEdit, Qt::Key_CapsLock);
  EXPECT_TRUE(blind->pnlCaps->isEnabled());
  // Resetting the reader keeps later tests from inheriting this one.
  SetLockKeyReader(nullptr);
}

TEST_F(ComposeAidsTest, StoredFontsBringTheirColours) {
  OptionsIni->WriteBool("Message", "InsertDefSig", false);
  // Red is kept in the lowest byte of the stored integer: 0x0000C0 comes back as RGB (0xC0, 0, 0),
  // and 0x008000 as (0, 0x80, 0).
  OptionsIni->WriteInteger("MsgCompFont", "Colour", 0x0000C0);      // dark red
  ASSERT_FALSE(QFontDatabase::families().isEmpty());  // a name the system lacks takes the desktop's size
  // The first installed family is stored, so the stored size of 13 has to be kept.
  OptionsIni->WriteString("MsgCompFont", "Name", S(QFontDatabase::families().first()));
  OptionsIni->WriteInteger("MsgCompFont", "Size", 13);
  OptionsIni->WriteInteger("MainWindowFont", "Colour", 0x008000);   // green
  OptionsIni->WriteBool("MainWindowFont", "Italic", true);
  TfrmCompose* w = NewTo("x@example.org");
  EXPECT_EQ(w->RichEdit->palette().color(QPalette::Text), QColor(0xC0, 0, 0));
  EXPECT_EQ(w->RichEdit->font().pointSize(), 13);
  // The MainWindowFont colour and italic apply to the address, subject and server-list fields, not
  // to the editor.
  for (QWidget* field : std::initializer_list<QWidget*>{w->edtTo, w->edtSubject, w->ServersList}) {
    EXPECT_EQ(field->palette().color(QPalette::Text), QColor(0, 0x80, 0)) << S(field->objectName());
    EXPECT_TRUE(field->font().italic()) << S(field->objectName());
  }
}

TEST_F(ComposeAidsTest, TypingAfterAQuotedLineIsNotColoured) {
  std::string ref = StoreSource("Hello", "bob@example.org", "", {"quoted"});
  TfrmCompose* w = Reply(ref);
  // Put the caret at the end of the quoted line and type on a new line.
  QTextCursor c(w->RichEdit->document()->findBlockByNumber(2));
  c.movePosition(QTextCursor::EndOfBlock);
  w->RichEdit->setTextCursor(c);
  QTest::keyClick(w->RichEdit, Qt::Key_Return);
  QTest::keyClicks(w->RichEdit, "mine");
  QTextBlock typed = w->RichEdit->document()->findBlockByNumber(3);
  EXPECT_EQ(S(typed.text()), "mine");
  // The typed block must have no foreground brush, which shows the quote colour of the line above
  // did not carry over.
  EXPECT_FALSE(typed.begin().fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
}

TEST_F(ComposeAidsTest, ViewSettingsAreRememberedAtClose) {
  // A QPointer guards the uses after close().
  QPointer<TfrmCompose> w = NewTo("x@example.org");
  EXPECT_FALSE(w->edtFrom->isHidden());
  EXPECT_TRUE(w->edtCC->isHidden());
  EXPECT_TRUE(w->edtBCC->isHidden());
  w->Command("mnuViewFrom")->setChecked(false);
  w->Command("mnuViewBCC")->setChecked(true);
  w->Command("mnuViewStatusBar")->setChecked(false);
  EXPECT_TRUE(w->edtFrom->isHidden());
  // Hiding From also hides the server list.
  EXPECT_TRUE(w->ServersList->isHidden());
  EXPECT_FALSE(w->edtBCC->isHidden());
  w->resize(700, 450);
  // Closing writes the view choices and the size to the MsgComp section.
  ASSERT_TRUE(w->close());
  EXPECT_FALSE(OptionsIni->ReadBool("MsgComp", "ViewFrom", true));
  EXPECT_TRUE(OptionsIni->ReadBool("MsgComp", "ViewBCC", false));
  EXPECT_EQ(OptionsIni->ReadInteger("MsgComp", "Width", 0), 700);
  EXPECT_EQ(OptionsIni->ReadInteger("MsgComp", "Height", 0), 450);

  // A new window reads those settings back, including the hidden status bar.
  TfrmCompose* again = NewTo("x@example.org");
  EXPECT_TRUE(again->edtFrom->isHidden());
  EXPECT_FALSE(again->edtBCC->isHidden());
  EXPECT_TRUE(again->statusBar()->isHidden());
  EXPECT_EQ(again->width(), 700);
}

}  // namespace
}  // namespace qm
