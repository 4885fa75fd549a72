/*
 * Logs in through the base task, reads the mailbox count and the unique-id list, then fetches the
 * header of each message in turn. A row for each message is added to a preview window on the UI
 * thread. The OnBeforeBody callback writes each message's announced size into current_size_, which
 * is reset before every fetch and added into total_size_. The two queue helpers start fetch and
 * delete tasks for the rows the user picks.
 */
#include "transport/preview_mail_task.h"

#include "platform/locale_format.h"
#include "platform/size_text.h"
#include "transport/delete_mail_task.h"
#include "transport/fetch_mail_task.h"

namespace qm {

std::string SizeText(int64_t bytes) { return FormatSizeText(bytes, UserNumberSeparators()); }

void QueueFetchSelected(const std::string& account, const StringList& numbers) {
  // An empty selection queues no task at all.
  if (numbers.empty()) return;
  auto* task = new cPOP3Task_FetchMail();
  task->SetTaskParams(account, false, true);
  task->SetFetchSelected(true, numbers);
  task->QueueTask();
}

void QueueDeleteSelected(const std::string& account, const StringList& numbers) {
  auto* task = new cPOP3Task_DeleteMail();
  task->SetTaskParams(account, false, true);
  task->SetDeleteList(numbers);
  task->QueueTask();
}

bool cPOP3Task_PreviewMail::RunTask() {
  total_size_ = 0;
  if (!cPOP3Task::RunTask()) return false;
  POP3().OnBeforeBody = [this](TLitePOP3&, int size) { current_size_ = size; };
  UpdateStatusMessage("Getting message stats...");
  if (!POP3().GetMailboxStats()) {
    FinishTask();
    return false;
  }
  const int count = POP3().MessageCount();
  // Rows are named by unique-id where the server gives them.
  StringList uidls;
  // A failed UIDL is tolerated while the connection is still up. uidls then stays empty and rows
  // keep only their numbers.
  if (!POP3().GetUIDLList(uidls) && !POP3().Connected()) {
    FinishTask();
    return false;
  }
  Synchronize([&] {
    preview_window_ = Host().CreatePreviewWindow();
    preview_window_->SetAccount(ServerName());
    preview_window_->SetCaption("Previewing mail on server '" + ServerName() + "'");
    preview_window_->BeginUpdate();
  });
  SetProgressMaximum(count);
  for (int number = 1; number <= count; ++number) {
    UpdateStatusMessage("Fetching headers #" + std::to_string(number) + " of " + std::to_string(count) + "...");
    cMailMessage msg;
    InitMessage(msg);
    current_size_ = 0;
    // The window is destroyed on the first failed fetch, so a partly filled list is never shown.
    if (!FetchMessage(number, true, msg)) {
      FreeMessage(msg);
      Synchronize([&] {
        Host().DestroyPreviewWindow(preview_window_);
        preview_window_ = nullptr;
      });
      FinishTask();
      return false;
    }
    total_size_ += current_size_;
    cPreviewRow row;
    row.Number = number;
    // Message n takes uidls[n-1]. Numbers past the list's end get no key.
    if (number <= static_cast<int>(uidls.size())) row.Key = UniqueIdEntry(uidls[number - 1]);
    row.Subject = msg.Subject;
    row.FromName = msg.FromName;
    row.To = msg.To;
    row.DateText = FormatShortDate(msg.Date) + " " + FormatShortTime(msg.Date);
    row.SizeText = SizeText(current_size_);
    row.Size = current_size_;
    row.Date = msg.Date;
    FreeMessage(msg);
    Synchronize([&] { preview_window_->AddRow(row); });
    SetProgressPosition(number);
  }
  Synchronize([&] {
    preview_window_->EndUpdate();
    preview_window_->SetStats(std::to_string(count) + " Message(s) found, total size " + SizeText(total_size_));
    preview_window_->ShowAndFocus();
  });
  UpdateStatusMessage("Preview mail task done");
  FinishTask();
  return true;
}

}  // namespace qm
