// The compose window: set-up of replies and forwards, the quote block,
// validation, saving and moving between Unfinished and Unsent, the close
// question, opening stored messages and the start-up hand-off.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBlock>
#include <QTextEdit>

#include "compose_test_support.h"
#include "contacts/signatures.h"
#include "platform/file_system.h"
#include "shell/command_line.h"
#include "shell/hand_off.h"
#include "ui/compose/compose_entry.h"
#include "ui/compose/compose_setup.h"
#include "message/html_sanitize.h"
#include "ui/widgets/long_runs.h"
#include "ui/widgets/theme_colours.h"

namespace qm {
namespace {

using ComposeWindowTest = ComposeTest;

// Each case stores a source message, opens a reply or forward on it and checks the result. A reply
// adds "Re: " once; a subject that already has a reply prefix gets a bracketed count instead ("Re:
// Hello" gives "Re: [2] Hello", and "[2]" gives "[3]"), and the prefix keeps its own case. A
// forward puts "FW: " in front of the whole subject without counting.
TEST_F(ComposeWindowTest, ReplyAndForwardSubjectsAndRecipients) {
  std::string file = dir.path() + "plan.txt";
  WriteFileAtomically(file, "abc");
  struct Case {
    ComposeKind kind;
    const char* subject;
    bool all;
    const char* expected_subject;
    const char* expected_to;
    const char* expected_cc;
  } cases[] = {
      {ComposeKind::Reply, "Hello", false, "Re: Hello", "Ann Smith <ann@example.org>", ""},
      {ComposeKind::Reply, "Re: Hello", false, "Re: [2] Hello", "Ann Smith <ann@example.org>", ""},
      {ComposeKind::Reply, "Re: [2] Hello", false, "Re: [3] Hello", "Ann Smith <ann@example.org>", ""},
      {ComposeKind::Reply, "RE: x", false, "RE: [2] x", "Ann Smith <ann@example.org>", ""},
      // Reply all: the author, then the others as copies, without the user.
      {ComposeKind::Reply, "Hello", true, "Re: Hello", "Ann Smith <ann@example.org>", "a@example.org, b@example.org"},
      {ComposeKind::Forward, "Re: [2] Hello", false, "FW: Re: [2] Hello", "", ""},
  };
  for (const Case& c : cases) {
    std::string ref = StoreSource(c.subject, c.all ? "bob@example.org, a@example.org" : "bob@example.org",
                                  c.all ? "b@example.org" : "", {"x"}, {file});
    ComposeSetup s;
    s.kind = c.kind;
    s.source_ref = ref;
    s.reply_all = c.all;
    TfrmCompose* w = Open(s);
    EXPECT_EQ(S(w->edtSubject->text()), c.expected_subject);
    EXPECT_EQ(S(w->edtTo->text()), c.expected_to) << c.subject;
    EXPECT_EQ(S(w->edtCC->text()), c.expected_cc) << c.subject;
    EXPECT_EQ(S(w->windowTitle()), c.expected_subject);
    // Whatever the kind, the window keeps the source's reference and fills in the Home account,
    // its sender, organization and reply-to. A window that has only just been set up counts as
    // unmodified.
    EXPECT_EQ(w->Message().SourceRef, ref);
    EXPECT_EQ(S(w->ServersList->currentText()), "Home");
    EXPECT_EQ(S(w->edtFrom->text()), "Bob Jones <bob@example.org>");
    EXPECT_EQ(w->Message().Organization, "Acme");
    EXPECT_EQ(w->Message().ReplyTo, "reply@example.org");
    EXPECT_FALSE(w->Modified());
    if (c.kind == ComposeKind::Forward) {
      // The forward carries the source's files and asks for the recipient first.
      ASSERT_EQ(w->lstAttachments->count(), 1);
      // The file holds the three bytes "abc", so the list entry shows its name followed by "(3
      // bytes)".
      EXPECT_EQ(S(w->lstAttachments->item(0)->text()), "plan.txt (3 bytes)");
      EXPECT_FALSE(w->lstAttachments->isHidden());
      EXPECT_EQ(*w->Message().Attachments, StringList{file});
      EXPECT_EQ(w->focusWidget(), w->edtTo);
    } else {
      EXPECT_TRUE(w->lstAttachments->isHidden());
      EXPECT_EQ(w->focusWidget(), w->RichEdit);
    }
    delete w;
  }
}

// When the source cannot be loaded, SetupMessage reports failure and the window is never shown, so
// the caller can discard it.
TEST_F(ComposeWindowTest, ASourceThatCannotBeReadLeavesTheWindowUnshown) {
  StoreSource("Hello");
  ComposeSetup s;
  s.kind = ComposeKind::Reply;
  s.source_ref = "Home://Inbox/24999";  // the mailbox opens, the key is not there
  auto* w = new TfrmCompose();
  EXPECT_FALSE(w->SetupMessage(s));
  EXPECT_FALSE(w->isVisible());
  delete w;
}

TEST_F(ComposeWindowTest, QuoteBlockAtTheBottomAndAtTheTop) {
  CreateSignature("Work", {"Bob", "Acme"});
  std::string ref = StoreSource("Hello", "bob@example.org", "", {"first", "> older"});
  // The expected header names the source's author and gives the source's date and time as
  // FormatDateText renders them, then ends with a colon.
  std::string header = "Ann Smith <ann@example.org> wrote on " +
                       FormatDateText(EncodeDate(2024, 3, 5) + EncodeTime(14, 30, 0, 0)) + ":";

  TfrmCompose* w = Reply(ref);
  // After the header comes an empty quoted line, then the body with "> " before each line, so the
  // existing quote "> older" moves to level two. Counting to the caret: 1 for the header's
  // newline, 3 for "> \n", 8 for "> first\n", 10 for "> > older\n" and 1 for the blank line gives
  // 23.
  EXPECT_EQ(w->EditorText(), header + "\n> \n> first\n> > older\n\n\nBob\nAcme\n");
  // The caret stands just before the signature's empty line.
  EXPECT_EQ(w->RichEdit->textCursor().position(), static_cast<int>(Q(header).size()) + 23);
  // Quote levels 1 and 2 in their colours (red in the low byte); the stock
  // orange is too pale on white and is darkened until it reads.
  QTextBlock first = w->RichEdit->document()->findBlockByNumber(2);
  // Block 0 is the header and block 1 is the empty "> " line, so blocks 2 and 3 are the quote
  // levels one and two. Level one is compared with the stock colour after ReadableOn adjusts it
  // for the editor's base colour; level two is expected exactly as given.
  QTextBlock older = w->RichEdit->document()->findBlockByNumber(3);
  EXPECT_EQ(first.begin().fragment().charFormat().foreground().color(),
            ReadableOn(QColor(0xC5, 0x67, 0x3A), w->RichEdit->palette().color(QPalette::Base)));
  EXPECT_EQ(older.begin().fragment().charFormat().foreground().color(), QColor(0x00, 0x00, 0xA0));
  // The header line gets no foreground colour of its own and so keeps the editor's default.
  EXPECT_FALSE(w->RichEdit->document()->findBlockByNumber(0).begin().fragment().charFormat().hasProperty(
      QTextFormat::ForegroundBrush));
  delete w;

  // With the reply placed at the top, the signature comes first, then a blank line, then the
  // quote, and the caret starts at position 0.
  OptionsIni->WriteBool("Message", "PlaceReplyAtBottom", false);
  w = Reply(ref);
  EXPECT_EQ(w->EditorText(), "\nBob\nAcme\n\n" + header + "\n> \n> first\n> > older\n");
  EXPECT_EQ(w->RichEdit->textCursor().position(), 0);
  delete w;

  // With quoting switched off, a plain reply holds only the signature.
  OptionsIni->WriteBool("Message", "QuoteReplies", false);
  w = Reply(ref);
  EXPECT_EQ(w->EditorText(), "\nBob\nAcme\n");
  delete w;

  // "Reply quoted" quotes even then; with selection only the given text is quoted.
  ComposeSetup s;
  s.kind = ComposeKind::Reply;
  s.source_ref = ref;
  s.quoted = true;
  s.selection_only = true;
  w = new TfrmCompose();
  // The third argument supplies the selected text. Only that text is quoted, and the source's body
  // line "first" does not appear anywhere.
  ASSERT_TRUE(w->SetupMessage(s, "", "chosen words"));
  EXPECT_NE(w->EditorText().find("\n> chosen words\n"), std::string::npos);
  EXPECT_EQ(w->EditorText().find("first"), std::string::npos);
  delete w;
}

// Quoting a line of megabytes froze the window in its layout: the quote is
// cut with the note, and a run without a blank goes onto lines of its own.
TEST_F(ComposeWindowTest, AReplyToALineOfMegabytesQuotesItCutAndSplit) {
  // A single line of three million characters with no blank in it.
  const std::string run(3'000'000, 'x');
  std::string ref = StoreSource("Huge", "bob@example.org", "", {"before", run});
  TfrmCompose* w = Reply(ref);
  w->show();
  // Asking for the document size forces the layout to run, which is the step that used to hang.
  w->RichEdit->document()->size();  // lays it out
  const std::string text = w->EditorText();
  // The first quoted piece of the run is exactly kLongestUnbrokenRun characters long, and the rest
  // carries on at the start of a new quoted line.
  EXPECT_NE(text.find("\n> before\n> " + std::string(kLongestUnbrokenRun, 'x') + "\n> x"), std::string::npos);
  EXPECT_NE(text.find("> " + std::string(kTextCutShortNote) + "\n"), std::string::npos);
  // The split is made with real line breaks, so that byte sequence must not appear anywhere in the
  // text.
  EXPECT_EQ(text.find("\xE2\x80\x8B"), std::string::npos);
  // Cutting keeps the whole editor text below the shown-text limit plus a tenth of it, which
  // leaves room for the quote markers and the note.
  EXPECT_LT(text.size(), kMostShownTextBytes + kMostShownTextBytes / 10);
  delete w;
}

// Under a dark palette, the colours the window picks for itself must still contrast enough with
// the editor's base. A colour the user has chosen is used as stored.
TEST_F(ComposeWindowTest, QuotedLinesReadOnADarkPaletteAndTheUsersColourStays) {
  const QPalette saved = QApplication::palette();
  QApplication::setPalette(DarkPalette());
  std::string ref = StoreSource("Hello", "bob@example.org", "", {"first", "> older"});
  TfrmCompose* w = Reply(ref);
  // The contrast is measured against the editor's own base colour, which comes from the dark
  // palette set just above.
  const QColor base = w->RichEdit->palette().color(QPalette::Base);
  for (int block : {2, 3}) {
    const QColor quote = w->RichEdit->document()->findBlockByNumber(block).begin().fragment().charFormat().foreground().color();
    EXPECT_GE(ContrastRatio(quote, base), kReadableContrast) << block << " " << quote.name().toStdString();
  }
  delete w;
  // The stored value 0x203040 holds red in its low byte, so it reads as red 0x40, green 0x30 and
  // blue 0x20. The expected QColor shows that this colour is not lightened, even on the dark base.
  OptionsIni->WriteInteger("Colours", "DoubleQuote", 0x203040);
  w = Reply(ref);
  EXPECT_EQ(w->RichEdit->document()->findBlockByNumber(3).begin().fragment().charFormat().foreground().color(),
            QColor(0x40, 0x30, 0x20));
  delete w;
  // The palette is put back so that later tests see the usual colours.
  QApplication::setPalette(saved);
}

// Focus goes to the first field that still needs filling. With no recipient that is To, with a
// recipient it is Subject, and with a subject as well it is the text. An empty subject gives the
// title "(No subject)".
TEST_F(ComposeWindowTest, NewMessageFocusAndSignatureChoice) {
  CreateSignature("Work", {"Work sig"});
  CreateSignature("Home", {"Home sig"});
  TfrmCompose* w = Open({});
  EXPECT_EQ(w->focusWidget(), w->edtTo);
  EXPECT_EQ(w->EditorText(), "\nWork sig\n");  // the default signature
  EXPECT_EQ(S(w->windowTitle()), "(No subject)");
  delete w;

  ComposeSetup s;
  s.to = "x@example.org";
  s.signature = "Home";
  w = Open(s);
  EXPECT_EQ(w->focusWidget(), w->edtSubject);
  EXPECT_EQ(w->EditorText(), "\nHome sig\n");
  delete w;

  w = Open(s, "Subject given");
  EXPECT_EQ(w->focusWidget(), w->RichEdit);
  delete w;

  // With InsertDefSig off, no signature is inserted, not even the one named in the set-up.
  OptionsIni->WriteBool("Message", "InsertDefSig", false);
  w = Open(s);
  EXPECT_EQ(w->EditorText(), "");
  delete w;
}

// The loop follows the focus chain five steps from To and skips widgets that cannot take focus,
// such as labels.
TEST_F(ComposeWindowTest, TabRunsFromTheAddressesThroughTheTextToTheAccount) {
  TfrmCompose* w = Open({});
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  std::vector<QWidget*> seen;
  QWidget* at = w->edtTo;
  for (int i = 0; i < 5; ++i) {
    seen.push_back(at);
    at = at->nextInFocusChain();
    while (at && at->focusPolicy() == Qt::NoFocus) at = at->nextInFocusChain();
  }
  EXPECT_EQ(seen, (std::vector<QWidget*>{w->edtTo, w->edtCC, w->edtBCC, w->edtSubject, w->RichEdit}));
  // Typing after Tab from the subject goes into the text.
  w->edtSubject->setFocus();
  // Tab from the subject moves focus into the editor rather than typing a tab character.
  QTest::keyClick(w->edtSubject, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), w->RichEdit);
  delete w;
}

TEST_F(ComposeWindowTest, FilesDroppedOnAnyPartAttachTextDropsStayText) {
  const std::string file = dir.path() + "report.txt";
  WriteFileAtomically(file, "data");
  TfrmCompose* w = Open({});
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  const std::string body_before = w->EditorText();
  // Each drop first sends a drag-enter event and then the drop itself, both at the same point with
  // a copy action.
  auto drop = [&](QWidget* target, QMimeData* data) {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
  };
  QWidget* targets[] = {w->RichEdit->viewport(), w->edtTo, w->edtSubject};
  for (QWidget* target : targets) {
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(Q(file))});
    drop(target, &files);
  }
  // The same file dropped on three different parts gives three attachment entries, so a repeated
  // file is attached again.
  EXPECT_EQ(w->lstAttachments->count(), 3);
  // A file drop puts no path into the text, the To field or the Subject field.
  EXPECT_EQ(w->EditorText(), body_before) << "no path went into the text";
  EXPECT_EQ(w->edtTo->text(), "");
  EXPECT_EQ(w->edtSubject->text(), "");

  // Plain text dropped on the editor is inserted as text and adds no attachment.
  QMimeData text;
  text.setText("dropped words");
  drop(w->RichEdit->viewport(), &text);
  EXPECT_NE(w->EditorText().find("dropped words"), std::string::npos);
  EXPECT_EQ(w->lstAttachments->count(), 3);
  delete w;
}

