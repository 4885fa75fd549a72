/*
 * Two linear passes over raw markup share Tokenizer. PrescanHtml keeps a stack of open element
 * names and closes them roughly as the HTML tree builder would: on end tags, on the closes
 * CloseOpenOfSameKind implies, and on HTML tags that end SVG or MathML content. It stops as soon
 * as the depth or start-tag count passes the caps. StrippedHtmlText feeds the same tokens to
 * HtmlTextBuilder, decoding a few entities and turning block tags into line breaks. After a
 * raw-text or plaintext start tag the caller must call ReadRawUntilEndOf or ReadRestAsText, since
 * Next does not switch modes itself.
 */
#include "message/html_prescan.h"

#include <cstdint>
#include <algorithm>
#include <cctype>
#include <vector>

#include "message/html_text_builder.h"
#include "shell/text_utils.h"

namespace qm {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (name == n) return true;
  }
  return false;
}

// Void elements never get an end tag, so they are not pushed and add no depth.
bool IsVoid(std::string_view name) {
  return OneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                      "track", "wbr", "keygen", "basefont", "bgsound", "frame", "image"});
}

// Elements whose content the tokenizer reads as text up to their end tag.
bool IsRawText(std::string_view name) {
  return OneOf(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"});
}

// HTML start tags that end SVG or MathML content.
bool BreaksOutOfForeign(std::string_view name) {
  return OneOf(name, {"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em", "embed",
                      "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing", "menu", "meta",
                      "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strong", "strike", "sub", "sup",
                      "table", "tt", "u", "ul", "var", "font"});
}

bool IsBlockBreak(std::string_view name) {
  return OneOf(name, {"p", "div", "br", "tr", "li", "h1", "h2", "h3", "h4", "h5", "h6", "table", "blockquote", "pre",
                      "hr", "ul", "ol", "dl", "dt", "dd", "address", "caption", "article", "section", "header",
                      "footer", "nav", "aside", "main", "figure", "center"});
}

// One token of the markup.
struct Token {
  // A default Token means the end of the input, which ends both loops.
  enum Kind { kText, kStart, kEnd, kEndOfInput } kind = kEndOfInput;
  std::string name;  // lower case, for tags
  std::string_view text;
  bool self_closing = false;
};

// Splits markup into text and tags the way the HTML tokenizer does in the
// cases that matter for nesting: comments, quoted attribute values, raw text.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view html) : html_(html) {}

  Token Next() {
    Token t;
    if (pos_ >= html_.size()) return t;
    // A pending raw-text mode takes the next token as text.
    if (!raw_end_.empty()) return RawText();
    size_t lt = html_.find('<', pos_);
    while (lt != std::string_view::npos && !StartsMarkup(lt)) lt = html_.find('<', lt + 1);
    if (lt != pos_) {
      size_t end = lt == std::string_view::npos ? html_.size() : lt;
      t.kind = Token::kText;
      t.text = html_.substr(pos_, end - pos_);
      pos_ = end;
      return t;
    }
    size_t at = pos_ + 1;
    // Comments are skipped whole; without "-->" the comment runs to the end of the input.
    if (html_.compare(at, 3, "!--") == 0) {
      size_t end = html_.find("-->", at + 3);
      pos_ = end == std::string_view::npos ? html_.size() : end + 3;
      return Next();
    }
    // Doctypes and processing instructions are skipped up to the next ">".
    if (html_[at] == '!' || html_[at] == '?') {
      size_t end = html_.find('>', at);
      pos_ = end == std::string_view::npos ? html_.size() : end + 1;
      return Next();
    }
    bool end_tag = html_[at] == '/';
    if (end_tag) ++at;
    size_t name_end = at;
    while (name_end < html_.size() && !IsBlank(html_[name_end]) && html_[name_end] != '/' && html_[name_end] != '>') ++name_end;
    t.kind = end_tag ? Token::kEnd : Token::kStart;
    t.name = LowerCaseAscii(html_.substr(at, name_end - at));
    pos_ = SkipAttributes(name_end, t.self_closing);
    return t;
  }

  // After a raw-text start tag: its content is text up to its end tag.
  void ReadRawUntilEndOf(const std::string& name) { raw_end_ = "</" + name; }
  // The NUL marker means no end tag is looked for: RawText then takes all the rest.
  void ReadRestAsText() { raw_end_ = std::string(1, '\0'); }

 private:
  bool StartsMarkup(size_t lt) const {
    // A "<" as the last character is text.
    if (lt + 1 >= html_.size()) return false;
    char c = html_[lt + 1];
    if (IsAsciiLetter(c) || c == '!' || c == '?') return true;
    return c == '/' && lt + 2 < html_.size() && IsAsciiLetter(html_[lt + 2]);
  }

  Token RawText() {
    Token t;
    t.kind = Token::kText;
    size_t end = raw_end_[0] == '\0' ? std::string_view::npos : FindTextAscii(html_, raw_end_, pos_);
    // Without the end tag, the rest of the input is raw text.
    if (end == std::string_view::npos) end = html_.size();
    t.text = html_.substr(pos_, end - pos_);
    pos_ = end;
    // The raw text's end tag is then read as an ordinary end token on the next call.
    raw_end_.clear();
    return t;
  }

  // Index after the tag's ">", with quoted values read whole.
  size_t SkipAttributes(size_t i, bool& self_closing) {
    while (i < html_.size()) {
      char c = html_[i];
      if (c == '>') {
        // "<br/>" is self-closing because the "/" sits right before the ">".
        self_closing = i > 0 && html_[i - 1] == '/';
        return i + 1;
      }
      if (c == '=') {
        ++i;
        while (i < html_.size() && IsBlank(html_[i])) ++i;
        // Only a quote right after "=" starts a value, so apostrophes elsewhere in a tag do not.
        // An unclosed quote swallows the rest of the input.
        if (i < html_.size() && (html_[i] == '"' || html_[i] == '\'')) {
          size_t close = html_.find(html_[i], i + 1);
          if (close == std::string_view::npos) return html_.size();
          i = close + 1;
        }
        continue;
      }
      ++i;
    }
    return html_.size();
  }

  std::string_view html_;
  size_t pos_ = 0;
  std::string raw_end_;
};

