/*
 * Rewrites display HTML in one pass so that remote resources point at fetched data or a
 * placeholder instead of the network. Run copies text between tags unchanged and hands each tag to
 * Tag. Tag parses the name and attributes, lets Image, Reference and Css change values, and writes
 * the tag back in a normalised form; a style element's content goes through Css too. Each remote
 * address is numbered on first sight in urls, fetched or not, and placeholders are numbered in
 * blocked_alts. Any of the display's own scheme names found in the input become invalid.
 */
#include "ui/widgets/remote_references.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <vector>

#include "shell/text_utils.h"

namespace qm {

const char* const kFetchedScheme = "x-quill-remote";
const char* const kBlockedScheme = "x-quill-blocked";

bool IsRemoteReference(std::string_view value) {
  std::string v = TrimBlanks(value);
  return StartsWithText(v, "http:") || StartsWithText(v, "https:");
}

namespace {

struct Attribute {
  std::string name;
  std::string value;  // unescaped
  bool has_value = false;
};

// &amp; is undone last so that "&amp;lt;" becomes the text "&lt;" and not "<".
std::string Unescape(std::string_view v) {
  std::string s(v);
  s = ReplaceAll(std::move(s), "&quot;", "\"");
  s = ReplaceAll(std::move(s), "&lt;", "<");
  s = ReplaceAll(std::move(s), "&gt;", ">");
  return ReplaceAll(std::move(s), "&amp;", "&");
}

std::string Escape(std::string_view v) {
  std::string out;
  for (char c : v) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A message may itself name the display's own addresses; they must not
// reach another of its resources.
bool IsOwnAddress(std::string_view value) {
  std::string v = TrimBlanks(value);
  return StartsWithText(v, std::string(kFetchedScheme) + ":") || StartsWithText(v, std::string(kBlockedScheme) + ":");
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

class Rewriter {
 public:
  explicit Rewriter(const std::function<bool(const std::string&)>& fetched) : fetched_(fetched) {}

  RemoteRewrite Run(std::string_view html) {
    size_t pos = 0;
    while (pos < html.size()) {
      size_t lt = html.find('<', pos);
      if (lt == std::string_view::npos) {
        result_.html.append(html.substr(pos));
        break;
      }
      result_.html.append(html.substr(pos, lt - pos));
      pos = Tag(html, lt);
    }
    // The result is moved out, so a Rewriter serves one Run only.
    return std::move(result_);
  }

 private:
  // Writes the tag starting at `lt` (and a style sheet's text after it);
  // returns where the text goes on.
  size_t Tag(std::string_view html, size_t lt) {
    size_t p = lt + 1;
    // A closing tag, a declaration or a stray "<" is copied as it stands through the next ">", or
    // to the end when none follows.
    if (p >= html.size() || !std::isalpha(static_cast<unsigned char>(html[p]))) {
      size_t gt = html.find('>', lt);
      size_t end = gt == std::string_view::npos ? html.size() : gt + 1;
      result_.html.append(html.substr(lt, end - lt));
      return end;
    }
    size_t name_end = p;
    while (name_end < html.size() && std::isalnum(static_cast<unsigned char>(html[name_end]))) ++name_end;
    const std::string name = LowerCaseAscii(html.substr(p, name_end - p));
    std::vector<Attribute> attributes;
    p = name_end;
    while (p < html.size()) {
      while (p < html.size() && IsBlank(html[p])) ++p;
      // A "/" ends the attributes, so a self-closing tag is written back without its slash.
      if (p >= html.size() || html[p] == '>' || html[p] == '/') break;
      Attribute a;
      size_t n = p;
      while (p < html.size() && !IsBlank(html[p]) && html[p] != '=' && html[p] != '>') ++p;
      a.name = LowerCaseAscii(html.substr(n, p - n));
      if (p < html.size() && html[p] == '=') {
        ++p;
        a.has_value = true;
        if (p < html.size() && html[p] == '"') {
          // An unclosed quote takes the value to the end of the text.
          size_t close = html.find('"', p + 1);
          if (close == std::string_view::npos) close = html.size();
          a.value = Unescape(html.substr(p + 1, close - p - 1));
          p = std::min(close + 1, html.size());
        } else {
          size_t v = p;
          while (p < html.size() && !IsBlank(html[p]) && html[p] != '>') ++p;
          a.value = Unescape(html.substr(v, p - v));
        }
      }
      attributes.push_back(std::move(a));
    }
    size_t gt = html.find('>', p);
    size_t end = gt == std::string_view::npos ? html.size() : gt + 1;

    if (name == "img" && !Image(attributes)) return end;
    for (Attribute& a : attributes) {
      if (a.name == "background") a.value = Reference(a.value);
      if (a.name == "style") a.value = Css(a.value);
    }
    result_.html += '<';
    result_.html += name;
    for (const Attribute& a : attributes) {
      result_.html += ' ';
      result_.html += a.name;
      if (!a.has_value) continue;
      // Every value is written back double-quoted and escaped, whatever quoting it had.
      result_.html += "=\"";
      result_.html += Escape(a.value);
      result_.html += '"';
    }
    result_.html += '>';
    // Only a style element's content is rewritten; returning at "</style" lets the next round copy
    // the closing tag as a non-letter tag.
    if (name != "style" || end >= html.size()) return end;
    size_t close = FindTextAscii(html, "</style", end);
    if (close == std::string_view::npos) close = html.size();
    result_.html += Css(html.substr(end, close - end));
    return close;
  }

  // Mends an img's attributes; false when it is left out altogether.
  bool Image(std::vector<Attribute>& attributes) {
    Attribute* src = Find(attributes, "src");
    if (!src || !IsRemoteReference(src->value)) {
      // A local or missing source is kept, but one of the display's own addresses is turned into
      // one that names nothing.
      if (src && IsOwnAddress(src->value)) src->value = "invalid:";
      return true;
    }
    std::string url = TrimBlanks(src->value);
    // Counted before the fetched check, so urls also lists images that are not shown.
    size_t index = IndexOf(url);
    if (fetched_(url)) {
      src->value = std::string(kFetchedScheme) + ":" + std::to_string(index);
      return true;
    }
    const Attribute* alt = Find(attributes, "alt");
    std::string alt_text = alt ? TrimBlanks(alt->value) : std::string();
    if (alt_text.empty() && IsTiny(attributes)) return false;
    // Nothing of the declared size stays: a newsletter would be a page of boxes.
    const std::string placeholder = std::string(kBlockedScheme) + ":" + std::to_string(result_.blocked_alts.size());
    result_.blocked_alts.push_back(alt_text);
    // Only src stays, so width, height and alt are gone; the alt text is kept in blocked_alts
    // under the placeholder's number.
    attributes = {Attribute{"src", placeholder, true}};
    return true;
  }

  static bool IsTiny(const std::vector<Attribute>& attributes) {
    const Attribute* w = Find(attributes, "width");
    const Attribute* h = Find(attributes, "height");
    // atoi reads leading digits, so width="1px" counts as 1; both width and height must be present
    // for an image to count as tiny.
    return w && h && std::atoi(w->value.c_str()) <= 2 && std::atoi(h->value.c_str()) <= 2;
  }

  static Attribute* Find(std::vector<Attribute>& attributes, const char* name) {
    for (Attribute& a : attributes)
      if (a.name == name) return &a;
    return nullptr;
  }
  static const Attribute* Find(const std::vector<Attribute>& attributes, const char* name) {
    return Find(const_cast<std::vector<Attribute>&>(attributes), name);
  }

  size_t IndexOf(const std::string& url) {
    // The first sight of an address takes the next number and a repeat gets its old one, so
    // addresses A, B, A give 0, 1, 0.
    auto [it, added] = index_.emplace(url, result_.urls.size());
    if (added) result_.urls.push_back(url);
    return it->second;
  }

  // A resource value: the display's address when fetched, else as it was.
  std::string Reference(const std::string& value) {
    if (IsOwnAddress(value)) return "invalid:";
    if (!IsRemoteReference(value)) return value;
    std::string url = TrimBlanks(value);
    size_t index = IndexOf(url);
    // Remote values not fetched come back unchanged; Css relies on that equality to copy such
    // url()s verbatim.
    return fetched_(url) ? std::string(kFetchedScheme) + ":" + std::to_string(index) : value;
  }

  // The url()s of a style sheet or style attribute; an @import is a style
  // sheet, which is never fetched, so it is neither counted nor changed.
  std::string Css(std::string_view css) {
    std::string out;
    size_t pos = 0;
    while (true) {
      size_t u = FindTextAscii(css, "url(", pos);
      if (u == std::string_view::npos) break;
      // A url( preceded by a letter, digit, "-" or "_" is part of a longer name, so it is copied
      // and the search goes on after it.
      if (u > 0 && (std::isalnum(static_cast<unsigned char>(css[u - 1])) || css[u - 1] == '-' || css[u - 1] == '_')) {
        out.append(css.substr(pos, u + 4 - pos));
        pos = u + 4;
        continue;
      }
      size_t p = u + 4;
      while (p < css.size() && IsBlank(css[p])) ++p;
      char quote = p < css.size() && (css[p] == '"' || css[p] == '\'') ? css[p] : 0;
      size_t value_start = quote ? p + 1 : p;
      // For a quoted value the closing quote is found first and then the ")" after it; an unquoted
      // value ends at the first ")".
      size_t value_end = css.find(quote ? quote : ')', value_start);
      size_t close = value_end == std::string_view::npos ? value_end : css.find(')', value_end);
      // An unclosed url() ends the scan; the rest is copied as it is.
      if (close == std::string_view::npos) break;
      std::string value(css.substr(value_start, value_end - value_start));
      out.append(css.substr(pos, u - pos));
      // Only the text before this url() is looked at: trailing blanks are skipped and it must end
      // in @import, in any case.
      if (IsImport(css.substr(0, u))) {
        out.append(css.substr(u, close + 1 - u));
      } else {
        std::string target = Reference(value);
        if (target == value) {
          out.append(css.substr(u, close + 1 - u));
        } else {
          // The rewritten url() is written without quotes.
          out += "url(" + target + ")";
        }
      }
      pos = close + 1;
    }
    out.append(css.substr(pos));
    return out;
  }

  static bool IsImport(std::string_view before) {
    size_t end = before.size();
    while (end > 0 && IsBlank(before[end - 1])) --end;
    return end >= 7 && SameTextAscii(before.substr(end - 7, 7), "@import");
  }

  // Held by reference: the function passed to RewriteRemoteReferences must outlive the Rewriter,
  // which it does within that call.
  const std::function<bool(const std::string&)>& fetched_;
  RemoteRewrite result_;
  std::map<std::string, size_t> index_;
};

}  // namespace

RemoteRewrite RewriteRemoteReferences(std::string_view html, const std::function<bool(const std::string& url)>& fetched) {
  return Rewriter(fetched).Run(html);
}

}  // namespace qm
