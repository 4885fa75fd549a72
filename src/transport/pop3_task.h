#pragma once
// cPOP3Task: the common start of every POP3 task (settings, connection,
// login) and the retrieval of one message into a record.
#include <exception>
#include <memory>
#include <string>

#include "store/mail_message.h"
#include "transport/lite_pop3.h"
#include "transport/message_spill_buffer.h"
#include "transport/task.h"

namespace qm {

// A message number given as decimal text (blanks around it allowed); 0 when
// the text is not one.
int MessageNumberOf(const std::string& text);

// A message picked in the preview window, named by its unique-id so that a
// renumbering on the server never points at another message.
std::string UniqueIdEntry(const std::string& uidl);
// The unique-id of such an entry; false for a plain message number.
bool EntryUniqueId(const std::string& entry, std::string& uidl);

class cPOP3Task : public cTask {
 public:
  ~cPOP3Task() override;
  std::string GetTaskType() const override { return "POP3"; }

  // Retrieves message `number` (only its header with `headers_only`) and
  // parses it into `msg`. Failures are reported; false then.
  bool FetchMessage(int number, bool headers_only, cMailMessage& msg);
  // The same in two halves, for a task that parses one message on another
  // thread while the next one arrives: the text goes into one of two
  // buffers (`slot` 0 or 1), which stays untouched until the next retrieval
  // into that slot. Only while temporary files are deleted after use.
  bool CanRetrieveAhead() const;
  // Failures are reported; false then.
  bool RetrieveInto(int slot, int number, bool headers_only);
  // Any thread; throws when the message cannot be parsed.
  void ParseRetrieved(int slot, bool headers_only, cMailMessage& msg) const;
  // The words of the report of a parse that threw.
  static std::string ParseFailureText(const std::exception& e);

 protected:
  // Base part, settings, "Connecting...", login. False when the task could
  // not start; it has then already finished.
  bool RunTask() override;

  TLitePOP3& POP3() { return *pop3_; }
  // When the last command was answered "-ERR": reports the server's words,
  // which say why ("-ERR [IN-USE] Mailbox in use").
  void ReportRefusal();
  bool HasPOP3() const { return pop3_ != nullptr && socket_ != nullptr; }

  std::string user_name_;
  std::string password_;

 private:
  TLitePOP3* pop3_ = nullptr;  // the task's socket
  // Messages up to this size are parsed from memory; larger ones pass
  // through the task's temporary file.
  static constexpr size_t kInMemoryMessageLimit = 16u << 20;
  std::unique_ptr<cMessageSpillBuffer> spill_[2];
  // The temporary files of this task's large messages (one per slot), when
  // they are deleted after parsing: creating a file per message costs more
  // than parsing most of them.
  std::string temp_path_[2];
  cMessageSpillBuffer& Spill(int slot);
};

}  // namespace qm
