#pragma once
// The mailbox an import writes into, and its numbered siblings: a mailbox
// holds at most 25,000 messages, so "Inbox" continues in "Inbox 2", then
// "Inbox 3". It also knows every message already stored in the chain, so a
// second run of the same import adds nothing twice.
#include <cstdint>
#include <set>
#include <string>

#include "store/mail_message.h"

namespace qm {

class TQDB;

// What makes two messages the same: Message-ID, date and size; without a
// Message-ID also the subject and the sender.
std::string MessageIdentity(const cMailMessage& msg);

class cImportMailboxChain {
 public:
  // `dir` ends in "/"; `name` is the first mailbox's name. Nothing is opened yet.
  cImportMailboxChain(const std::string& dir, const std::string& name, int capacity);
  ~cImportMailboxChain();
  cImportMailboxChain(const cImportMailboxChain&) = delete;
  cImportMailboxChain& operator=(const cImportMailboxChain&) = delete;

  // Opens the existing mailboxes of the chain and reads what they hold;
  // false (reported by the store) when one cannot be opened.
  bool Open();
  bool Contains(const std::string& identity) const { return known_.count(identity) > 0; }
  // Stores the message in the first mailbox with room, creating the next
  // sibling when the last one is full. False when it could not be stored.
  bool Add(const cMailMessage& msg, const std::string& identity);
  // Writes every mailbox file of the chain now.
  void Flush();
  // Writes and closes.
  void Close();

  const std::string& CurrentPath() const { return path_; }
  int MailboxCount() const { return index_; }

 private:
  std::string PathOf(int index) const;
  bool OpenIndex(int index, bool create);
  void Release();

  std::string dir_, name_;
  int capacity_;
  int index_ = 0;  // 1-based number of the mailbox open, 0 when none
  std::string path_;
  TQDB* db_ = nullptr;
  int count_ = 0;
  bool dirty_ = false;
  std::set<std::string> known_;
};

}  // namespace qm