void AppendUtf8(std::string& out, uint32_t cp) {
  // NUL, surrogates and values past U+10FFFF are replaced by U+FFFD.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The common character references; others stay as written.
std::string DecodeEntities(std::string_view text) {
  static const struct {
    const char* name;
    const char* value;
  } kNamed[] = {{"amp;", "&"}, {"lt;", "<"}, {"gt;", ">"}, {"quot;", "\""}, {"apos;", "'"}, {"nbsp;", "\xC2\xA0"}};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    std::string_view rest = text.substr(i + 1);
    bool done = false;
    for (const auto& n : kNamed) {
      if (rest.substr(0, std::char_traits<char>::length(n.name)) == n.name) {
        out += n.value;
        i += std::char_traits<char>::length(n.name);
        done = true;
        break;
      }
    }
    if (!done && !rest.empty() && rest[0] == '#') {
      bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
      // Digits start after "#" or "#x". At most eight are read, so the value fits in 32 bits. A
      // decimal reference accepts decimal digits only.
      size_t digits = hex ? 2 : 1;
      size_t end = digits;
      uint32_t cp = 0;
      while (end < rest.size() && end < digits + 8 && std::isxdigit(static_cast<unsigned char>(rest[end])) &&
             (hex || std::isdigit(static_cast<unsigned char>(rest[end])))) {
        char d = static_cast<char>(std::tolower(static_cast<unsigned char>(rest[end])));
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d <= '9' ? d - '0' : d - 'a' + 10);
        ++end;
      }
      if (end > digits) {
        AppendUtf8(out, cp);
        // Example: for "&#x41;" rest is "#x41;", digits 2, end 4, and cp is 0x41. i moves to the
        // ";", and the loop's ++i steps past it.
        i += end + (end < rest.size() && rest[end] == ';' ? 1 : 0);
        done = true;
      }
    }
    // With no match, "&" is copied as it is, and the following characters are copied by the next
    // iterations.
    if (!done) out += '&';
  }
  return out;
}

// A start tag of these closes an open element of its kind, looking down the
// stack no further than the element that scopes it.
void CloseOpenOfSameKind(std::vector<std::string>& open, const std::string& name) {
  // Cells and row groups are scoped by the table, list items by the lists, terms by dl, paragraphs
  // by many blocks, and options by select; any other name closes nothing.
  bool cell = name == "td" || name == "th";
  bool term = name == "dt" || name == "dd";
  bool row = OneOf(name, {"tr", "tbody", "thead", "tfoot"});
  static const std::vector<std::string_view> kTable = {"table"};
  static const std::vector<std::string_view> kList = {"ul", "ol", "menu"};
  static const std::vector<std::string_view> kTerms = {"dl"};
  static const std::vector<std::string_view> kParagraph = {
      "table", "td", "th", "caption", "button", "li", "dd", "dt", "ul", "ol", "dl", "blockquote", "div",
      "object", "marquee", "applet", "template", "svg", "math"};
  static const std::vector<std::string_view> kSelect = {"select", "optgroup"};
  const std::vector<std::string_view>* scope = nullptr;
  if (cell || row) {
    scope = &kTable;
  } else if (name == "li") {
    scope = &kList;
  } else if (term) {
    scope = &kTerms;
  } else if (name == "p") {
    scope = &kParagraph;
  } else if (name == "option") {
    scope = &kSelect;
  } else {
    return;
  }
  // Unclosed elements below the match cost an over-estimate at worst.
  size_t floor = open.size() > 6 ? open.size() - 6 : 0;
  for (size_t i = open.size(); i-- > floor;) {
    const std::string& o = open[i];
    bool same = o == name || (cell && (o == "td" || o == "th")) || (term && (o == "dt" || o == "dd")) ||
                (row && (o == "tr" || o == "tbody" || o == "thead" || o == "tfoot"));
    if (same) {
      // Closes the match and every element opened inside it.
      open.resize(i);
      return;
    }
    // A scope element lies between the new tag and any match, so nothing is closed.
    if (std::find(scope->begin(), scope->end(), o) != scope->end()) return;
  }
}

}  // namespace

