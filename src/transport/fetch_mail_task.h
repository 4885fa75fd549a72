#pragma once
// cPOP3Task_FetchMail: fetches an account's new mail into its mailboxes,
// applying the incoming rules, and deletes it from the server unless mail
// is left there.
#include <chrono>
#include <string>

#include "accounts/message_rules.h"
#include "platform/text_lines.h"
#include "store/mail_message.h"
#include "transport/background_job.h"
#include "transport/pop3_task.h"

namespace qm {

class cPOP3Task_FetchMail : public cPOP3Task {
 public:
  std::string GetTaskName() const override { return "Fetch mail"; }

  // Before queuing: fetch exactly these messages, in this order; each entry
  // a message number (decimal text) or a unique-id (UniqueIdEntry).
  void SetFetchSelected(bool fetch_selected, const StringList& list);

  // Messages stored by this task so far.
  int StoredCount() const { return stored_count_; }

  // How often a run makes what it stored durable and writes its unique-ids
  // down, so a run killed halfway does not store it again next time.
  static void SetCheckpointInterval(std::chrono::milliseconds interval) { checkpoint_interval_ = interval; }

 protected:
  bool RunTask() override;

 private:
  // One message: retrieve, rules, size prompt, store, delete. False ends the
  // loop. `kept` tells whether the message is safe locally or was meant to
  // stay away (skipped, erased); false when it could not be stored.
  bool FetchMessage(int index, int number, const cRulesArray& rules, int total, bool& kept);
  // What follows the retrieval and parse of current_message_: rules, store,
  // delete; the same results.
  bool StoreFetched(int index, int number, const cRulesArray& rules, bool& kept);
  void ReportFetching(int index, int total);
  // Starts the parse of the message retrieved into `slot` on the parse
  // thread, so the next one can be read meanwhile.
  void StartParse(int slot);
  // Waits for that parse and goes on as StoreFetched.
  bool StoreParsedAhead(int index, int number, const cRulesArray& rules, bool& kept);
  bool StoreIn(const std::string& path);
  // The server's number of a selected entry today; 0 (logged) when there is
  // none.
  int SelectedNumber(const std::string& entry, const StringList& uidls);
  // With the size limit on, the size "LIST" gives decides before anything
  // is retrieved: the prompt (or a delete/ignore rule) may skip or erase it.
  enum class TSizeCheck { Fetch, Skip, Failed };
  TSizeCheck CheckListedSize(int number, const cRulesArray& rules);
  // Removes the attachment files the parse wrote for a message.
  static void DropAttachmentFiles(const cMailMessage& msg);
  // Makes every mailbox written by this task durable; false (reported) when
  // one could not be written. Not `whole`, only their journals are synced.
  bool FlushMailboxes(bool whole = true);
  static inline std::chrono::milliseconds checkpoint_interval_{250};

  // Retrievals asked for ahead of the one being read, with a server that
  // takes commands ahead.
  static constexpr size_t kRetrievalsAhead = 3;
  bool leave_mail_on_server_ = false;
  bool fetch_selected_ = false;
  StringList selected_list_;
  cMailMessage current_message_;
  cMessageRule matched_rule_;
  bool size_limit_on_ = false;
  int size_threshold_ = 100;
  int stored_count_ = 0;
  // The current message was stored and is to go from the server.
  bool stored_now_ = false;
  cNewMailNote newest_;
  // The parse of the last message retrieved ahead, into parsed_message_
  // (declared after it: the thread is joined first).
  cMailMessage parsed_message_;
  cBackgroundJob parse_job_;
};

// StartFetchMail of the main window: queues a fetch for the account unless
// its [Server] DoNotCheckMail is set and `force` is not (UI thread).
void StartFetchMail(const std::string& account, bool silent, bool ask_to_go_online, bool force);

}  // namespace qm
