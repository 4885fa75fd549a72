#pragma once
// Safe, unique file names for attachments and temporary files.
#include <string>

namespace qm {

// Drops directory parts (after the last "/" or "\"), ".." sequences,
// control characters and invisible format characters (bidirectional
// controls, zero-width characters), trims blanks, and shortens names too long for the
// file system (keeping the extension). A name of dots only becomes "".
std::string SanitizeAttachmentName(const std::string& name);

// Creates a new empty file in AttachmentsDir for the (sanitized) name and
// returns its path: the name itself, else "stem (n).ext" for n = 1, 2, ...
// An empty name becomes "No name". The file is created exclusively, so two
// callers never get the same path. Throws qm::FileError.
std::string MakeUniqueAttachmentPath(const std::string& name);

// Creates a new empty file `directory` + prefix + six random characters +
// suffix exclusively (mkstemp) and returns its path. Throws qm::FileError.
std::string CreateTempFileIn(const std::string& directory, const std::string& prefix, const std::string& suffix);

// A new empty file TempDir + "Temp" + six random characters + ".tmp": unique
// and not guessable, so no message can name it. Throws qm::FileError.
std::string MakeTempFileName();

}  // namespace qm
