#include "transport/delete_mail_task.h"

#include "shell/report_error.h"


namespace qm {

bool cPOP3Task_DeleteMail::RunTask() {
  if (!cPOP3Task::RunTask()) return false;
  const std::string count = std::to_string(delete_list_.size());
  // Rows named by unique-id are matched against the list of this very
  // session: another client or a periodic check may have renumbered the
  // messages since the preview.
  StringList uidls;
  bool by_uidl = false;
  std::string unused;
  for (const std::string& entry : delete_list_) by_uidl = by_uidl || EntryUniqueId(entry, unused);
  if (by_uidl && !POP3().GetUIDLList(uidls)) {
    if (POP3().Refused()) LogLine(POP3().RefusalText(), kLogBlack);
    UpdateStatusMessage("Delete message failed!");
    FinishTask();
    return false;
  }
  for (const std::string& entry : delete_list_) {
    std::string uidl;
    int number = 0;
    if (EntryUniqueId(entry, uidl)) {
      for (size_t i = 0; i < uidls.size() && number == 0; ++i)
        if (uidls[i] == uidl) number = static_cast<int>(i) + 1;
      if (number == 0) {
        LogLine("The message " + QuotedStr(uidl) + " is no longer on the server.", kLogBlack);
        continue;
      }
    } else {
      number = MessageNumberOf(entry);
    }
    UpdateStatusMessage("Deleting message index " + std::to_string(number) + " out of " + count);
    // A refused deletion is no task error: the status line says so and the
    // run goes on.
    auto on_error = std::move(POP3().OnError);
    POP3().OnError = [this](TLiteSocket&, ErrorTypes type, const std::string& text) {
      LogLine("(Type " + std::to_string(static_cast<int>(type)) + ") " + text, kLogBlack);
    };
    const bool deleted = number > 0 && POP3().DeleteFromServer(number);
    POP3().OnError = std::move(on_error);
    // Without QUIT the server deletes none of the messages marked so far.
    if (!deleted) {
      if (POP3().Refused()) LogLine(POP3().RefusalText(), kLogBlack);
      UpdateStatusMessage("Delete message failed!");
      FinishTask();
      return false;
    }
    UpdateStatusMessage("Message deleted");
  }
  UpdateStatusMessage("Delete messages task done, quitting...");
  POP3().Quit();
  UpdateStatusMessage("Delete messages task done");
  delete_list_.clear();
  FinishTask();
  return true;
}

}  // namespace qm
