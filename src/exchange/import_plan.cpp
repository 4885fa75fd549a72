/*
 * Walks a source path on disk and lists what to import as cImportUnit entries, in the order found.
 * PlanImport picks the entry point. Planner::Maildir takes a maildir and its maildir++ subfolders.
 * Planner::Directory recurses through other directories, taking eml and MH folders, mbox files and
 * .sbd folders. Each unit gets a target path built from ".FLD/" levels and a byte count for
 * progress.
 */
#include "exchange/import_plan.h"

#include <stdexcept>

#include "exchange/mbox_reader.h"
#include "exchange/message_files.h"
#include "platform/file_system.h"
#include "shell/text_utils.h"

namespace qm {

namespace {

// Files of a Thunderbird mail directory and of mail programs generally that
// are never mailboxes, whatever they begin with.
bool IsSideFile(const std::string& name) {
  static const char* kExts[] = {".msf", ".dat", ".json", ".sqlite", ".html", ".htm", ".js",  ".log",
                                ".txt", ".ini", ".xml",  ".summary", ".cmeta", ".ev-summary", ".lock", ".eml"};
  // Hidden names count as side files, and so do names ending in a listed extension, compared
  // without regard to ASCII case; the name must be longer than the extension.
  if (name.empty() || name[0] == '.') return true;
  for (const char* ext : kExts) {
    std::string_view e(ext);
    if (name.size() > e.size() && SameTextAscii(std::string_view(name).substr(name.size() - e.size()), e)) return true;
  }
  return false;
}

std::string MailboxNameOfFile(const std::string& name) {
  // "Inbox.mbox" gives "Inbox", and a name that is only the extension is kept whole.
  for (std::string_view ext : {".mbox", ".mbx", ".mbs"})
    if (name.size() > ext.size() && SameTextAscii(std::string_view(name).substr(name.size() - ext.size()), ext))
      return name.substr(0, name.size() - ext.size());
  return name;
}

int64_t TreeBytes(const std::string& dir) {
  int64_t total = 0;
  for (const DirEntry& e : ListDirectory(dir)) {
    if (e.is_directory) total += TreeBytes(dir + e.name + "/");
    else total += std::max<int64_t>(0, FileSizeOf(dir + e.name));
  }
  return total;
}

class Planner {
 public:
  std::vector<cImportUnit> units;

  void Maildir(const std::string& dir, const std::string& target, const std::string& name) {
    // The maildir++ folders inside: ".A" and ".A.B" (B inside folder A).
    std::vector<std::string> subs;
    for (const DirEntry& e : ListDirectory(dir))
      if (e.is_directory && e.name.size() > 1 && e.name[0] == '.' && e.name != ".." && IsMaildir(dir + e.name))
        subs.push_back(e.name);
    bool own = !ListMessageFiles(dir, TMessageFileStore::Maildir).empty();
    // A top with no messages and no subfolders still becomes a mailbox, so this method adds at
    // least one unit.
    if (own || subs.empty()) Add(TSourceKind::Maildir, dir, target, name, TreeBytes(dir + "cur/") + TreeBytes(dir + "new/"));
    for (const std::string& sub : subs) {
      std::vector<std::string> parts;
      size_t at = 1;
      // For ".A.B" this loop yields "A" and "B": at starts past the leading dot, and each pass
      // takes the text up to the next dot or the end.
      while (at <= sub.size()) {
        size_t dot = sub.find('.', at);
        if (dot == std::string::npos) dot = sub.size();
        parts.push_back(sub.substr(at, dot - at));
        at = dot + 1;
      }
      // A maildir++ top without messages of its own is only a container.
      std::string t = own ? target + ImportedName(name) + ".FLD/" : target;
      // Every part but the last becomes a folder level, so ".A.B" below a top named Box that has
      // messages lands as mailbox B in Box.FLD/A.FLD/.
      for (size_t i = 0; i + 1 < parts.size(); ++i) t += ImportedName(parts[i]) + ".FLD/";
      const std::string d = dir + sub + "/";
      Add(TSourceKind::Maildir, d, t, parts.back(), TreeBytes(d + "cur/") + TreeBytes(d + "new/"));
    }
  }

