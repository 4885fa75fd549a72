#pragma once
// Attachment files that can run something when the desktop opens them: a
// sender can name a program "Invoice.pdf" in all but its real extension,
// type or permissions, so such files are asked about before they open.
#include <string>

namespace qm {

struct RunnableFile {
  bool runnable = false;
  std::string kind;       // "desktop entry", "script", ... for the question
  std::string mime_type;  // as far as it is known
};

// Looks at the name, the first bytes and the permissions of the file.
RunnableFile ClassifyRunnableFile(const std::string& path);

// A file name with invisible format characters (direction overrides and the
// like) written out as "<U+202E>", so that it shows what it really is.
std::string VisibleFileName(const std::string& name);

}  // namespace qm
