/*
 * Exports a single mailbox file or a whole folder tree as mboxrd, maildir or eml files. Run
 * decides between the two, and ExportTree recurses through the mail tree's folder directories.
 * MailboxDest maps each mailbox's place to a path in the chosen format. ExportMailbox opens the
 * mailbox, rebuilds each message with BuildExportLines and hands it to the matching writer.
 * Counters accumulate across the run, and OnProgress can stop it between messages.
 */
#include "exchange/mail_exporter.h"

#include <cerrno>
#include <exception>
#include <memory>

#include "exchange/export_message.h"
#include "exchange/mail_writers.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "shell/report_error.h"
#include "store/folder_tree_scan.h"
#include "store/message_store.h"
#include "store/ref_list.h"
#include "store/store_lock.h"
#include "store/tqdb.h"

namespace qm {

namespace {

bool HasExt(const std::string& name, const std::string& ext) {
  // The name must be longer than the extension, so a bare extension does not match.
  return name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
}

std::string Stem(const std::string& name, const std::string& ext) { return name.substr(0, name.size() - ext.size()); }

// Holds one mailbox open for the export.
class OpenMailbox {
 public:
  explicit OpenMailbox(const std::string& path) { GetQDBForFile(path, db_); }
  // The mailbox is released when the export of it ends, on every return path.
  ~OpenMailbox() {
    if (db_) ReleaseQDB(db_);
  }
  TQDB* db() const { return db_; }
  int Count() const {
    StoreLock lock;
    return db_->Count();
  }

