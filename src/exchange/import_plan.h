#pragma once
// What an import will do: the mailboxes found in a source (an mbox file, a
// maildir with its maildir++ folders, MH folders, directories of .eml files,
// a Thunderbird or SeaMonkey mail directory with its .sbd folders) and the
// mailbox each one goes into below a target directory of the mail tree.
#include <cstdint>
#include <string>
#include <vector>

namespace qm {

enum class TSourceKind { Mbox, Maildir, MH, Eml };

struct cImportUnit {
  TSourceKind kind = TSourceKind::Mbox;
  std::string source;      // the mbox file, or the mailbox's directory ending in "/"
  std::string target_dir;  // directory in the mail tree ending in "/" (folders made on demand)
  std::string mailbox;     // mailbox name there, without ".zqf"
  int64_t bytes = 0;       // size of the source, for progress
};

// The units of a source path, in the order they will be imported. Throws
// std::runtime_error when the path does not exist or holds no mail.
std::vector<cImportUnit> PlanImport(const std::string& source, const std::string& target_dir);

// A name usable for a mailbox or folder: "/" and control characters become
// "_", a ".FLD" or ".zqf" ending gets "_" after it, empty gives "Imported".
std::string ImportedName(const std::string& name);

}  // namespace qm
