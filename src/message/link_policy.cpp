#include "message/link_policy.h"

#include <cctype>

#include "shell/text_utils.h"

namespace qm {

namespace {

// The scheme before the first ":", lower case, or "" when there is none.
std::string SchemeOf(const std::string& link) {
  size_t colon = link.find(':');
  // A leading colon gives no scheme, so ":x" is handled like a name without one.
  if (colon == std::string::npos || colon == 0) return "";
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(link[i]);
    // The first character must be a letter; a drive path such as "C:\x" thus reads as scheme "c"
    // and is asked about.
    bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return "";
  }
  return LowerCaseAscii(link.substr(0, colon));
}

bool IsHostChar(char c) {
  // Bytes from 0x80 up pass, so UTF-8 names count as host characters.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || static_cast<unsigned char>(c) >= 0x80;
}

std::string WithoutWww(const std::string& host) { return host.rfind("www.", 0) == 0 ? host.substr(4) : host; }

// One is the other or lies below it ("mail.example.org" and "example.org").
bool SameSite(const std::string& a, const std::string& b) {
  auto below = [](const std::string& sub, const std::string& parent) {
    // The byte before the suffix must be a dot, so "badexample.org" is not below "example.org".
    return sub.size() > parent.size() && sub.compare(sub.size() - parent.size(), parent.size(), parent) == 0 &&
           sub[sub.size() - parent.size() - 1] == '.';
  };
  return a == b || below(a, b) || below(b, a);
}

// The host a link's text shows, when the text looks like an address or a domain.
std::string TextHost(const std::string& text) {
  std::string t = TrimBlanks(text);
  if (t.empty() || t.find_first_of(" \t\r\n") != std::string::npos) return "";
  if (t.find("://") != std::string::npos) return LinkHost(t);
  size_t end = t.find_first_of("/?#:");
  std::string host = LowerCaseAscii(t.substr(0, end));
  while (!host.empty() && host.back() == '.') host.pop_back();
  size_t dot = host.rfind('.');
  // Needs a dot past the first character and at least two characters after it: "a.b" fails, "a.bc"
  // passes.
  if (dot == std::string::npos || dot == 0 || host.size() - dot < 3) return "";
  for (char c : host) {
    if (!IsHostChar(c)) return "";
  }
  // A top-level domain is letters: "1.5" or "v2.0" are no hosts.
  for (size_t i = dot + 1; i < host.size(); ++i) {
    if (!std::isalpha(static_cast<unsigned char>(host[i])) && static_cast<unsigned char>(host[i]) < 0x80) return "";
  }
  return host;
}

}  // namespace

LinkTarget ClassifyLink(const std::string& link) {
  LinkTarget target;
  target.url = TrimBlanks(link);
  const std::string& url = target.url;
  if (url.empty()) return target;
  std::string scheme = SchemeOf(url);
  if (scheme.empty()) {
    // A path, a switch for a program or a relative name: nothing to open.
    if (url.find_first_of("/.~\\-") == 0 || url.find_first_of(" \t") != std::string::npos) return target;
    target.url = "http://" + url;
    target.action = LinkAction::kOpen;
    return target;
  }
  if (scheme == "http" || scheme == "https") {
    // "http:x" has no "//", so it has no host and is refused.
    target.action = LinkHost(url).empty() ? LinkAction::kRefuse : LinkAction::kOpen;
  } else if (scheme == "mailto") {
    target.action = LinkAction::kCompose;
  } else if (scheme == "file") {
    target.action = LinkAction::kRefuse;
  } else {
    target.action = LinkAction::kAsk;
  }
  return target;
}

std::string LinkHost(const std::string& url) {
  size_t slashes = url.find("//");
  if (slashes == std::string::npos) return "";
  size_t start = slashes + 2;
  size_t end = url.find_first_of("/?#\\", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  // A bracketed IPv6 literal keeps its brackets; a port after "]" is dropped.
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    return LowerCaseAscii(authority.substr(0, close == std::string::npos ? std::string::npos : close + 1));
  }
  size_t colon = authority.find(':');
  std::string host = LowerCaseAscii(authority.substr(0, colon));
  while (!host.empty() && host.back() == '.') host.pop_back();
  return host;
}

bool LinkTextNamesOtherHost(const std::string& text, const std::string& href) {
  std::string shown = TextHost(text);
  if (shown.empty()) return false;
  std::string target = LinkHost(TrimBlanks(href));
  if (target.empty()) return SchemeOf(TrimBlanks(href)) != "mailto";
  return !SameSite(WithoutWww(shown), WithoutWww(target));
}

std::string LinkStatusText(const std::string& text, const std::string& href) {
  if (!LinkTextNamesOtherHost(text, href)) return href;
  std::string target = LinkHost(TrimBlanks(href));
  return "Caution: the text shows " + TextHost(text) + " but the link goes to " +
         (target.empty() ? std::string("another place") : target) + ": " + href;
}

}  // namespace qm
