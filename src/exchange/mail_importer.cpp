#include "exchange/mail_importer.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

#include "exchange/import_mailbox_chain.h"
#include "exchange/message_files.h"
#include "message/parse_message.h"
#include "platform/file_system.h"
#include "shell/report_error.h"
#include "shell/text_utils.h"

namespace qm {

namespace {

using Clock = std::chrono::steady_clock;

// Why a text is no mail message, or "" when it is one: it must begin with a
// header field ("Name: value").
std::string WhyMalformed(const std::string& text) {
  size_t start = 0;
  while (start < text.size() && (text[start] == '\r' || text[start] == '\n')) ++start;
  if (start >= text.size()) return "the message is empty";
  size_t end = text.find('\n', start);
  std::string_view first(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
  size_t colon = first.find(':');
  if (colon == std::string_view::npos || colon == 0) return "it does not begin with a header line";
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(first[i]);
    if (c <= 0x20 || c >= 0x7F) return "it does not begin with a header line";
  }
  if (text.size() > 0x7FFFFFFF) return "it is larger than 2 GB";
  return "";
}

TDateTime FileTimeOf(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return UnixToDateTime(st.st_mtime);
}

// The parse saved the attachments of a message that is not stored: they
// were made for it alone.
void DropAttachmentFiles(const cMailMessage& msg) {
  if (!msg.Attachments) return;
  for (const std::string& path : *msg.Attachments) RemoveFile(path);
}

}  // namespace

// One unit: its mailbox chain and where its messages come from.
class cMailImporter::UnitRun {
 public:
  UnitRun(cMailImporter& owner, const cImportUnit& unit)
      : owner_(owner), unit_(unit), chain_(unit.target_dir, unit.mailbox, owner.options_.capacity) {}

  bool Run() {
    if (!chain_.Open()) return false;
    owner_.progress_.mailbox = chain_.CurrentPath();
    const int64_t base = owner_.progress_.bytes_done;
    last_flush_ = Clock::now();
    bool ok = true;
    try {
      if (unit_.kind == TSourceKind::Mbox) {
        cMboxReader reader(unit_.source, owner_.options_.variant);
        cSourceMessage msg;
        while (ok && reader.Next(msg)) {
          owner_.progress_.bytes_done = base + reader.Position();
          ok = Take(msg);
        }
      } else {
        const TMessageFileStore store = unit_.kind == TSourceKind::Maildir ? TMessageFileStore::Maildir
                                        : unit_.kind == TSourceKind::MH    ? TMessageFileStore::MH
                                                                           : TMessageFileStore::Eml;
        for (const cMessageFile& f : ListMessageFiles(unit_.source, store)) {
          if (!ok) break;
          cSourceMessage msg;
          msg.origin = f.path;
          std::optional<std::string> text = TryReadFileBytes(f.path);
          if (!text) {
            owner_.Report(f.path + ": cannot be read; skipped");
            ++owner_.progress_.skipped;
            continue;
          }
          msg.text = std::move(*text);
          msg.received = FileTimeOf(f.path);
          owner_.progress_.bytes_done += static_cast<int64_t>(msg.text.size());
          ReadStateFromHeaders(msg.text, msg);
          if (f.state_known) {
            msg.read = f.read;
            msg.answered = f.answered || msg.answered;
          }
          ok = Take(msg);
        }
      }
    } catch (const std::exception& e) {
      owner_.Report(unit_.source + ": " + e.what());
      ok = false;
    }
    owner_.progress_.bytes_done = base + unit_.bytes;
    owner_.progress_.mailboxes += chain_.MailboxCount();
    chain_.Close();
    return ok;
  }

 private:
  // False ends the unit (stopped, or a mailbox that cannot be written).
  bool Take(cSourceMessage& src) {
    cImportProgress& p = owner_.progress_;
    if (src.deleted) {
      ++p.skipped;
    } else if (std::string why = WhyMalformed(src.text); !why.empty()) {
      owner_.Report(src.origin + ": not a mail message (" + why + "); skipped");
      ++p.skipped;
    } else if (!Store(src)) {
      return false;
    }
    // A flush writes the whole mailbox file: the larger it grows, the
    // rarer the flushes, so they never take more than a fifth of the time.
    const double wait = std::max(owner_.options_.flush_seconds, 4 * flush_cost_);
    if (Clock::now() - last_flush_ > std::chrono::duration<double>(wait)) {
      const Clock::time_point start = Clock::now();
      chain_.Flush();
      last_flush_ = Clock::now();
      flush_cost_ = std::chrono::duration<double>(last_flush_ - start).count();
    }
    p.mailbox = chain_.CurrentPath();
    if (owner_.OnProgress && !owner_.OnProgress(p)) {
      owner_.stopped_ = true;
      return false;
    }
    return true;
  }

  bool Store(cSourceMessage& src) {
    cImportProgress& p = owner_.progress_;
    cMailMessage msg;
    InitMessage(msg);
    bool ok = true;
    try {
      ParseMessageText(src.text, msg);
      msg.MessageID = TrimBlanks(GetHeaderValue(*msg.Headers, "Message-ID:", AtLineStart));
      // Without a Date header the parser gives the time of parsing; the
      // store's own date says more and stays the same on a second run.
      if (TrimBlanks(GetHeaderValue(*msg.Headers, "Date:", AtLineStart)).empty()) msg.Date = src.received;
      msg.Read = src.read;
      msg.Answered = src.answered;
      msg.Account = owner_.options_.account;
      const std::string identity = MessageIdentity(msg);
      if (chain_.Contains(identity)) {
        ++p.duplicates;
        DropAttachmentFiles(msg);
      } else if (chain_.Add(msg, identity)) {
        ++p.imported;
      } else {
        owner_.Report(src.origin + ": could not be stored in " + chain_.CurrentPath());
        DropAttachmentFiles(msg);
        ok = false;
      }
    } catch (const std::exception& e) {
      owner_.Report(src.origin + ": " + e.what() + "; skipped");
      DropAttachmentFiles(msg);
      ++p.skipped;
    }
    FreeMessage(msg);
    src.text.clear();
    return ok;
  }

  cMailImporter& owner_;
  const cImportUnit& unit_;
  cImportMailboxChain chain_;
  Clock::time_point last_flush_;
  double flush_cost_ = 0;  // seconds the last flush took
};

void cMailImporter::Report(const std::string& line) {
  if (OnReport) OnReport(line);
}

bool cMailImporter::Run(const std::vector<cImportUnit>& units) {
  progress_ = cImportProgress{};
  stopped_ = false;
  for (const cImportUnit& u : units) progress_.bytes_total += u.bytes;
  bool ok = true;
  for (const cImportUnit& u : units) {
    if (stopped_) break;
    UnitRun run(*this, u);
    if (!run.Run()) ok = false;
  }
  return ok && !stopped_;
}

}  // namespace qm
