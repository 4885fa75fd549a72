#pragma once
// The remote (http and https) resources of HTML made for the display:
// images, background attributes and CSS url()s. The display never fetches
// them itself; what has been fetched for it is pointed at by an address of
// the display's own, and a remote image not fetched becomes a small
// placeholder that carries its alt text instead of a box at its declared size.
//
// The HTML must be the display pass's output (html_sanitize): tags with
// double-quoted, escaped attribute values, no comments, no "<" in style
// sheets.
#include <functional>
#include <string>
#include <string_view>

#include "platform/text_lines.h"

namespace qm {

// "x-quill-remote:<index in urls>" names fetched data.
extern const char* const kFetchedScheme;
// "x-quill-blocked:<index in blocked_alts>" names a placeholder.
extern const char* const kBlockedScheme;

struct RemoteRewrite {
  std::string html;
  StringList urls;          // every remote reference, in order of first use, each once
  StringList blocked_alts;  // the alt text of each placeholder
};

// True for a value naming an http or https resource.
bool IsRemoteReference(std::string_view value);

// `fetched` says which remote references have data to show. Remote images
// without data become placeholders (an image without alt text declared at 2
// pixels or less, a tracking pixel, is left out); other remote references
// without data are left for the display to refuse.
RemoteRewrite RewriteRemoteReferences(std::string_view html, const std::function<bool(const std::string& url)>& fetched);

}  // namespace qm