// The checks run in a fixed order: sender, then account, then recipient. Each case leaves only one
// field wrong, so the message shown names that field and focus moves to it.
TEST_F(ComposeWindowTest, ValidationNamesTheFirstMissingField) {
  struct Case {
    const char* from;
    bool account;
    const char* to;
    const char* message;
    const char* field;
  } cases[] = {
      {"", true, "x@example.org", "You must specify a sender name!", "edtFrom"},
      {"Bob <bob@example.org>", false, "x@example.org", "You must select a server to send the message with!",
       "ServersList"},
      {"Bob <bob@example.org>", true, "", "You must specify the recipient!", "edtTo"},
  };
  for (const Case& c : cases) {
    TfrmCompose* w = NewTo(c.to);
    w->edtFrom->setText(c.from);
    // Index -1 leaves no account selected.
    if (!c.account) w->ServersList->setCurrentIndex(-1);
    box_texts.clear();
    // The OK answer closes the validation message, and box_texts records its text.
    AnswerNextBox(QMessageBox::Ok);
    EXPECT_FALSE(w->SaveMessage("Unfinished", false));
    ASSERT_EQ(box_texts.size(), 1u);
    EXPECT_EQ(box_texts[0], c.message);
    EXPECT_EQ(S(w->focusWidget()->objectName()), c.field);
    // A failed save stores nothing and leaves the window modified.
    EXPECT_FALSE(w->HasStoredCopy());
    EXPECT_TRUE(w->Modified());
    delete w;
  }
  EXPECT_TRUE(StoredMessages(Mailbox("Unfinished")).empty());
}

