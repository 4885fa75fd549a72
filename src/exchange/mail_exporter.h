#pragma once
// Takes a mailbox, a folder or an account (or the whole mail tree) out to
// files other clients read: one mboxrd file per mailbox (folders as
// Thunderbird's ".sbd" directories), a maildir++ tree with the read and
// replied state in the file names, or directories of .eml files.
#include <functional>
#include <string>

namespace qm {

enum class TExportFormat { Mboxrd, Maildir, Eml };

// "mboxrd" (also "mbox"), "maildir" or "eml"; false for other names.
bool ParseExportFormat(const std::string& name, TExportFormat& format);

struct cExportProgress {
  int messages = 0;   // written so far
  int total = 0;      // in the mailboxes being exported
  int mailboxes = 0;  // finished
  int failed = 0;     // messages that could not be written
  std::string mailbox;
};

// "Exported 12 message(s) from 3 mailbox(es)", with the failures when any.
std::string ExportSummary(const cExportProgress& p);

class cMailExporter {
 public:
  explicit cMailExporter(TExportFormat format) : format_(format) {}

  std::function<void(const std::string&)> OnReport;
  // After every message; false stops the export.
  std::function<bool(const cExportProgress&)> OnProgress;

  // `source` is a mailbox file or a directory of the mail tree (ending in
  // "/"). A single mailbox goes to `dest` itself (the mbox file, the
  // maildir, the directory of .eml files); a folder or an account becomes a
  // tree below `dest`. False when something could not be written (reported).
  bool Run(const std::string& source, const std::string& dest);

  const cExportProgress& Progress() const { return progress_; }

 private:
  bool ExportMailbox(const std::string& mailbox, const std::string& dest);
  bool ExportTree(const std::string& dir, const std::string& dest, const std::string& rel);
  std::string MailboxDest(const std::string& dest, const std::string& rel) const;
  void Report(const std::string& line);

  TExportFormat format_;
  cExportProgress progress_;
  bool stopped_ = false;
};

}  // namespace qm
