/*
 * Builds and reads the header lines that tie each saved part's Content-ID to its file.
 * ContentIdLine writes the line the parser stores, and FindContentIdFile scans those lines to turn
 * a "cid:" reference into a saved file path, falling back to matching file names. Both sides go
 * through NormalizeContentId, so bracketed and bare ids compare equal.
 */
#include "message/part_content_ids.h"

#include "platform/file_system.h"
#include "shell/text_utils.h"

namespace qm {

const char kContentIdField[] = "X-Quillmar-Content-ID:";

std::string NormalizeContentId(const std::string& value) {
  std::string v = TrimBlanks(value);
  if (v.size() >= 2 && v.front() == '<') {
    // Only the text between "<" and the first ">" is kept, so "<a@b> x" gives "a@b"; a "<" with no
    // ">" is left in place.
    size_t close = v.find('>');
    if (close != std::string::npos) v = v.substr(1, close - 1);
  }
  return TrimBlanks(v);
}

std::string ContentIdLine(const std::string& content_id, const std::string& saved_path) {
  return std::string(kContentIdField) + " <" + content_id + "> " + ExtractFileName(saved_path);
}

std::string FindContentIdFile(const std::string& cid, const StringList& header_lines, const StringList& files) {
  std::string id = NormalizeContentId(cid);
  if (id.empty()) return "";
  const std::string field = kContentIdField;
  for (const std::string& line : header_lines) {
    if (!StartsWithText(line, field)) continue;
    std::string rest = line.substr(field.size());
    size_t close = rest.find('>');
    // The ">" is kept in the slice so NormalizeContentId strips both brackets; the ids are
    // compared with ASCII case ignored.
    if (close == std::string::npos || !SameTextAscii(NormalizeContentId(rest.substr(0, close + 1)), id)) continue;
    // The file name must match the saved path's name exactly, with case kept.
    std::string name = TrimBlanks(rest.substr(close + 1));
    for (const std::string& file : files)
      if (ExtractFileName(file) == name) return file;
  }
  // With no "@" in the id, before_at is the whole id.
  std::string before_at = id.substr(0, id.find('@'));
  for (const std::string& file : files) {
    std::string name = ExtractFileName(file);
    if (SameTextAscii(name, id) || (!before_at.empty() && SameTextAscii(name, before_at))) return file;
  }
  return "";
}

}  // namespace qm