TEST_F(ComposeWindowTest, SavingTwiceKeepsOneCopyWithANewMessageIdAndTheSameDate) {
  TfrmCompose* w = NewTo("carl@example.org, dan@example.org");
  const TDateTime opened = w->Message().Date;
  w->RichEdit->setPlainText("Hi there\nsecond line");
  ASSERT_TRUE(w->SaveMessage("Unfinished", false));
  EXPECT_FALSE(w->Modified());
  auto stored = StoredMessages(Mailbox("Unfinished"));
  ASSERT_EQ(stored.size(), 1u);
  const std::string first_id = stored[0].msg.MessageID;
  // Every Message-ID starts with the "<QMMail." prefix.
  EXPECT_EQ(first_id.rfind("<QMMail.", 0), 0u);
  // The date is the one set when the window opened, not the time of saving.
  EXPECT_EQ(stored[0].msg.Date, opened);

  w->RichEdit->append("third");
  ASSERT_TRUE(w->Modified());
  ASSERT_TRUE(w->SaveMessage("Unfinished", false));
  stored = StoredMessages(Mailbox("Unfinished"));
  ASSERT_EQ(stored.size(), 1u);
  // A second save replaces the stored copy, so there is still one message, but it carries a new
  // Message-ID.
  EXPECT_NE(stored[0].msg.MessageID, first_id);
  EXPECT_EQ(stored[0].msg.Date, opened);

  cMailMessage m;
  ASSERT_TRUE(LoadStored(Mailbox("Unfinished"), stored[0].key, m));
  EXPECT_EQ(*m.Body, (StringList{"Hi there", "second line", "third"}));
  EXPECT_EQ(m.From, "Bob Jones <bob@example.org>");
  EXPECT_EQ(m.FromAddress, "bob@example.org");
  EXPECT_EQ(m.FromName, "Bob Jones");
  EXPECT_EQ(m.Account, "Home");
  EXPECT_EQ(m.Subject, "Plans");
  EXPECT_TRUE(m.Read);
  EXPECT_FALSE(m.IsHTML);
  // The stored size is the length of the body lines joined together.
  EXPECT_EQ(m.Size, static_cast<int32_t>(JoinLines(*m.Body).size()));
  auto has = [&m](const std::string& line) {
    return std::find(m.Headers->begin(), m.Headers->end(), line) != m.Headers->end();
  };
  EXPECT_TRUE(has("Message-ID: " + m.MessageID));
  EXPECT_TRUE(has("Organization: Acme"));
  EXPECT_TRUE(has("Reply-To: reply@example.org"));
  // The "Lines" header counts the three body lines.
  EXPECT_TRUE(has("Lines: 3"));
  // FreeMessage releases what LoadStored filled in.
  FreeMessage(m);
  delete w;
}