  // A directory of messages of its own (eml, MH) becomes the mailbox `name`
  // in `target` and what else it holds goes into the folder of that name.
  // Otherwise its contents go into that folder too, or, with `spread`
  // (the source itself, a Thunderbird ".sbd"), straight into `target`.
  void Directory(const std::string& dir, const std::string& target, const std::string& name, int depth,
                 bool spread) {
    if (depth > 64) return;
    const std::vector<DirEntry> entries = ListDirectory(dir);
    bool own = false;
    // eml files take precedence over an MH layout when both tests match.
    if (HasEmlFiles(dir)) {
      Add(TSourceKind::Eml, dir, target, name, FilesBytes(dir, entries));
      own = true;
    } else if (IsMHFolder(dir)) {
      Add(TSourceKind::MH, dir, target, name, FilesBytes(dir, entries));
      own = true;
    }
    // For example, a subdirectory Work with no messages of its own puts its contents in target +
    // "Work.FLD/", while the source directory itself spreads them straight into target.
    const std::string inner = own || !spread ? target + ImportedName(name) + ".FLD/" : target;
    for (const DirEntry& e : entries) {
      const std::string path = dir + e.name;
      if (e.is_directory) {
        if (e.name.size() > 4 && e.name.compare(e.name.size() - 4, 4, ".sbd") == 0) {
          const std::string base = e.name.substr(0, e.name.size() - 4);
          // An "X.sbd" holds the subfolders of mailbox X, so its contents go straight into the
          // X.FLD folder beside where X is placed.
          Directory(path + "/", inner + ImportedName(MailboxNameOfFile(base)) + ".FLD/", base, depth + 1, true);
        } else if (IsMaildir(path)) {
          Maildir(path + "/", inner, e.name);
        } else if (!e.name.empty() && e.name[0] != '.') {
          Directory(path + "/", inner, e.name, depth + 1, false);
        }
      } else if (!own && !IsSideFile(e.name) && cMboxReader::LooksLikeMbox(path)) {
        Add(TSourceKind::Mbox, path, inner, MailboxNameOfFile(e.name), FileSizeOf(path));
      }
    }
  }

 private:
  static int64_t FilesBytes(const std::string& dir, const std::vector<DirEntry>& entries) {
    int64_t total = 0;
    for (const DirEntry& e : entries)
      if (!e.is_directory) total += std::max<int64_t>(0, FileSizeOf(dir + e.name));
    return total;
  }
  void Add(TSourceKind kind, const std::string& source, const std::string& target, const std::string& name,
           int64_t bytes) {
    units.push_back(cImportUnit{kind, source, target, ImportedName(name), bytes});
  }
};

}  // namespace

std::string ImportedName(const std::string& name) {
  std::string r;
  for (char c : name) r += (c == '/' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
  // "a/b" gives "a_b", and an empty name, "." or ".." gives "Imported".
  if (r.empty() || r == "." || r == "..") return "Imported";
  for (std::string_view ext : {".FLD", ".zqf"})
    if (r.size() >= ext.size() && r.compare(r.size() - ext.size(), ext.size(), ext) == 0) r += '_';
  return r;
}

std::vector<cImportUnit> PlanImport(const std::string& source, const std::string& target_dir) {
  Planner p;
  const std::string target = IncludeTrailingSlash(target_dir);
  if (DirectoryExists(source)) {
    const std::string dir = IncludeTrailingSlash(source);
    const std::string name = ExtractFileName(ExcludeTrailingSlash(source));
    if (IsMaildir(dir)) p.Maildir(dir, target, name);
    else p.Directory(dir, target, name, 0, true);
  } else if (FileExists(source)) {
    const std::string name = ExtractFileName(source);
    if (!cMboxReader::LooksLikeMbox(source)) throw std::runtime_error("The file " + source + " is not an mbox file");
    p.units.push_back(cImportUnit{TSourceKind::Mbox, source, target, ImportedName(MailboxNameOfFile(name)),
                                  FileSizeOf(source)});
    // Thunderbird keeps a mailbox's subfolders beside it in "<name>.sbd".
    if (DirectoryExists(source + ".sbd"))
      p.Directory(source + ".sbd/", target + ImportedName(MailboxNameOfFile(name)) + ".FLD/", name, 1, true);
  } else {
    throw std::runtime_error("The source " + source + " does not exist");
  }
  // A source with nothing importable is an error rather than an empty plan.
  if (p.units.empty()) throw std::runtime_error("No mail was found in " + source);
  return p.units;
}

}  // namespace qm