HtmlPrescan PrescanHtml(std::string_view html, int max_depth, int max_tags) {
  HtmlPrescan scan;
  Tokenizer tokens(html);
  std::vector<std::string> open;
  // While it is set, only tags from BreaksOutOfForeign, or an end tag that closes the svg or math
  // element, end the foreign content.
  int foreign = -1;  // index of the open svg or math element
  for (Token t = tokens.Next(); t.kind != Token::kEndOfInput; t = tokens.Next()) {
    if (t.kind == Token::kText) continue;
    if (t.kind == Token::kEnd) {
      // Close up to the nearest element of that name; the stack stays within
      // the cap, so this stays cheap.
      for (size_t i = open.size(); i-- > 0;) {
        if (open[i] == t.name) {
          open.resize(i);
          if (foreign >= static_cast<int>(i)) foreign = -1;
          break;
        }
      }
      continue;
    }
    // Only start tags count against max_tags; the scan returns at the first tag past the cap.
    if (++scan.tags > max_tags) {
      scan.past_cap = true;
      return scan;
    }
    // The breaking tag closes the svg or math element with all its content and is then handled as
    // HTML.
    if (foreign >= 0 && BreaksOutOfForeign(t.name)) {
      open.resize(static_cast<size_t>(foreign));
      foreign = -1;
    }
    if (foreign >= 0) {
      // Inside foreign content, void and raw-text rules do not apply; only a self-closing tag
      // stays unpushed.
      if (t.self_closing) continue;
    } else {
      if (IsVoid(t.name)) continue;
      if (t.name == "plaintext") {
        tokens.ReadRestAsText();
        continue;
      }
      if (IsRawText(t.name)) {
        tokens.ReadRawUntilEndOf(t.name);
        continue;
      }
      CloseOpenOfSameKind(open, t.name);
      // The foreign element's index is the slot it is about to take.
      if (t.name == "svg" || t.name == "math") foreign = static_cast<int>(open.size());
    }
    open.push_back(t.name);
    if (static_cast<int>(open.size()) > scan.deepest) scan.deepest = static_cast<int>(open.size());
    if (scan.deepest > max_depth) {
      scan.past_cap = true;
      return scan;
    }
  }
  return scan;
}

std::string StrippedHtmlText(std::string_view html, size_t enough) {
  HtmlTextBuilder text;
  Tokenizer tokens(html);
  int pre = 0;
  bool skip = false;  // inside a script, a style sheet or the title
  // The size is checked before each token, so the last text added may go past enough.
  for (Token t = tokens.Next(); t.kind != Token::kEndOfInput && text.size() <= enough; t = tokens.Next()) {
    if (t.kind == Token::kText) {
      // skip holds only for the one text token after a raw start tag, its raw content; textarea
      // and xmp content is kept.
      if (!skip) text.AddText(DecodeEntities(t.text), pre > 0);
      skip = false;
      continue;
    }
    bool start = t.kind == Token::kStart;
    if (start && IsRawText(t.name)) {
      tokens.ReadRawUntilEndOf(t.name);
      skip = t.name != "textarea" && t.name != "xmp";
      continue;
    }
    if (start && t.name == "plaintext") tokens.ReadRestAsText();
    // Counts nested pre elements; an unmatched end tag cannot take the count below zero.
    if (t.name == "pre") pre += start ? 1 : (pre > 0 ? -1 : 0);
    // Both start and end tags of a block break lines; a paragraph gives two line breaks.
    if (IsBlockBreak(t.name)) text.BreakLines(t.name == "p" ? 2 : 1);
    if (start && (t.name == "td" || t.name == "th")) text.Separate();
  }
  return text.Finish();
}

}  // namespace qm
