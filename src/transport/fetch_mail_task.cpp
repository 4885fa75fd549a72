#include "transport/fetch_mail_task.h"

#include <algorithm>
#include <climits>
#include <exception>

#include "accounts/account_settings.h"
#include "accounts/rule_matching.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "shell/report_error.h"
#include "shell/text_utils.h"
#include "store/tqdb.h"
#include "transport/task_queue.h"
#include "transport/task_store.h"
#include "transport/uidl_list.h"

namespace qm {

void StartFetchMail(const std::string& account, bool silent, bool ask_to_go_online, bool force) {
  if (!force && LoadAccount(account, false).DoNotCheckMail) return;
  auto* task = new cPOP3Task_FetchMail();
  task->SetTaskParams(account, silent, ask_to_go_online);
  task->SetFetchSelected(false, {});
  task->QueueTask();
}

void cPOP3Task_FetchMail::SetFetchSelected(bool fetch_selected, const StringList& list) {
  fetch_selected_ = fetch_selected;
  selected_list_ = list;
}

bool cPOP3Task_FetchMail::RunTask() {
  if (OptionsIni) {
    size_limit_on_ = OptionsIni->ReadBool("Options", "FetchSizeLimitExists", false);
    size_threshold_ = OptionsIni->ReadInteger("Options", "PromptSizeThreshold", 100);
  }
  if (!cPOP3Task::RunTask()) return false;

  const cRulesArray rules = LoadRules(IncomingRulesFile(ServerName()));
  POP3().UIDLFetchProgress = [this](TLitePOP3&, int curr, int total) {
    PostStatusMessage("Downloading UIDL " + std::to_string(curr) + " out of " + std::to_string(total));
  };
  POP3().OnBeforeBody = [this](TLitePOP3&, int size) { SetProgressMaximum(size); };
  POP3().BodyFetchProgress = [this](TLitePOP3&, int64_t pos, int) { SetProgressPosition(static_cast<int>(pos)); };

  bool result = false;
  bool quit = true;
  [&] {
    if (!fetch_selected_) {
      UpdateStatusMessage("Getting mailbox stats...");
      if (!POP3().GetMailboxStats()) {
        ReportRefusal();
        return;
      }
      if (POP3().MessageCount() == 0) {
        UpdateStatusMessage("No new messages");
        return;
      }
    }
    leave_mail_on_server_ = LoadAccount(ServerName(), false).LeaveMailOnServer;
    // The unique-id of every stored message is kept whatever the setting: a
    // run cut short before QUIT leaves its messages on the server, and the
    // next run must not store them twice.
    StringList uidls, known, stored;
    UpdateStatusMessage("Fetching UIDL list...");
    SetProgressMaximum(POP3().MessageCount());
    const bool have_uidls = POP3().GetUIDLList(uidls);
    if (!have_uidls) {
      if (!POP3().Refused()) return;  // the connection failed and said so
      if (leave_mail_on_server_) {
        ReportTaskError("The server refused the list of unique-ids (" + POP3().RefusalText() +
                        "), so mail left on the server cannot be told from new mail; nothing was fetched. "
                        "Turn off leaving mail on the server for this account to fetch it.");
        return;
      }
      LogLine("The server lists no unique-ids: " + POP3().RefusalText(), kLogBlack);
    } else {
      UpdateStatusMessage("UIDL list fetched");
      known = LoadUIDLList(ServerName());
    }

    const cUIDLIndex known_at(known);
    cUIDLIndex stored_at(stored);
    const int total = fetch_selected_ ? static_cast<int>(selected_list_.size()) : POP3().MessageCount();
    struct cPlanned {
      int index, number;
      std::string uidl;
      int at;  // in `known`; -1 when not there
    };
    std::vector<cPlanned> plan;
    for (int index = 1; index <= total; ++index) {
      int number = index;
      if (fetch_selected_) {
        number = SelectedNumber(selected_list_[index - 1], uidls);
        if (number <= 0) continue;
      }
      std::string uidl;
      if (have_uidls && number <= static_cast<int>(uidls.size())) uidl = uidls[number - 1];
      const int at = uidl.empty() ? -1 : known_at.Find(uidl);
      plan.push_back({index, number, std::move(uidl), at});
    }
    auto retrieved = [&](const cPlanned& p) { return fetch_selected_ || p.at < 0; };
    // A server that takes commands ahead is asked for the next messages
    // while this one is stored, so it never waits for us between two.
    const size_t ahead = POP3().Pipelining() && !size_limit_on_ ? kRetrievalsAhead : 0;
    size_t asked_to = 0;  // entries before it were asked for when due
    auto ask_ahead = [&](size_t from) {
      asked_to = std::max(asked_to, from);
      while (asked_to < plan.size() && POP3().RetrievalsInFlight() < ahead) {
        if (retrieved(plan[asked_to]) && !POP3().SendRetrieve(plan[asked_to].number, false)) return;
        ++asked_to;
      }
    };
    int refused = 0;
    // After a message's retrieval: false ends the loop.
    auto settle = [&](const cPlanned& p, bool go_on, bool kept) {
      // Messages stored here and due for deletion are marked as such; a
      // skipped one is only remembered.
      if (kept && !p.uidl.empty()) {
        stored_at.Add(p.uidl, static_cast<int>(stored.size()));
        stored.push_back(!leave_mail_on_server_ && stored_now_ ? StoredUIDLEntry(p.uidl) : p.uidl);
      }
      if (go_on) return true;
      // A message the server refuses stays there; the rest still come.
      if (POP3().Connected() && POP3().Refused()) {
        ++refused;
        LogLine("Message #" + std::to_string(p.number) + " stays on the server: " + POP3().RefusalText(),
                kLogBlack);
        return true;
      }
      return false;
    };
    // What the server still lists and is stored here, in the server's order.
    auto uidls_to_keep = [&] {
      StringList keep;
      for (const std::string& uidl : uidls) {
        if (const int at = known_at.Find(uidl); at >= 0) keep.push_back(known[at]);
        else if (const int now = stored_at.Find(uidl); now >= 0) keep.push_back(stored[now]);
      }
      return keep;
    };
    // A run killed halfway left its stored messages on the server, and with
    // the unique-ids written only before QUIT the next run stored them all
    // again. So every so often what is stored is made durable and then
    // written down; written before it is durable, a power cut could lose a
    // message the next run deletes from the server. The list itself needs
    // no sync here: losing it only means fetching again.
    auto last_checkpoint = std::chrono::steady_clock::now();
    size_t checkpointed = 0;
    bool checkpoint_failed = false;
    auto checkpoint = [&] {
      const auto now = std::chrono::steady_clock::now();
      if (!have_uidls || stored.size() == checkpointed || now - last_checkpoint < checkpoint_interval_) return true;
      if (!FlushMailboxes(false)) {
        checkpoint_failed = true;
        return false;
      }
      try {
        SaveUIDLList(ServerName(), uidls_to_keep(), false);
      } catch (const std::exception&) {
        // Reported by the save before QUIT, if it fails again.
      }
      checkpointed = stored.size();
      last_checkpoint = now;
      return true;
    };
    // With commands sent ahead, a message is parsed on a thread of its own
    // while the next one arrives; it is stored (and its deletion sent) once
    // that one is in, in order. Nothing is deleted before it is stored.
    const bool parse_ahead = ahead > 0 && CanRetrieveAhead();
    int slot = 0;
    const cPlanned* parsing = nullptr;
    auto store_parsed = [&] {
      if (!parsing) return true;
      const cPlanned& p = *parsing;
      parsing = nullptr;
      bool kept = true;
      const bool go_on = StoreParsedAhead(p.index, p.number, rules, kept);
      return settle(p, go_on, kept);
    };
    for (size_t i = 0; i < plan.size(); ++i) {
      const int index = plan[i].index;
      const int number = plan[i].number;
      const std::string& uidl = plan[i].uidl;
      const int at = plan[i].at;
      if (!fetch_selected_ && have_uidls && uidl.empty()) {
        // The server listed fewer unique-ids than messages: such a message
        // cannot be recognised next time, so it is fetched every time.
        LogLine("Message #" + std::to_string(index) + " has no unique-id, fetching...", kLogBlack);
      }
      if (!retrieved(plan[i])) {
        if (leave_mail_on_server_ || !IsStoredUIDLEntry(known[at])) {
          LogLine("Message #" + std::to_string(index) + " previously downloading, skipping...", kLogBlack);
        } else {
          // Stored by a run that never got to QUIT: only the deletion is due.
          LogLine("Message #" + std::to_string(index) + " already stored, deleting it from the server...",
                  kLogBlack);
          POP3().DeleteFromServer(number);
          if (!POP3().Connected()) break;
        }
        continue;
      }
      if (ahead > 0) ask_ahead(i);
      if (parse_ahead) {
        ReportFetching(index, total);
        const bool retrieved_now = RetrieveInto(slot, number, false);
        // Judged before the deletion of the one before answers in its place.
        const bool go_on = retrieved_now || settle(plan[i], false, false);
        // The one before is stored now; when that fails, this one is neither
        // parsed, stored nor deleted.
        if (!store_parsed() || !go_on || !checkpoint()) break;
        if (!retrieved_now) continue;
        StartParse(slot);
        parsing = &plan[i];
        slot = 1 - slot;
        continue;
      }
      bool kept = true;
      const bool go_on = FetchMessage(index, number, rules, total, kept);
      if (!settle(plan[i], go_on, kept) || !checkpoint()) break;
    }
    // The last one parsed, or one left when the loop stopped early.
    store_parsed();
    if (checkpoint_failed) {
      quit = false;
      return;
    }

    // Everything stored is made durable before QUIT commits the deletions.
    if (!FlushMailboxes()) {
      quit = false;
      return;
    }
    if (have_uidls) {
      try {
        SaveUIDLList(ServerName(), uidls_to_keep());
      } catch (const std::exception& e) {
        ReportTaskError(QuotedStr(e.what()) + " has occured while saving " + QuotedStr(UIDLFile(ServerName())));
      }
    }
    if (refused > 0)
      ReportTaskError(std::to_string(refused) + " message(s) were refused by the server and stay there.");
    const int stored_count = stored_count_;
    Synchronize([&] {
      if (TasksWindow) {
        TasksWindow->NewMessageCount += stored_count;
        if (stored_count > 0) TasksWindow->NewestMessage = newest_;
        TasksWindow->FetchDone = true;
      }
      Host().RepaintMainWindow();
    });
    UpdateStatusMessage("Fetch mail task done...");
    result = !Failed();
  }();

  selected_list_.clear();
  // Without QUIT the server forgets every deletion of this connection.
  if (quit) POP3().Quit();
  LogLine("", kLogBlack);
  if (!Failed() && OptionsIni && OptionsIni->ReadBool("Options", "SendUnsentAfterFetch", false))
    Synchronize([&] { Host().SendAllUnsentMessages(); });
  FinishTask();
  return result;
}

bool cPOP3Task_FetchMail::FlushMailboxes(bool whole) {
  for (const auto& [path, qdb] : OpenMailboxes()) {
    try {
      TaskFlushMailbox(qdb, whole);
    } catch (const std::exception& e) {
      ReportTaskError(QuotedStr(e.what()) + " has occured while writing the mailbox " + QuotedStr(path) +
                      "; the messages stay on the server");
      return false;
    }
  }
  return true;
}

bool cPOP3Task_FetchMail::StoreIn(const std::string& path) {
  TQDB* qdb = GetTaskMailbox(path);
  // The flush before QUIT makes the run's mail durable at once; a sync per
  // message would only slow the fetch down.
  JournalSyncDeferral deferred;
  return qdb && TaskAddMessage(qdb, current_message_);
}

int cPOP3Task_FetchMail::SelectedNumber(const std::string& entry, const StringList& uidls) {
  std::string uidl;
  if (!EntryUniqueId(entry, uidl)) {
    const int number = MessageNumberOf(entry);
    if (number <= 0)
      LogLine("Entry " + QuotedStr(entry) + " is not a message number, skipping...", kLogBlack);
    return number;
  }
  // The row names its message by unique-id: the number is today's.
  for (size_t i = 0; i < uidls.size(); ++i)
    if (uidls[i] == uidl) return static_cast<int>(i) + 1;
  LogLine("The message " + QuotedStr(uidl) + " is no longer on the server, skipping...", kLogBlack);
  return 0;
}

cPOP3Task_FetchMail::TSizeCheck cPOP3Task_FetchMail::CheckListedSize(int number, const cRulesArray& rules) {
  if (!size_limit_on_) return TSizeCheck::Fetch;
  const int64_t listed = POP3().ListSize(number);
  if (listed < 0) return TSizeCheck::Failed;
  if (listed <= static_cast<int64_t>(size_threshold_) * 1024) return TSizeCheck::Fetch;
  // Only the header comes before the question: nothing of the body is
  // downloaded or written for a message that is not wanted.
  if (!cPOP3Task::FetchMessage(number, true, current_message_)) return TSizeCheck::Failed;
  current_message_.Size = static_cast<int32_t>(std::min<int64_t>(listed, INT32_MAX));
  const int action = MatchRule(current_message_, rules).ActionType;
  TSizePromptAnswer answer = TSizePromptAnswer::Fetch;
  if (action == kActionDelete) {
    answer = TSizePromptAnswer::EraseFromServer;
  } else if (action == kActionIgnore) {
    answer = TSizePromptAnswer::SkipIt;
  } else {
    cSizePromptInfo info;
    info.ThresholdKB = size_threshold_;
    info.From = current_message_.From;
    info.Subject = current_message_.Subject;
    info.To = current_message_.To;
    info.Date = current_message_.Date;
    info.Size = current_message_.Size;
    Synchronize([&] { answer = Host().AskExceededSize(info); });
  }
  FreeMessage(current_message_);
  if (answer == TSizePromptAnswer::SkipIt) return TSizeCheck::Skip;
  if (answer == TSizePromptAnswer::EraseFromServer) {
    POP3().DeleteFromServer(number);
    return TSizeCheck::Skip;
  }
  return TSizeCheck::Fetch;
}

void cPOP3Task_FetchMail::ReportFetching(int index, int total) {
  PostStatusMessage("Fetching message #" + std::to_string(index) + " out of " + std::to_string(total));
  SetProgressPosition(0);
}

void cPOP3Task_FetchMail::StartParse(int slot) {
  parse_job_.Start([this, slot] { ParseRetrieved(slot, false, parsed_message_); });
}

bool cPOP3Task_FetchMail::StoreParsedAhead(int index, int number, const cRulesArray& rules, bool& kept) {
  kept = true;
  stored_now_ = false;
  try {
    parse_job_.Collect();
  } catch (const std::exception& e) {
    DropAttachmentFiles(parsed_message_);
    FreeMessage(parsed_message_);
    parsed_message_ = cMailMessage();
    kept = false;
    ReportTaskError(ParseFailureText(e));
    return false;
  }
  current_message_ = std::move(parsed_message_);
  parsed_message_ = cMailMessage();
  current_message_.Account = ServerName();
  return StoreFetched(index, number, rules, kept);
}

void cPOP3Task_FetchMail::DropAttachmentFiles(const cMailMessage& msg) {
  if (!msg.Attachments) return;
  for (const std::string& path : *msg.Attachments) RemoveFile(path);
}

bool cPOP3Task_FetchMail::FetchMessage(int index, int number, const cRulesArray& rules, int total, bool& kept) {
  kept = true;
  stored_now_ = false;
  ReportFetching(index, total);
  try {
    switch (CheckListedSize(number, rules)) {
      case TSizeCheck::Failed:
        kept = false;
        return false;
      case TSizeCheck::Skip:
        return true;
      case TSizeCheck::Fetch:
        break;
    }
  } catch (const std::exception& e) {
    FreeMessage(current_message_);
    kept = false;
    ReportTaskError(std::string("Exception in cPOP3Task_FetchMail->FetchMessage (): ") + e.what());
    return false;
  }
  if (!cPOP3Task::FetchMessage(number, false, current_message_)) {
    kept = false;
    return false;
  }
  return StoreFetched(index, number, rules, kept);
}

bool cPOP3Task_FetchMail::StoreFetched(int index, int number, const cRulesArray& rules, bool& kept) {
  bool stored = false;
  try {
    matched_rule_ = MatchRule(current_message_, rules);
    const int action = matched_rule_.ActionType;
    if (action == kActionDelete) {
      POP3().DeleteFromServer(number);
    } else if (action != kActionIgnore) {
      std::string target = StandardMailboxPath(ServerName(), "Inbox");
      if (action == kActionMove && !matched_rule_.MoveDestination.empty() &&
          FileExists(MailDir + matched_rule_.MoveDestination))
        target = MailDir + matched_rule_.MoveDestination;
      stored = StoreIn(target);
      if (!stored) {
        // A full or broken mailbox takes nothing more this run; the message
        // stays on the server and comes again next time.
        ReportTaskError("Message #" + std::to_string(index) + " could not be stored in the mailbox " +
                        QuotedStr(target) + "; it stays on the server.");
        kept = false;
        DropAttachmentFiles(current_message_);
        FreeMessage(current_message_);
        return false;
      }
      ++stored_count_;
      newest_.From = current_message_.FromName.empty() ? current_message_.From : current_message_.FromName;
      newest_.Subject = current_message_.Subject;
      newest_.MailboxPath = target;
      stored_now_ = action != kActionLeaveOnServer;
      if (action == kActionCopy && !matched_rule_.CopyDestination.empty())
        StoreIn(MailDir + matched_rule_.CopyDestination);
      if (action == kActionForward)
        TaskRedirectMessage(current_message_, ServerName(), matched_rule_.ForwardAddress);
      if (!leave_mail_on_server_ && action != kActionLeaveOnServer) POP3().DeleteFromServer(number);
      if (action == kActionPlaySound) {
        const std::string sound = matched_rule_.SoundFile;
        Synchronize([&] { Host().PlayEventSound(sound, true); });
      }
      if (action == kActionPrint) Synchronize([&] { Host().PrintMessage(current_message_); });
    }
    // A message not stored leaves no files behind.
    if (!stored) DropAttachmentFiles(current_message_);
    FreeMessage(current_message_);
    return true;
  } catch (const std::exception& e) {
    if (!stored) DropAttachmentFiles(current_message_);
    FreeMessage(current_message_);
    kept = false;
    ReportTaskError(std::string("Exception in cPOP3Task_FetchMail->FetchMessage (): ") + e.what());
    return false;
  }
}

}  // namespace qm