TEST_F(ComposeWindowTest, SendLaterMovesASavedMessageFromUnfinishedToUnsent) {
  // QPointer turns null once the window is deleted, which is how the test sees that it closed.
  QPointer<TfrmCompose> w = NewTo("carl@example.org");
  ASSERT_TRUE(w->SaveMessage("Unfinished", false));
  ASSERT_EQ(StoredMessages(Mailbox("Unfinished")).size(), 1u);
  // "&Save" keeps a message in Unsent where it is.
  w->Command("mnuSendLater")->trigger();
  EXPECT_TRUE(StoredMessages(Mailbox("Unfinished")).empty());
  ASSERT_EQ(StoredMessages(Mailbox("Unsent")).size(), 1u);
  // Pumping the event loop lets the deferred deletion of the window run.
  Pump(50);
  EXPECT_TRUE(w.isNull()) << "Send later closes the window";

  // Finish later on a message in Unsent leaves it there.
  auto unsent = StoredMessages(Mailbox("Unsent"));
  ::qm::OpenStoredMessage("Home://Unsent/" + unsent[0].key, false);
  ASSERT_EQ(TfrmCompose::OpenWindows().size(), 1u);
  TfrmCompose* again = TfrmCompose::OpenWindows()[0];
  again->RichEdit->setPlainText("changed");
  // Saving a message that was opened from Unsent writes it back there and does not move it to
  // Unfinished.
  again->mnuSaveClick();
  EXPECT_TRUE(StoredMessages(Mailbox("Unfinished")).empty());
  EXPECT_EQ(StoredMessages(Mailbox("Unsent")).size(), 1u);
}

