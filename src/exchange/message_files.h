#pragma once
// Mail stores that keep one file per message: maildir (cur/ and new/ with
// the state in the file name), MH (numbered files, state in .mh_sequences)
// and directories of .eml files.
#include <string>
#include <vector>

namespace qm {

enum class TMessageFileStore { Maildir, MH, Eml };

struct cMessageFile {
  std::string path;
  bool read = false;
  bool answered = false;
  bool state_known = false;  // from the store; otherwise the headers decide
};

// True when the directory has cur/ and new/.
bool IsMaildir(const std::string& dir);
// True when the directory has .mh_sequences or a file with a numeric name
// that is not an mbox.
bool IsMHFolder(const std::string& dir);
// True when the directory holds a file ending in ".eml".
bool HasEmlFiles(const std::string& dir);

// The message files of one mailbox in the store's order (maildir: cur then
// new, by name; MH: by number; eml: by name). `dir` ends in "/".
std::vector<cMessageFile> ListMessageFiles(const std::string& dir, TMessageFileStore store);

// Read and replied from a maildir file name's info ("...:2,RS").
void MaildirFlags(const std::string& name, bool& read, bool& answered);

}  // namespace qm
