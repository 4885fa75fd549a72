// TfrmCompose: setting a window up for a new message, a reply, a forward or
// a stored message, and the account change.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "accounts/account_list.h"
#include "accounts/account_settings.h"
#include "contacts/signatures.h"
#include "message/line_wrap.h"
#include "message/address_display.h"
#include "message/reply_recipients.h"
#include "shell/app_paths.h"
#include "store/message_ref.h"
#include "store/message_store.h"
#include "store/ref_list.h"
#include "ui/compose/compose_setup.h"
#include "ui/compose/compose_window.h"
#include "ui/widgets/font_setting.h"
#include "ui/widgets/long_runs.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/theme_colours.h"

namespace qm {

namespace {

// Each option reader returns the given default when no OptionsIni is loaded, so a window can be
// set up without an options file.
std::string Opt(const char* section, const char* key, const char* def) {
  return OptionsIni ? OptionsIni->ReadString(section, key, def) : def;
}
bool OptBool(const char* section, const char* key, bool def) {
  return OptionsIni ? OptionsIni->ReadBool(section, key, def) : def;
}
int OptInt(const char* section, const char* key, int def) {
  return OptionsIni ? OptionsIni->ReadInteger(section, key, def) : def;
}

// Reads a stored message by reference. `opened` tells whether its mailbox
// could be opened at all.
bool LoadByRef(const std::string& ref, cMailMessage& msg, bool& opened) {
  // The message is initialised before any early return, so the caller can call FreeMessage on it
  // on every path, failures included.
  InitMessage(msg);
  opened = false;
  std::string path, key;
  // A reference that does not parse leaves `opened` false, just like a mailbox that cannot be
  // opened.
  if (!ParseMessageRef(ref, path, key)) return false;
  TQDB* db = nullptr;
  if (!GetQDBForFile(path, db)) return false;
  opened = true;
  // `opened` is true from here on, so a false result now means the mailbox was open but the
  // message could not be read; the database is released in both cases.
  bool ok = GetMessage(*db, msg, true, key);
  ReleaseQDB(db);
  return ok;
}

}  // namespace

// Each line is inserted with its quote colour, followed by a plain "\n", so neither the break nor
// text typed after it carries the colour. A line with no entry in `levels` counts as level 0.
// Level 1 takes the SingleQuote colour and level 2 the DoubleQuote colour; any other level stays
// uncoloured.
void TfrmCompose::SetEditorBody(const StringList& lines, const std::vector<int>& levels, size_t caret) {
  RichEdit->clear();
  QTextCursor c(RichEdit->document());
  QTextCharFormat normal;
  const QColor base = RichEdit->palette().color(QPalette::Base);
  QColor single = SettingColourOn(OptInt("Colours", "SingleQuote", 3827653), 3827653, base);
  QColor dbl = SettingColourOn(OptInt("Colours", "DoubleQuote", 10485760), 10485760, base);
  for (size_t i = 0; i < lines.size(); ++i) {
    QTextCharFormat f = normal;
    int level = i < levels.size() ? levels[i] : 0;
    if (level == 1) f.setForeground(single);
    if (level == 2) f.setForeground(dbl);
    c.insertText(Q(lines[i]), f);
    c.insertText("\n", normal);
  }
  // The plain format is restored so that typing at the caret does not pick up the colour of the
  // last inserted line.
  RichEdit->setCurrentCharFormat(normal);
  QTextCursor at(RichEdit->document());
  // The document counts one character more than its text. For three lines "ab", the text
  // "ab\nab\nab\n" has 9 characters and characterCount() is 10, so a caret of 20 is clamped to 9,
  // the end of the text.
  at.setPosition(std::min<int>(static_cast<int>(caret), RichEdit->document()->characterCount() - 1));
  RichEdit->setTextCursor(at);
}

// findText gives -1 for an account that is not listed. Setting that index leaves the box empty,
// and the false result tells the caller not to refresh From.
bool TfrmCompose::SelectAccount(const std::string& account) {
  int i = ServersList->findText(Q(account));
  ServersList->setCurrentIndex(i);
  return i >= 0;
}

// With no account chosen, From is emptied. Otherwise the account's organisation and reply address
// go into msg_, and From shows the sender address alone, or "Name <address>" when the account has
// a name.
void TfrmCompose::ServersListClick() {
  if (ServersList->currentIndex() < 0) {
    edtFrom->clear();
    return;
  }
  std::string account = S(ServersList->currentText());
  cAccountSettings s = LoadAccount(account, false);
  msg_.Organization = s.Organization;
  msg_.ReplyTo = s.ReplyAddress;
  std::string email = AccountSenderAddress(account);
  edtFrom->setText(Q(s.Name.empty() ? email : s.Name + " <" + email + ">"));
}

// The widget is kept in focus_after_show_ as well as focused now.
void TfrmCompose::FocusField(QWidget* w) {
  focus_after_show_ = w;
  w->setFocus();
}

// suppress_modified_ stays set while the fields are filled and is cleared on both return paths.
// modified_ is reset only after everything, the account included, is in place.
bool TfrmCompose::SetupMessage(const ComposeSetup& setup, const std::string& subject, const std::string& selection) {
  suppress_modified_ = true;
  const bool insert_sig = OptBool("Message", "InsertDefSig", true);
  ComposeBodyParams p;
  p.reply_at_bottom = OptBool("Message", "PlaceReplyAtBottom", true);
  const bool insert_date = OptBool("Message", "InsertDateTime", false);
  p.colour_quotes = OptBool("Replying", "ColourQuotedText", true);
  p.quote_prefix = Opt("Message", "MsgQuoteChar", "> ");

  std::string account;
  QWidget* focus = nullptr;
  cMailMessage src;
  InitMessage(src);
  if (setup.kind != ComposeKind::New) {
    bool opened = false;
    // Only a read failure in a mailbox that did open aborts the setup. An unparsable reference or
    // an unopenable mailbox goes on with the empty src.
    if (!LoadByRef(setup.source_ref, src, opened) && opened) {
      FreeMessage(src);
      suppress_modified_ = false;
      return false;
    }
    std::string prefix;
    if (setup.kind == ComposeKind::Reply) {
      p.quoting = OptBool("Message", "QuoteReplies", true);
      prefix = Opt("Replying", "ReplyPrefix", "Re: ");
      // The sender address of the account the source came in on is passed alongside the reply-all
      // flag.
      const ReplyAddresses to = ReplyRecipients(src, setup.reply_all, {AccountSenderAddress(src.Account)});
      // Names show decoded; the outgoing assembly encodes them again.
      edtTo->setText(Q(DecodeAddressesForDisplay(to.to)));
      edtCC->setText(Q(DecodeAddressesForDisplay(to.cc)));
      focus = RichEdit;
    } else {
      p.quoting = OptBool("Message", "QuoteForwards", true);
      prefix = Opt("Replying", "ForwardPrefix", "FW: ");
      if (src.Attachments)
        for (const std::string& path : *src.Attachments) AddAttachmentFile(path);
      focus = edtTo;
    }
    // `setup.quoted` turns quoting on even when QuoteReplies or QuoteForwards is off.
    if (setup.quoted) p.quoting = true;
    account = src.Account;
    msg_.SourceRef = setup.source_ref;
    *msg_.Headers = ThreadingHeaders(src);
    edtSubject->setText(Q(NumberedSubject(src.Subject, prefix, OptBool("Message", "IncrementSubject", true))));
  } else {
    // A new message focuses To when it has no recipient, then the editor if a subject is given,
    // else the Subject field.
    account = setup.account.empty() ? GetDefaultAccount() : setup.account;
    edtTo->setText(Q(setup.to));
    edtSubject->setText(Q(subject));
    p.text = setup.body;
    focus = setup.to.empty() ? static_cast<QWidget*>(edtTo)
                             : !subject.empty() ? static_cast<QWidget*>(RichEdit) : edtSubject;
  }

  // The signature name comes from the setup, then the account, then the default. has_signature is
  // set only when a name is found and LoadSignature succeeds.
  if (insert_sig) {
    std::string sig = setup.signature;
    if (sig.empty() && !account.empty()) sig = LoadAccount(account, false).Signature;
    if (sig.empty()) sig = GetDefaultSignature();
    if (!sig.empty() && LoadSignature(sig, p.signature)) p.has_signature = true;
  }

  if (p.quoting) {
    std::string text;
    if (setup.selection_only)
      text = selection;
    else if (src.Body)
      text = JoinLines(*src.Body);
    // The source text is wrapped before it is split, so the quote prefix goes onto the wrapped
    // lines.
    if (IsAutoWrapOn()) text = WrapMessageText(text);
    p.quoted = LinesForQuoting(SplitLines(text));
    p.header = ExpandReplyFormat(Opt("Replying", "ReplyFormat", "$FROM wrote on $DATE:"), src.From, src.To,
                                 FormatDateText(src.Date));
  }
  // 0 asks FormatDateText for the current time.
  if (insert_date) p.date_text = FormatDateText(0);
  ComposeBody body = BuildComposeBody(p);
  SetEditorBody(body.lines, body.levels, body.caret);
  // src can be freed here because its text has already been copied into p.
  FreeMessage(src);

  if (SelectAccount(account)) ServersListClick();
  modified_ = false;
  suppress_modified_ = false;
  show();
  FocusField(focus);
  return true;
}

// Unlike SetupMessage, any failure to load, an unopenable mailbox included, returns false. With
// as_new false, the stored path and key are kept and stored_ is set.
bool TfrmCompose::OpenStoredMessage(const std::string& message_ref, bool as_new) {
  cMailMessage m;
  bool opened = false;
  if (!LoadByRef(message_ref, m, opened)) {
    FreeMessage(m);
    return false;
  }
  suppress_modified_ = true;
  edtFrom->setText(Q(m.From));
  SelectAccount(m.Account);
  edtTo->setText(Q(m.To));
  edtCC->setText(Q(m.CC));
  edtBCC->setText(Q(m.BCC));
  // The CC and BCC rows are switched on when the stored message uses them, so their contents are
  // visible.
  if (!m.CC.empty()) Command("mnuViewCC")->setChecked(true);
  if (!m.BCC.empty()) Command("mnuViewBCC")->setChecked(true);
  edtSubject->setText(Q(m.Subject));
  std::string text;
  for (const std::string& line : *m.Body) text += line + "\n";
  RichEdit->setPlainText(Q(text));
  msg_.Organization = m.Organization;
  msg_.ReplyTo = m.ReplyTo;
  msg_.SourceRef = m.SourceRef;
  for (const std::string& path : *m.Attachments) AddAttachmentFile(path);
  if (!as_new) {
    std::string key;
    ParseMessageRef(message_ref, stored_path_, key);
    stored_key_ = key;
    stored_ = true;
  }
  FreeMessage(m);
  modified_ = false;
  suppress_modified_ = false;
  show();
  FocusField(RichEdit);
  return true;
}

void TfrmCompose::NewMessageWithAttachment(const std::string& to, const std::string& subject,
                                           const std::string& path, const std::string& body) {
  ComposeSetup setup;
  setup.to = to;
  setup.body = body;
  // modified_ is cleared again after the attachment is added, so the window still counts as
  // unchanged.
  SetupMessage(setup, subject);
  if (!path.empty()) {
    AddAttachmentFile(path);
    modified_ = false;
  }
}

}  // namespace qm