TEST_F(ComposeWindowTest, StoredMessagesContinueOrStartAnew) {
  TfrmCompose* w = NewTo("carl@example.org", "Draft");
  w->edtCC->setText("cc@example.org");
  w->RichEdit->setPlainText("draft text");
  ASSERT_TRUE(w->SaveMessage("Unfinished", false));
  std::string ref = "Home://Unfinished/" + w->StoredKey();
  delete w;

  for (bool as_new : {false, true}) {
    auto* o = new TfrmCompose();
    ASSERT_TRUE(o->OpenStoredMessage(ref, as_new));
    EXPECT_EQ(S(o->edtTo->text()), "carl@example.org");
    EXPECT_EQ(S(o->edtCC->text()), "cc@example.org");
    EXPECT_FALSE(o->edtCC->isHidden()) << "a CC text is shown";
    EXPECT_EQ(S(o->edtSubject->text()), "Draft");
    EXPECT_EQ(o->EditorText(), "draft text\n");
    // Continuing keeps the link to the stored copy, so the next save replaces it. Opening it as
    // new drops the link, so the next save adds a second copy.
    EXPECT_EQ(o->HasStoredCopy(), !as_new);
    EXPECT_FALSE(o->Modified());
    ASSERT_TRUE(o->SaveMessage("Unfinished", false));
    delete o;
  }
  // Continuing replaced the copy; "as new" added a second one.
  EXPECT_EQ(StoredMessages(Mailbox("Unfinished")).size(), 2u);
}

