#pragma once
// What a click on a link in received mail may do. Any sender can put any
// address behind any text, so only web addresses open at once; other schemes
// can start programs and are asked about, local files never open.
#include <string>

namespace qm {

enum class LinkAction {
  kOpen,     // a web address: handed to the browser
  kCompose,  // mailto: a new message
  kAsk,      // another scheme: only when the user agrees
  kRefuse,   // a local file, a path or nothing: never opened
};

struct LinkTarget {
  LinkAction action = LinkAction::kRefuse;
  std::string url;  // what is handed on: trimmed, "http://" before a bare host
};

LinkTarget ClassifyLink(const std::string& link);

// The host of an address with "//", lower case, without user and port; ""
// when it has none.
std::string LinkHost(const std::string& url);

// Whether the visible text of a link names a host (an address or a domain)
// other than the one the link goes to.
bool LinkTextNamesOtherHost(const std::string& text, const std::string& href);

// What the status bar shows while the mouse is over a link.
std::string LinkStatusText(const std::string& text, const std::string& href);

}  // namespace qm
