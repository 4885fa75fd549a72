/*
 * Sends the messages named by keys_ from one mailbox over a single SMTP connection. For each
 * message it builds the lines and sends them, then files the message through the outgoing rules on
 * the UI thread. If the message answers another one, that message is marked as answered. A message
 * that cannot be built, or that the server refuses while still connected, is skipped and stays in
 * its mailbox. A load failure or a lost connection ends the whole run. All paths meet at one
 * shared disconnect and FinishTask.
 */
#include "transport/send_mail_task.h"

#include <exception>

#include "accounts/account_list.h"
#include "accounts/account_settings.h"
#include "accounts/rule_matching.h"
#include "message/address_list.h"
#include "message/header_encoding.h"
#include "message/outgoing_message.h"
#include "message/parse_message.h"
#include "shell/app_paths.h"
#include "shell/report_error.h"
#include "shell/text_utils.h"
#include "store/tqdb.h"
#include "transport/task_queue.h"
#include "transport/task_ui.h"
#include "transport/task_store.h"

namespace qm {

namespace {

// A single non-ASCII line is enough to mark the whole message as 8-bit.
bool HasEightBitText(const StringList& lines) {
  for (const std::string& line : lines)
    if (!IsAsciiText(line)) return true;
  return false;
}

void AddFieldRecipients(const std::string& field, StringList& out) {
  for (std::string& address : AddressesOf(field)) out.push_back(std::move(address));
}

}  // namespace

// Duplicates across fields are kept, so an address in both To and CC appears twice.
StringList MessageRecipients(const cMailMessage& msg) {
  StringList out;
  AddFieldRecipients(msg.To, out);
  AddFieldRecipients(msg.CC, out);
  AddFieldRecipients(msg.BCC, out);
  return out;
}

void SendUnsentMessages(const std::string& account) {
  const std::string unsent = StandardMailboxPath(account, "Unsent");
  const StringList keys = TaskMailboxKeys(unsent);
  if (keys.empty()) return;
  auto* task = new cSMTPTask_SendMesage();
  task->SetTaskParams(account, false, true);
  task->SetSourceMailbox(unsent);
  task->AddMessageKeys(keys);
  task->QueueTask();
}

void SendAllUnsentMessages() {
  for (const std::string& account : ListAccounts()) SendUnsentMessages(account);
}

bool cSMTPTask_SendMesage::RunTask() {
  cTask::RunTask();
  bool result = false;
  // This immediately invoked lambda lets each early return skip to the shared disconnect and
  // FinishTask below.
  [&] {
    TQDB* source = GetTaskMailbox(source_mailbox_);
    if (!source) {
      ReportTaskError("Could not open mailbox " + QuotedStr(source_mailbox_));
      return;
    }
    const cRulesArray rules = LoadRules(OutgoingRulesFile(ServerName()));
    auto smtp = std::make_unique<TLiteSMTP>();
    smtp_ = smtp.get();
    socket_ = std::move(smtp);
    AttachSocketEvents();
    smtp_->OnSendProgress = [this](TLiteSMTP&, int position, int) { SetProgressPosition(position); };

    const cAccountSettings settings = LoadAccount(ServerName());
    smtp_->SetServer(settings.SMTPAddr);
    smtp_->SetPort(SmtpPortOf(settings));
    smtp_->SetTimeOut(SmtpTimeoutOf(settings));
    authenticate_ = settings.SMTPAuthentificate;
    user_name_ = settings.SMTPUserName;
    password_ = settings.SMTPPassword;
    smtp_->SetTls({SecurityFromSetting(settings.SMTPSecurity), settings.SMTPTrustedCertificate, ""});
    smtp_->SetAuthentication(authenticate_, user_name_, password_);
    // A user name and password are required only when authentication is on.
    if (smtp_->Server().empty() || smtp_->Port() < 0 ||
        (authenticate_ && (user_name_.empty() || password_.empty()))) {
      ReportTaskError("Invalid server settings!");
      return;
    }
    if (!smtp_->Connect()) {
      ReportTaskError("Could not connect!");
      OfferRefusedCertificate("SMTP");
      return;
    }
    const int n = static_cast<int>(keys_.size());
    int not_sent = 0;
    for (int i = 1; i <= n; ++i) {
      const std::string& key = keys_[i - 1];
      cMailMessage msg;
      // A message that cannot be loaded aborts the task, including any messages after it.
      if (!TaskGetMessage(source, key, msg)) {
        ReportTaskError("Could not load message (key: " + QuotedStr(key) + ") from file " + source_mailbox_);
        FreeMessage(msg);
        return;
      }
      StringList lines;
      bool eight_bit = false;
      try {
        lines = BuildMessageLines(msg);
        eight_bit = HasEightBitText(lines);
        // A server that takes no 8-bit text gets it as quoted-printable.
        if (eight_bit && !smtp_->Offers("8BITMIME")) {
          // After the rebuild, eight_bit is false so SendMessage does not declare 8-bit content.
          lines = BuildMessageLines(msg, false);
          eight_bit = false;
        }
      } catch (const std::exception& e) {
        // Never sent without what the user attached: it stays in Unsent.
        ReportTaskError("The message " + QuotedStr(msg.Subject) + " was not sent: " + e.what());
        FreeMessage(msg);
        ++not_sent;
        continue;
      }
      const StringList recipients = MessageRecipients(msg);
      UpdateStatusMessage("Sending " + QuotedStr(msg.Subject) + " (" + std::to_string(i) + "/" + std::to_string(n) +
                          ")...");
      SetProgressPosition(0);
      SetProgressMaximum(static_cast<int>(lines.size()));
      if (!smtp_->SendMessage(lines, msg.FromAddress, recipients, eight_bit)) {
        ReportTaskError("Send mail failed!");
        FreeMessage(msg);
        // A message the server refused stays in Unsent; the others still go.
        if (smtp_->Connected() && smtp_->Refused() && !smtp_->Cancelled()) {
          ++not_sent;
          continue;
        }
        return;
      }
      const cMessageRule rule = MatchRule(msg, rules);
      // A move rule replaces the Sent Items default. A copy target is set only for a copy rule and
      // is otherwise empty.
      move_target_ = rule.ActionType == kActionMove ? MailDir + rule.MoveDestination
                                                    : StandardMailboxPath(ServerName(), "Sent Items");
      move_key_ = key;
      copy_target_ = rule.ActionType == kActionCopy ? MailDir + rule.CopyDestination : std::string();
      Synchronize([&] { TaskStoreSentMessage(source_mailbox_, move_key_, move_target_, copy_target_); });
      if (rule.ActionType == kActionPlaySound) {
        const std::string sound = rule.SoundFile;
        Synchronize([&] { Host().PlayEventSound(sound, true); });
      }
      if (!msg.SourceRef.empty()) {
        source_ref_ = msg.SourceRef;
        Synchronize([&] { TaskMarkAnswered(source_ref_); });
      }
      FreeMessage(msg);
    }
    // If any message was skipped, the result is false and the window's send counters are left
    // unchanged.
    if (not_sent > 0) return;
    Synchronize([&] {
      if (TasksWindow) {
        TasksWindow->SendDone = true;
        TasksWindow->SentCount += n;
      }
    });
    result = true;
    UpdateStatusMessage("All messages sent, disconnecting...");
  }();
  // smtp_ is still null when the mailbox could not be opened, so the check skips the disconnect
  // then.
  if (smtp_ && socket_ && smtp_->Connected()) {
    smtp_->Disconnect();
    UpdateStatusMessage("Disconnected from SMTP server");
  }
  FinishTask();
  return result;
}

}  // namespace qm