 private:
  TQDB* db_ = nullptr;
};

}  // namespace

bool ParseExportFormat(const std::string& name, TExportFormat& format) {
  // "mbox" is accepted as another name for mboxrd, and on an unknown name format is left
  // unchanged.
  if (name == "mboxrd" || name == "mbox") format = TExportFormat::Mboxrd;
  else if (name == "maildir") format = TExportFormat::Maildir;
  else if (name == "eml") format = TExportFormat::Eml;
  else return false;
  return true;
}

std::string ExportSummary(const cExportProgress& p) {
  std::string s = "Exported " + std::to_string(p.messages) + " message(s) from " + std::to_string(p.mailboxes) +
                  " mailbox(es)";
  if (p.failed) s += ", " + std::to_string(p.failed) + " could not be written";
  return s;
}

void cMailExporter::Report(const std::string& line) {
  if (OnReport) OnReport(line);
}

bool cMailExporter::Run(const std::string& source, const std::string& dest) {
  progress_ = cExportProgress{};
  stopped_ = false;
  try {
    if (FileExists(source)) return ExportMailbox(source, dest);
    if (!DirectoryExists(source)) {
      Report("There is no mailbox or folder " + source);
      return false;
    }
    // Constructing a maildir writer at dest and dropping it at once sets up the maildir++ top that
    // the subfolders are written into.
    if (format_ == TExportFormat::Maildir) cMaildirWriter root(dest);  // the maildir++ top
    else if (!ForceDirectories(dest)) throw FileError::FromErrno("Cannot create directory", dest, errno);
    // A stopped run returns false, even when every message written so far succeeded.
    return ExportTree(IncludeTrailingSlash(source), IncludeTrailingSlash(dest), "") && !stopped_;
  } catch (const std::exception& e) {
    Report(e.what());
    return false;
  }
}

// Where the mailbox at `rel` (names joined by "/") goes below a tree's `dest`.
std::string cMailExporter::MailboxDest(const std::string& dest, const std::string& rel) const {
  // For rel "A/B", mboxrd gives dest + "A.sbd/B", eml gives dest + "A/B/" and maildir gives dest +
  // ".A.B/"; a maildir part "x.y" becomes "x_y".
  std::string out = dest;
  size_t at = 0;
  std::string maildir_name;
  for (;;) {
    size_t slash = rel.find('/', at);
    std::string part = rel.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    const bool last = slash == std::string::npos;
    switch (format_) {
      case TExportFormat::Mboxrd:
        out += last ? part : part + ".sbd/";
        break;
      case TExportFormat::Eml:
        out += part + "/";  // a folder and a mailbox of one name share the directory
        break;
      case TExportFormat::Maildir:
        // maildir++: ".A.B" is mailbox B in folder A; a dot inside a name
        // would read as a level.
        for (char& c : part)
          if (c == '.') c = '_';
        maildir_name += "." + part;
        if (last) out += maildir_name + "/";
        break;
    }
    if (last) break;
    at = slash + 1;
  }
  return out;
}

bool cMailExporter::ExportTree(const std::string& dir, const std::string& dest, const std::string& rel) {
  bool ok = true;
  // At the top of the mail directory every subdirectory is entered, while below it only folder
  // directories are.
  const bool root = dir == MailDir;
  for (const DirEntry& e : ListDirectory(dir)) {
    if (stopped_) break;
    if (!e.is_directory && HasExt(e.name, kMailboxExt)) {
      const std::string name = Stem(e.name, kMailboxExt);
      const std::string r = rel.empty() ? name : rel + "/" + name;
      const std::string target = MailboxDest(dest, r);
      // An mbox file needs its parent .sbd directories to exist first, while the other formats get
      // a directory path for their writer.
      if (format_ == TExportFormat::Mboxrd && !ForceDirectories(ExtractFilePath(target))) {
        Report("Cannot create the directory " + ExtractFilePath(target));
        ok = false;
        continue;
      }
      // A failed mailbox marks the run as failed, but the rest of the tree is still exported.
      if (!ExportMailbox(dir + e.name, target)) ok = false;
    } else if (e.is_directory && (HasExt(e.name, kFolderExt) || root)) {
      // Accounts (below the mail directory's top) are exported as folders.
      const std::string name = HasExt(e.name, kFolderExt) ? Stem(e.name, kFolderExt) : e.name;
      if (!ExportTree(dir + e.name + "/", dest, rel.empty() ? name : rel + "/" + name)) ok = false;
    }
  }
  return ok;
}

bool cMailExporter::ExportMailbox(const std::string& mailbox, const std::string& dest) {
  OpenMailbox box(mailbox);
  if (!box.db()) return false;
  progress_.mailbox = mailbox;
  const int count = box.Count();
  // total grows as each mailbox is opened, so a tree's progress maximum rises during the run.
  progress_.total += count;
  std::unique_ptr<cMboxrdWriter> mbox;
  std::unique_ptr<cMaildirWriter> maildir;
  std::unique_ptr<cEmlWriter> eml;
  try {
    switch (format_) {
      case TExportFormat::Mboxrd: mbox = std::make_unique<cMboxrdWriter>(dest); break;
      case TExportFormat::Maildir: maildir = std::make_unique<cMaildirWriter>(dest); break;
      case TExportFormat::Eml: eml = std::make_unique<cEmlWriter>(dest); break;
    }
  } catch (const std::exception& e) {
    // A writer that cannot be set up ends this mailbox with none of its messages counted, and it
    // is not added to mailboxes.
    Report(e.what());
    return false;
  }
  bool ok = true;
  for (int i = 0; i < count && !stopped_; ++i) {
    cMailMessage msg;
    if (!GetMessage(*box.db(), msg, true, "", i)) {
      ++progress_.failed;
      ok = false;
      continue;
    }
    try {
      // Status lines are left out for maildir, which gets the read and replied state from the
      // flags passed to its writer.
      const StringList lines = BuildExportLines(msg, format_ != TExportFormat::Maildir);
      if (mbox) mbox->Add(lines, MboxFromLine(msg.FromAddress, msg.Date));
      else if (maildir) maildir->Add(lines, msg.Read, msg.Answered);
      else eml->Add(lines);
      ++progress_.messages;
    } catch (const std::exception& e) {
      Report(mailbox + ": message \"" + msg.Subject + "\": " + e.what());
      ++progress_.failed;
      ok = false;
    }
    FreeMessage(msg);
    // The callback runs after every message, failed ones included, and a false result stops this
    // loop and the tree walk.
    if (OnProgress && !OnProgress(progress_)) stopped_ = true;
  }
  // A stopped mboxrd export is not committed, and a commit error returns before the mailbox is
  // counted.
  if (mbox && !stopped_) {
    try {
      mbox->Commit();
    } catch (const std::exception& e) {
      Report(e.what());
      return false;
    }
  }
  ++progress_.mailboxes;
  return ok && !stopped_;
}

}  // namespace qm
