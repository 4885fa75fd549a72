#pragma once
// The Content-ID of each saved part, kept in the record's header lines, so
// that "cid:" references in an HTML body find their files even when a name
// was numbered ("image001 (1).png") or the id is no file name at all
// ("ii_k2x9", "part1.XYZ@host").
#include <string>

#include "platform/text_lines.h"

namespace qm {

// The header line the parser adds for a saved part: the field name, the id
// in angle brackets and the saved file's name.
extern const char kContentIdField[];
std::string ContentIdLine(const std::string& content_id, const std::string& saved_path);

// The id of a Content-ID value: "<a@b>" and "a@b" give "a@b".
std::string NormalizeContentId(const std::string& value);

// The attachment file a "cid:" reference names, or "" when none does: the
// file saved for that Content-ID; else, for mail from before ids were kept,
// the file whose name is the whole id or its part before "@" (ASCII case
// ignored).
std::string FindContentIdFile(const std::string& cid, const StringList& header_lines, const StringList& files);

}  // namespace qm
