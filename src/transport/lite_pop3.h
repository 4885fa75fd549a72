#pragma once
// The POP3 client: login, message count, unique-id list, retrieval of a whole
// message or its header, deletion and quit.
#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <string>

#include "platform/text_lines.h"
#include "transport/lite_socket.h"

namespace qm {

class TLitePOP3 : public TLiteSocket {
 public:
  using cBeforeBodyEvent = std::function<void(TLitePOP3& sender, int msg_size)>;
  using cUIDLFetchProgressEvent =
      std::function<void(TLitePOP3& sender, int curr_index, int total_uidls)>;
  using cBodyFetchProgressEvent =
      std::function<void(TLitePOP3& sender, int64_t curr_pos, int msg_size)>;

  // Written to the traffic log in place of the password.
  static constexpr const char* kPasswordPlaceholder = "********";

  cBeforeBodyEvent OnBeforeBody;
  TNotifyEvent OnLoggedIn;
  TNotifyEvent OnAfterBody;
  cUIDLFetchProgressEvent UIDLFetchProgress;
  cBodyFetchProgressEvent BodyFetchProgress;

  // Bytes asked for by one receive while message contents flow (replies use
  // ReceiveSize). Larger pieces cost fewer system calls; the dialogue and the
  // stored text do not change.
  static constexpr size_t kDefaultDataReceiveSize = 65536;
  size_t DataReceiveSize() const { return data_receive_size_; }
  void SetDataReceiveSize(size_t bytes) { data_receive_size_ = bytes == 0 ? 1 : bytes; }

  // Count of the last successful GetMailboxStats.
  int MessageCount() const { return message_count_; }

  bool CheckWelcome() override { return ReplyCode() == "+OK"; }

  // With TLS asked for, the upgrade ("STLS") follows the greeting.
  bool Connect() override;
  // Plain USER/PASS without TLS, then CAPA; inside TLS, CAPA first and
  // USER/PASS or "AUTH PLAIN", whichever the server's capabilities offer.
  bool Login(const std::string& user, const std::string& password);
  // "CAPA": the capability lines; false when the server has none to give.
  bool ReadCapabilities(StringList& capabilities);
  // Written to the traffic log in place of the AUTH PLAIN argument.
  static constexpr const char* kAuthPlaceholder = "********";
  bool GetMailboxStats();
  // One unique-id per message in the server's order: entry i is message i + 1.
  bool GetUIDLList(StringList& list);
  // The size "LIST n" gives, in bytes; -1 when it failed.
  int64_t ListSize(int number);
  // What a message may grow to before it counts as a runaway: twice the
  // announced size (line ends counted differently) and a margin.
  static constexpr int64_t kSizeMargin = 1 << 20;
  static int64_t SizeLimitFor(int64_t announced);
  // Whether the last command was answered "-ERR" (the dialogue is still in
  // step), and that answer's first line ("-ERR [IN-USE] Mailbox in use").
  bool Refused() const { return refused_; }
  std::string RefusalText();
  // Writes the message text (or only its header) to `stream` as it arrives,
  // with the POP3 byte-stuffing undone and without the final line end.
  // When this retrieval was sent ahead (SendRetrieve), only its answer is
  // read here.
  bool RetrieveMessage(int number, bool headers_only, std::ostream& stream);
  // With a server that takes commands before the answers to earlier ones
  // (PIPELINING among the capabilities read at login): DeleteFromServer
  // then sends without waiting too, and the answers are read in the order
  // the commands went. The server is never idle between two messages.
  bool Pipelining() const { return pipelining_; }
  // Sends the commands of a retrieval now; RetrieveMessage reads its answer
  // later. Only with Pipelining.
  bool SendRetrieve(int number, bool headers_only);
  // Commands sent ahead whose answers are not read yet, and how many of
  // them are retrievals.
  size_t CommandsInFlight() const { return in_flight_.size(); }
  size_t RetrievalsInFlight() const;
  // Reads the answers of every command sent ahead (messages retrieved are
  // dropped), so the next command finds the dialogue in step. False when
  // the connection failed meanwhile (it is then closed).
  bool Settle();
  bool DeleteFromServer(int number);
  bool Quit();

 private:
  // False on "-ERR" too; the task reports it with the server's words.
  bool ReadOKReply();
  // The same for a reply that may already be among the bytes received.
  bool ReadBufferedOKReply();
  // After the "+OK" of RETR or TOP (still in the buffer with
  // `status_pending`): the message data up to its end marker; bytes after
  // the marker stay in the buffer.
  bool ReceiveMessageData(int number, int64_t listed, bool headers_only, std::ostream& stream,
                          bool status_pending);
  // The answers of a retrieval sent ahead.
  bool ReadSentRetrieve(int number, bool headers_only, std::ostream& stream);
  // Closes a connection whose answers can no longer be matched to commands.
  void DropOutOfStep();
  struct InFlight {
    enum Kind { kRetrieve, kTop, kDelete } kind;
    int number;
  };
  std::deque<InFlight> in_flight_;
  bool pipelining_ = false;
  std::string refusal_;
  static constexpr size_t kMaxShownReply = 512;
  bool refused_ = false;
  bool UserPassLogin(const std::string& user, const std::string& password);
  bool AuthPlainLogin(const std::string& user, const std::string& password);
  int message_count_ = 0;
  size_t data_receive_size_ = kDefaultDataReceiveSize;
};

}  // namespace qm