TEST_F(ComposeWindowTest, CloseQuestionOnlyWhenModified) {
  QPointer<TfrmCompose> w = NewTo("carl@example.org");
  // A window that has not been changed closes without asking anything.
  EXPECT_TRUE(w->close()) << "an unchanged window closes without asking";
  Pump(20);
  EXPECT_TRUE(w.isNull());

  w = NewTo("carl@example.org");
  w->RichEdit->setPlainText("typed");
  // Cancel keeps the window open. The question's title is the message's subject.
  AnswerNextBox(QMessageBox::Cancel);
  EXPECT_FALSE(w->close());
  ASSERT_EQ(box_texts.size(), 1u);
  EXPECT_EQ(box_texts[0], "The message has been modified, would you like to save?");
  EXPECT_EQ(box_titles[0], "Plans");
  EXPECT_FALSE(w.isNull());

  // Yes saves the message to Unfinished and then closes the window.
  AnswerNextBox(QMessageBox::Yes);
  EXPECT_TRUE(w->close());
  Pump(20);
  EXPECT_TRUE(w.isNull());
  EXPECT_EQ(StoredMessages(Mailbox("Unfinished")).size(), 1u);

  // Yes with a message that cannot be saved keeps the window.
  w = NewTo("");
  w->RichEdit->setPlainText("typed");
  // Yes, then the validation message that follows.
  AnswerNextBox(QMessageBox::Yes, [this] { AnswerNextBox(QMessageBox::Ok); });
  EXPECT_FALSE(w->close());
  EXPECT_FALSE(w.isNull());

  // CloseAllComposeWindows stops at a window that refuses.
  AnswerNextBox(QMessageBox::Cancel);
  // CloseAllComposeWindows returns false as soon as one window refuses to close.
  EXPECT_FALSE(CloseAllComposeWindows());
  // No discards the changes, so Unfinished still holds only the single copy saved earlier.
  AnswerNextBox(QMessageBox::No);
  EXPECT_TRUE(CloseAllComposeWindows());
  Pump(20);
  EXPECT_TRUE(TfrmCompose::OpenWindows().empty());
  EXPECT_EQ(StoredMessages(Mailbox("Unfinished")).size(), 1u);
}

