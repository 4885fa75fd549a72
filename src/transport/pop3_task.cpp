/*
 * Sets up a POP3 connection from the account's settings, logs in, and turns server messages into
 * message records. Before any fetch, RunTask must succeed, because it creates the socket that
 * pop3_ points at. Messages come in one of two ways. While temporary files are deleted, a message
 * goes into one of two slot buffers, which switch to a temporary file per slot once a message
 * passes the in-memory limit; it is parsed from there. Otherwise, each message is written to its
 * own temporary file, which stays after parsing. The destructor removes only the slot files named
 * in temp_path_.
 */
#include "transport/pop3_task.h"

#include <exception>
#include <fstream>

#include "accounts/account_settings.h"
#include "message/attachment_names.h"
#include "message/parse_message.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "shell/report_error.h"
#include "shell/text_utils.h"
#include "transport/task_ui.h"

namespace qm {

// The nine-character limit keeps n below 1,000,000,000, so it cannot overflow an int. " 42 " gives
// 42, while "4a" and "" give 0. "0" also gives 0, the same as text that is not a number.
int MessageNumberOf(const std::string& text) {
  const std::string t = TrimBlanks(text);
  if (t.empty() || t.size() > 9) return 0;
  int n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

namespace {
constexpr std::string_view kUniqueIdPrefix = "uidl:";
}  // namespace

std::string UniqueIdEntry(const std::string& uidl) { return std::string(kUniqueIdPrefix) + uidl; }

bool EntryUniqueId(const std::string& entry, std::string& uidl) {
  // For an entry shorter than the prefix, compare returns nonzero, so it is read as a plain
  // number. "uidl:abc" yields "abc", and "7" yields false.
  if (entry.compare(0, kUniqueIdPrefix.size(), kUniqueIdPrefix) != 0) return false;
  uidl = entry.substr(kUniqueIdPrefix.size());
  return true;
}

bool cPOP3Task::RunTask() {
  cTask::RunTask();
  // The raw pointer is taken before ownership moves into socket_. After that move, pop3_ is only a
  // view of the socket_ object.
  auto pop3 = std::make_unique<TLitePOP3>();
  pop3_ = pop3.get();
  socket_ = std::move(pop3);
  AttachSocketEvents();

  const cAccountSettings settings = LoadAccount(ServerName());
  pop3_->SetServer(settings.POP3Addr);
  pop3_->SetPort(Pop3PortOf(settings));
  pop3_->SetTimeOut(Pop3TimeoutOf(settings));
  pop3_->SetTls({SecurityFromSetting(settings.POP3Security), settings.POP3TrustedCertificate, ""});
  user_name_ = settings.POP3UserName;
  password_ = settings.POP3Password;
  // The prompt runs on the UI thread. If it is cancelled or the typed text is empty, the password
  // stays empty and the settings check below stops the task.
  if (password_.empty()) {
    // Used for this task only, never saved.
    Synchronize([&] {
      std::string typed;
      if (Host().PromptPassword("POP3 password", "The password for this server is blank. Please enter it now", typed))
        password_ = typed;
    });
  }
  if (user_name_.empty() || password_.empty() || pop3_->Server().empty() || pop3_->Port() < 0) {
    ReportTaskError("Invalid server settings!");
    FinishTask();
    return false;
  }
  UpdateStatusMessage("Connecting...");
  if (!pop3_->Connect()) {
    ReportTaskError("Could not connect!");
    OfferRefusedCertificate("POP3");
    FinishTask();
    return false;
  }
  UpdateStatusMessage("Connected, Authenticating...");
  // The server's own refusal words are reported before the generic message.
  if (!pop3_->Login(user_name_, password_)) {
    ReportRefusal();
    ReportTaskError("Authentication rejected");
    FinishTask();
    return false;
  }
  UpdateStatusMessage("Logged in");
  return true;
}

void cPOP3Task::ReportRefusal() {
  if (HasPOP3() && pop3_->Refused()) ReportTaskError("(Type 8) " + pop3_->RefusalText());
}

cPOP3Task::~cPOP3Task() {
  // Each slot's file exists only once a large message spilled into it, so empty paths are skipped.
  for (const std::string& path : temp_path_)
    if (!path.empty()) RemoveFile(path);
}

// When there is no options file, this counts as deleting temporary files.
bool cPOP3Task::CanRetrieveAhead() const { return !OptionsIni || OptionsIni->ReadBool("Options", "DeleteTempFiles", true); }

cMessageSpillBuffer& cPOP3Task::Spill(int slot) {
  // Buffers are created lazily, at the first retrieval into the slot. The callback runs only when
  // the buffer spills, and it reuses the name it made the first time.
  if (!spill_[slot]) {
    // A file is written only for a message too large to hold, and the
    // slot's one file serves every such message.
    spill_[slot] = std::make_unique<cMessageSpillBuffer>(kInMemoryMessageLimit, [this, slot] {
      if (temp_path_[slot].empty()) temp_path_[slot] = MakeTempFileName();
      return temp_path_[slot];
    });
  }
  return *spill_[slot];
}

bool cPOP3Task::RetrieveInto(int slot, int number, bool headers_only) {
  try {
    cMessageSpillBuffer& spill = Spill(slot);
    // Reset clears what the previous message left in this slot.
    spill.Reset();
    std::ostream stream(&spill);
    const bool ok = pop3_->RetrieveMessage(number, headers_only, stream);
    // Finish runs even after a failed retrieval. A write error is raised only when the server side
    // succeeded; otherwise the fetch error below is reported instead. The catch reports the write
    // error through ParseFailureText.
    if (!spill.Finish() && ok) throw FileError::FromErrno("Cannot write file", spill.Path(), errno);
    if (!ok) {
      ReportRefusal();
      ReportTaskError("Error fetching messsage #" + std::to_string(number));
    }
    return ok;
  } catch (const std::exception& e) {
    ReportTaskError(ParseFailureText(e));
    return false;
  }
}

void cPOP3Task::ParseRetrieved(int slot, bool headers_only, cMailMessage& msg) const {
  // Needs an earlier RetrieveInto into the same slot, because that call creates spill_[slot].
  const cMessageSpillBuffer& spill = *spill_[slot];
  InitMessage(msg);
  if (spill.Spilled())
    ParseMessageFile(spill.Path(), msg);
  else
    ParseMessageText(spill.Text(), msg);
  msg.Complete = !headers_only;
}

std::string cPOP3Task::ParseFailureText(const std::exception& e) {
  return QuotedStr(e.what()) + " has occured in cPOP3Task->FetchMessage ()";
}

bool cPOP3Task::FetchMessage(int number, bool headers_only, cMailMessage& msg) {
  // Kept temporary files are one per message, as they always were.
  if (CanRetrieveAhead()) {
    // Uses slot 0, so it replaces whatever an earlier RetrieveInto(0, ...) left there.
    if (!RetrieveInto(0, number, headers_only)) return false;
    try {
      ParseRetrieved(0, headers_only, msg);
      msg.Account = ServerName();
      return true;
    } catch (const std::exception& e) {
      ReportTaskError(ParseFailureText(e));
      return false;
    }
  }
  std::string path;
  bool ok = false;
  try {
    // This file is not recorded in temp_path_, so the destructor leaves it in place.
    path = MakeTempFileName();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) throw FileError::FromErrno("Cannot create file", path, errno);
    ok = pop3_->RetrieveMessage(number, headers_only, file);
    file.close();
    // The stream state is checked after close so that a failed final flush also counts as a write
    // error.
    if (ok && !file) throw FileError::FromErrno("Cannot write file", path, errno);
    if (ok) {
      InitMessage(msg);
      ParseMessageFile(path, msg);
    }
    if (ok) {
      msg.Complete = !headers_only;
      msg.Account = ServerName();
    } else {
      ReportRefusal();
      ReportTaskError("Error fetching messsage #" + std::to_string(number));
    }
  } catch (const std::exception& e) {
    ReportTaskError(ParseFailureText(e));
    ok = false;
  }
  // The task's own file goes when the task does; kept ones stay.
  return ok;
}

}  // namespace qm
