// TfrmCompose: checking, building and storing the message, and the commands
// that send or keep it.
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTextEdit>

#include "message/line_wrap.h"
#include "message/message_id.h"
#include "message/outgoing_message.h"
#include "message/parse_message.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "store/mailbox_commands.h"
#include "store/message_store.h"
#include "store/ref_list.h"
#include "store/store_ui.h"
#include "transport/task_starter.h"
#include "transport/task_store.h"
#include "ui/compose/compose_window.h"
#include "ui/widgets/qt_text.h"
#include "ui/compose/spell_checker.h"
#include "ui/compose/spell_dialog.h"
#include "ui/compose/spell_options_dialog.h"

namespace qm {

bool TfrmCompose::ValidateMessage() {
  // Shows the text, focuses the field and returns false, so each check is a single return.
  auto refuse = [this](const char* text, QWidget* field) {
    QMessageBox::information(this, windowTitle(), text);
    field->setFocus();
    return false;
  };
  // Checks run From, server, To; only the first failure is reported.
  if (edtFrom->text().isEmpty()) return refuse("You must specify a sender name!", edtFrom);
  if (ServersList->currentIndex() < 0) return refuse("You must select a server to send the message with!", ServersList);
  if (edtTo->text().isEmpty()) return refuse("You must specify the recipient!", edtTo);
  return true;
}

void TfrmCompose::BuildMessage() {
  msg_.Read = true;
  msg_.From = S(edtFrom->text());
  msg_.Account = S(ServersList->currentText());
  msg_.To = S(edtTo->text());
  msg_.FromName = GetDisplayName(msg_.From);
  msg_.FromAddress = GetEmailAddress(msg_.From);
  msg_.CC = S(edtCC->text());
  msg_.BCC = S(edtBCC->text());
  msg_.Subject = S(edtSubject->text());
  // Each build gets a new Message-ID, so every save stores the message under a fresh id.
  msg_.MessageID = NewMessageID();
  msg_.IsHTML = false;
  // Rewrapping runs before the text is read, so the stored body is the wrapped text.
  if (IsAutoWrapOn()) mnuRewrapClick();
  std::string text = EditorText();
  *msg_.Body = SplitLines(text);
  // Size is the joined body plus each attachment's size, a missing file counting 0, capped at
  // INT32_MAX; e.g. a 2,000-byte body with a 3 GB attachment stores 2147483647.
  int64_t size = static_cast<int64_t>(JoinLines(*msg_.Body).size());
  for (const std::string& path : *msg_.Attachments) size += std::max<int64_t>(0, FileSizeOf(path));
  msg_.Size = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
  BuildHeaderLines(msg_, *msg_.Headers);
}

bool TfrmCompose::SaveMessage(const std::string& target, bool move) {
  if (!ValidateMessage()) return false;
  BuildMessage();
  const std::string target_path = StandardMailboxPath(msg_.Account, target);
  // Starts from where this window's message was last stored, if anywhere.
  cStoredMessage where{stored_, stored_path_, stored_key_};
  const bool ok = SaveComposedMessage(msg_, target_path, move, where);
  // Where it is now, even when a later step failed.
  stored_ = where.stored;
  stored_path_ = where.path;
  stored_key_ = where.key;
  // modified_ is cleared only when every step succeeded.
  if (!ok) return false;
  modified_ = false;
  return true;
}

void TfrmCompose::mnuSendNowClick() {
  if (SpellCheckAvailable() && OptionsIni && OptionsIni->ReadBool("Message", "SpellCheckBeforeSend", false))
    mnuSpellCheckClick();
  // The spell check cannot stop the send. The message is saved to Unsent, moving any earlier
  // stored copy there.
  if (!SaveMessage("Unsent", true)) return;
  // Copied before close(), so the send task gets them whatever closing does to the window's
  // fields.
  std::string account = msg_.Account, path = stored_path_, key = stored_key_;
  closing_ = true;
  close();
  // The task starter is installed on first use.
  if (!GetMailTaskStarter()) InstallTaskStarter();
  GetMailTaskStarter()->StartSendTask(account, path, {key});
}

void TfrmCompose::mnuSendLaterClick() {
  if (!SaveMessage("Unsent", true)) return;
  closing_ = true;
  close();
}

void TfrmCompose::mnuFinishLaterClick() {
  // Kept in Unfinished without moving an earlier copy (move is false).
  if (!SaveMessage("Unfinished", false)) return;
  closing_ = true;
  close();
}

void TfrmCompose::mnuSaveClick() { SaveMessage("Unfinished", false); }

void TfrmCompose::mnuSpellCheckClick() {
  if (!SpellCheckAvailable()) return;
  Qt::WindowFlags flags = windowFlags();
  // setWindowFlags hides a window, so show() follows each change; the window stays on top only
  // while the spell check runs.
  setWindowFlags(flags | Qt::WindowStaysOnTopHint);
  show();
  RunSpellCheck(RichEdit, *spell_, this);
  setWindowFlags(flags);
  show();
}

}  // namespace qm

namespace qm {

void TfrmCompose::mnuSpellOptionsClick() {
  TfrmSpellOptions dialog(this);
  dialog.exec();
  // The spell-check commands are enabled only when the configuration loads.
  bool ok = spell_->LoadConfiguration();
  Command("mnuSpellCheck")->setEnabled(ok);
  Command("tbSpellCheck")->setEnabled(ok);
}

}  // namespace qm