TEST_F(ComposeWindowTest, HandOffRequestOpensAWindowWithTheFile) {
  std::string file = dir.path() + "report.pdf";
  // 1536 bytes divided by 1024 is 1.5, so the list shows "1.50 KB".
  WriteFileAtomically(file, std::string(1536, 'x'));
  size_t before = RequestsReceived().size();
  CommandLineInfo request;
  request.has_command_line = true;
  request.address = "ann@example.org";
  request.subject = "Report";
  request.attach = file;
  OpenComposeForRequest(request);
  // The request is recorded in RequestsReceived as well as opening the window.
  EXPECT_EQ(RequestsReceived().size(), before + 1);
  ASSERT_EQ(TfrmCompose::OpenWindows().size(), 1u);
  TfrmCompose* w = TfrmCompose::OpenWindows()[0];
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(S(w->edtTo->text()), "ann@example.org");
  EXPECT_EQ(S(w->edtSubject->text()), "Report");
  ASSERT_EQ(w->lstAttachments->count(), 1);
  EXPECT_EQ(S(w->lstAttachments->item(0)->text()), "report.pdf (1.50 KB)");
  EXPECT_TRUE(w->Message().HasAttachments);
}

TEST_F(ComposeWindowTest, MailtoSubjectAndBodyReachTheWindowThroughTheHandOff) {
  // A second start writes the request, the running one reads it back.
  const std::string file = dir.path() + "Temp_info.ini";
  // In the mailto body, "%0D%0A" is a CR LF pair and should become one newline in the editor,
  // while "%20" and "%3F" should become a space and a question mark.
  WriteHandOffFile(file, ParseCommandLine({"-newmail",
                                           "mailto:ann@example.org?subject=Lunch%20Plans&body=Hi%20Ann,%0D%0A"
                                           "%0D%0A%20%20Noon%3F%0D%0ABob"}));
  auto request = TakeHandOffFile(file);
  ASSERT_TRUE(request.has_value());
  OpenComposeForRequest(*request);
  ASSERT_EQ(TfrmCompose::OpenWindows().size(), 1u);
  TfrmCompose* w = TfrmCompose::OpenWindows()[0];
  EXPECT_EQ(S(w->edtTo->text()), "ann@example.org");
  EXPECT_EQ(S(w->edtSubject->text()), "Lunch Plans");
  // rfind with position 0 checks only that the text begins with the body, whatever follows it.
  EXPECT_EQ(S(w->RichEdit->toPlainText()).rfind("Hi Ann,\n\n  Noon?\nBob\n", 0), 0u)
      << S(w->RichEdit->toPlainText());
  EXPECT_FALSE(w->Modified()) << "an untouched request closes without asking";
}

TEST_F(ComposeWindowTest, NoAccountsWarnsWithoutBlocking) {
  // Deleting the Home folder leaves no accounts at all.
  RemoveDirectoryTree(MailDir + "Home/");
  auto* w = new TfrmCompose();
  w->show();
  QMessageBox* box = nullptr;
  // The warning is a child message box that appears after the window is shown, so the test waits
  // for it instead of answering a modal dialog.
  ASSERT_TRUE(WaitFor([&] { return (box = w->findChild<QMessageBox*>("NoAccountsWarning")) != nullptr; }));
  EXPECT_EQ(S(box->windowTitle()), "No accounts found");
  EXPECT_EQ(S(box->text()).rfind("Warning -- you have not setup any accounts.", 0), 0u);
  // With no accounts, the account list stays empty.
  EXPECT_EQ(w->ServersList->count(), 0);
  delete w;
}

}  // namespace
}  // namespace qm
