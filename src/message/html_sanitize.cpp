/*
 * Turns received HTML into markup the display can lay out, or into plain text when it is too big.
 * SanitizeHtmlForDisplay runs PrescanHtml first, and markup past its caps goes to
 * StrippedHtmlText. Other markup is parsed by Gumbo and written out by Serializer, which walks the
 * tree with an explicit stack. For each element, Decide chooses to keep it, unwrap it, write a div
 * in its place, or drop it. Serializer writes only allowed attributes and counts depth, tables,
 * lists, elements and cells against HtmlDisplayLimits. If a cap is hit, TreeText extracts the
 * tree's text instead, and TextInstead cuts any text to the byte and line limits.
 */
#include "message/html_sanitize.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "message/html_prescan.h"
#include "message/html_text_builder.h"
#include "shell/text_utils.h"

namespace qm {

namespace {

// What becomes of an element in the display's copy.
enum class Fate {
  kKeep,    // the element with its allowed attributes
  kUnwrap,  // its children without it
  kBlock,   // a div in its place (blocks the display does not know, demoted tables and lists)
  kDrop,    // nothing of it
};

// Owns the Gumbo output and frees it once; copying is deleted so it cannot be freed twice.
struct ParsedHtml {
  GumboOutput* output;
  explicit ParsedHtml(std::string_view html)
      : output(gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size())) {}
  ~ParsedHtml() {
    if (output) gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  ParsedHtml(const ParsedHtml&) = delete;
  ParsedHtml& operator=(const ParsedHtml&) = delete;
};

bool IsElement(const GumboNode* node) { return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE; }

// Null when the element lacks the attribute.
const char* Attribute(const GumboNode* node, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
  return a ? a->value : nullptr;
}

// CSS text without blanks, lower-cased, for simple property tests.
std::string Squeezed(std::string_view css) {
  std::string out;
  for (char c : css) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  }
  return LowerCaseAscii(out);
}

// Elements meant to be invisible: preheaders and the like.
bool IsHidden(const GumboNode* node) {
  if (Attribute(node, "hidden")) return true;
  const char* style = Attribute(node, "style");
  if (!style) return false;
  // The leading ";" lets the first declaration match too. Example: "color:red; DISPLAY: none"
  // becomes ";color:red;display:none", which matches.
  std::string s = ";" + Squeezed(style);
  return s.find(";display:none") != std::string::npos || s.find(";mso-hide:all") != std::string::npos;
}

// Elements whose content the display cannot show sensibly or that must never
// reach it from a received message.
bool IsDropped(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_FRAME: case GUMBO_TAG_FRAMESET: case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED:
    case GUMBO_TAG_APPLET: case GUMBO_TAG_PARAM: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH: case GUMBO_TAG_CANVAS: case GUMBO_TAG_AUDIO: case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK: case GUMBO_TAG_INPUT: case GUMBO_TAG_SELECT:
    case GUMBO_TAG_OPTION: case GUMBO_TAG_OPTGROUP: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_DATALIST:
    case GUMBO_TAG_KEYGEN: case GUMBO_TAG_LINK: case GUMBO_TAG_BASE: case GUMBO_TAG_META:
    case GUMBO_TAG_TITLE: case GUMBO_TAG_MAP: case GUMBO_TAG_AREA: case GUMBO_TAG_COL:
    case GUMBO_TAG_COLGROUP:
      return true;
    default:
      return false;
  }
}

// Elements the display lays out itself.
bool IsRendered(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_HTML: case GUMBO_TAG_HEAD: case GUMBO_TAG_BODY: case GUMBO_TAG_STYLE:
    case GUMBO_TAG_A: case GUMBO_TAG_ADDRESS: case GUMBO_TAG_B: case GUMBO_TAG_BIG:
    case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_BR: case GUMBO_TAG_CENTER: case GUMBO_TAG_CITE:
    case GUMBO_TAG_CODE: case GUMBO_TAG_DD: case GUMBO_TAG_DFN: case GUMBO_TAG_DIV: case GUMBO_TAG_DL:
    case GUMBO_TAG_DT: case GUMBO_TAG_EM: case GUMBO_TAG_FONT: case GUMBO_TAG_H1: case GUMBO_TAG_H2:
    case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HR:
    case GUMBO_TAG_I: case GUMBO_TAG_IMG: case GUMBO_TAG_KBD: case GUMBO_TAG_LI: case GUMBO_TAG_NOBR:
    case GUMBO_TAG_OL: case GUMBO_TAG_P: case GUMBO_TAG_PRE: case GUMBO_TAG_S: case GUMBO_TAG_SAMP:
    case GUMBO_TAG_SMALL: case GUMBO_TAG_SPAN: case GUMBO_TAG_STRONG: case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP: case GUMBO_TAG_TABLE: case GUMBO_TAG_TBODY: case GUMBO_TAG_TD:
    case GUMBO_TAG_TFOOT: case GUMBO_TAG_TH: case GUMBO_TAG_THEAD: case GUMBO_TAG_TR: case GUMBO_TAG_TT:
    case GUMBO_TAG_U: case GUMBO_TAG_UL: case GUMBO_TAG_VAR: case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_STRIKE: case GUMBO_TAG_DEL: case GUMBO_TAG_INS: case GUMBO_TAG_MARK:
      return true;
    default:
      return false;
  }
}

// Blocks of newer HTML that the display does not know: a div keeps the line break.
bool IsOtherBlock(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_ARTICLE: case GUMBO_TAG_SECTION: case GUMBO_TAG_NAV: case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_HEADER: case GUMBO_TAG_FOOTER: case GUMBO_TAG_MAIN: case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_DETAILS: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_FIELDSET: case GUMBO_TAG_LEGEND: case GUMBO_TAG_FORM:
    case GUMBO_TAG_MENU: case GUMBO_TAG_LISTING: case GUMBO_TAG_XMP: case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_CENTER:
      return true;
    default:
      return false;
  }
}

bool IsTablePart(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_TBODY: case GUMBO_TAG_THEAD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_TR:
    case GUMBO_TAG_TD: case GUMBO_TAG_TH: case GUMBO_TAG_CAPTION:
      return true;
    default:
      return false;
  }
}

bool StartsLine(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P: case GUMBO_TAG_DIV: case GUMBO_TAG_BR: case GUMBO_TAG_TR: case GUMBO_TAG_LI:
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5:
    case GUMBO_TAG_H6: case GUMBO_TAG_TABLE: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_PRE:
    case GUMBO_TAG_HR: case GUMBO_TAG_UL: case GUMBO_TAG_OL: case GUMBO_TAG_DL: case GUMBO_TAG_DT:
    case GUMBO_TAG_DD: case GUMBO_TAG_ADDRESS: case GUMBO_TAG_CAPTION:
      return true;
    default:
      // Unknown newer blocks start a line too.
      return IsOtherBlock(tag);
  }
}

bool IsAllowedAttribute(const char* name) {
  static const char* const kAllowed[] = {
      "href", "name", "src", "alt", "width", "height", "align", "valign", "bgcolor", "color", "face",
      "size", "style", "class", "id", "border", "cellpadding", "cellspacing", "colspan", "rowspan",
      "dir", "type", "start", "value", "title", "background"};
  for (const char* a : kAllowed) {
    if (std::string_view(a) == name) return true;
  }
  return false;
}

void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        // Only attribute values need their quotes escaped, since values are written inside double
        // quotes.
        if (attribute) {
          out += "&quot;";
          break;
        }
        [[fallthrough]];
      default: out += c;
    }
  }
}

bool IsGenericFamily(const std::string& name) {
  static const char* const kGeneric[] = {"serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui"};
  for (const char* g : kGeneric) {
    if (SameTextAscii(name, g)) return true;
  }
  return false;
}

// The first family of a comma-separated stack that is installed, unquoted, or
// "" when none is.
std::string FirstInstalled(std::string_view stack, const FontInstalled& installed) {
  size_t start = 0;
  // The "<=" also visits the piece after a trailing comma, which is empty and skipped.
  while (start <= stack.size()) {
    size_t comma = stack.find(',', start);
    if (comma == std::string_view::npos) comma = stack.size();
    std::string name = TrimBlanks(stack.substr(start, comma - start));
    std::string bare;
    for (char c : name) {
      if (c != '"' && c != '\'') bare += c;
    }
    bare = TrimBlanks(bare);
    // Generic families always count as available. Example: in "'Foo', Arial, serif" with only
    // Arial installed, "Arial" is returned; with neither installed, "serif" is.
    if (!bare.empty() && (IsGenericFamily(bare) || installed(bare))) return bare;
    start = comma + 1;
  }
  return "";
}

// A family name as a CSS value.
std::string CssFamily(const std::string& name) {
  if (IsGenericFamily(name)) return name;
  // Quotes were stripped from the name by FirstInstalled, so this quoting cannot be broken.
  return "'" + name + "'";
}

std::string StyleSheetText(const GumboNode* style, const FontInstalled& installed) {
  std::string css;
  for (unsigned i = 0; i < style->v.element.children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(style->v.element.children.data[i]);
    // The sheet's text children are joined in order.
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA) {
      css += child->v.text.text;
    }
  }
  // Mail wraps its style sheets in a comment for very old readers; the display
  // then ignores the whole sheet.
  css = ReplaceAll(ReplaceAll(std::move(css), "<!--", ""), "-->", "");
  // Nothing may close the element early.
  for (char& c : css) {
    if (c == '<') c = ' ';
  }
  return PickInstalledFonts(css, installed);
}

// One entry of Serializer's stack: an element whose children are being written.
struct Frame {
  const GumboNode* node;
  unsigned next_child = 0;
  const char* closing = nullptr;  // the end tag written after the children
  bool counted = false;           // an element of the output (for the depth)
  bool table = false;             // a kept table: its cells are counted here
  bool demoted_table = false;     // a table turned into blocks: its parts follow it
  bool list = false;
  bool demoted_list = false;
  int cells = 0;
};

class Serializer {
 public:
  Serializer(const HtmlDisplayLimits& limits, const FontInstalled& installed) : limits_(limits), installed_(installed) {}

  // False when the markup is past a cap.
  bool Run(const GumboNode* root, std::string& out) {
    // An explicit stack instead of recursion, so deep trees cannot exhaust the call stack.
    std::vector<Frame> stack;
    stack.push_back(Frame{root});
    while (!stack.empty()) {
      // top is a reference into the vector; it is not used after push_back in the same iteration,
      // which may move the frames.
      Frame& top = stack.back();
      const GumboVector* children = ChildrenOf(top.node);
      if (!children || top.next_child >= children->length) {
        if (top.closing) {
          out += "</";
          out += top.closing;
          out += '>';
        }
        // The end tag undoes the counts that Open added for this element.
        if (top.counted) --depth_;
        if (top.table) --table_depth_;
        if (top.list) --list_depth_;
        stack.pop_back();
        continue;
      }
      const auto* child = static_cast<const GumboNode*>(children->data[top.next_child++]);
      switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
          AppendEscaped(out, child->v.text.text, false);
          break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
          Frame frame{child};
          // A cap hit in Open ends the whole run with false; the caller then falls back to text.
          if (!Open(stack, frame, out)) return false;
          // A dropped element's frame has next_child set to ~0u, so it is popped at once without
          // output.
          if (frame.closing || ChildrenOf(child)) stack.push_back(frame);
          break;
        }
        default:
          break;  // comments and the doctype
      }
    }
    return true;
  }

 private:
  static const GumboVector* ChildrenOf(const GumboNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    if (IsElement(node)) return &node->v.element.children;
    return nullptr;
  }

  // The nearest table or list frame above, or null.
  static const Frame* Nearest(const std::vector<Frame>& stack, bool table) {
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      if (table ? (it->table || it->demoted_table) : (it->list || it->demoted_list)) return &*it;
    }
    return nullptr;
  }

  // Stops at a demoted table, so its cells are not charged to an outer kept table.
  static Frame* NearestKeptTable(std::vector<Frame>& stack) {
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      if (it->table) return &*it;
      if (it->demoted_table) return nullptr;
    }
    return nullptr;
  }

  Fate Decide(const std::vector<Frame>& stack, const GumboNode* node, Frame& frame) {
    const GumboElement& e = node->v.element;
    // SVG and MathML content that Gumbo puts in other namespaces is dropped whole.
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML) return Fate::kDrop;
    GumboTag tag = e.tag;
    if (IsDropped(tag) || IsHidden(node)) return Fate::kDrop;
    if (tag == GUMBO_TAG_STYLE) return Fate::kKeep;
    if (tag == GUMBO_TAG_TABLE) {
      // A table past the depth cap becomes a div, and its parts become blocks or unwrap (see
      // below).
      if (table_depth_ >= limits_.max_table_depth) {
        frame.demoted_table = true;
        return Fate::kBlock;
      }
      frame.table = true;
    } else if (IsTablePart(tag)) {
      const Frame* table = Nearest(stack, true);
      // Table parts outside a kept table: rows and captions become divs to keep their line breaks;
      // cells and row groups unwrap.
      if (!table || table->demoted_table) return tag == GUMBO_TAG_TR || tag == GUMBO_TAG_CAPTION ? Fate::kBlock : Fate::kUnwrap;
    } else if (tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL) {
      if (list_depth_ >= limits_.max_list_depth) {
        frame.demoted_list = true;
        return Fate::kBlock;
      }
      frame.list = true;
    } else if (tag == GUMBO_TAG_LI) {
      const Frame* list = Nearest(stack, false);
      // A list item inside a demoted list becomes a div; any other list item is kept.
      if (list && list->demoted_list) return Fate::kBlock;
    }
    if (IsRendered(tag)) return Fate::kKeep;
    if (IsOtherBlock(tag)) return Fate::kBlock;
    return Fate::kUnwrap;
  }

  bool Open(std::vector<Frame>& stack, Frame& frame, std::string& out) {
    const GumboNode* node = frame.node;
    Fate fate = Decide(stack, node, frame);
    if (fate == Fate::kDrop) {
      // A dropped element adds nothing to any count.
      frame.table = frame.list = false;
      frame.next_child = ~0u;  // nothing of it is written
      return true;
    }
    bool structural = node->v.element.tag == GUMBO_TAG_HTML || node->v.element.tag == GUMBO_TAG_HEAD ||
                      node->v.element.tag == GUMBO_TAG_BODY;
    // The depth cap never unwraps html, head or body.
    if (!structural && depth_ >= limits_.max_depth) fate = Fate::kUnwrap;
    if (fate == Fate::kUnwrap) {
      // An unwrapped element counts as neither table nor list, so its children are judged by the
      // frames further up.
      frame.table = frame.list = false;
      frame.demoted_table = frame.demoted_list = false;
      return true;
    }
    // Only elements that are written count against max_elements.
    if (++elements_ > limits_.max_elements) return false;
    GumboTag tag = node->v.element.tag;
    if (frame.table) ++table_depth_;
    if (frame.list) ++list_depth_;
    frame.counted = true;
    ++depth_;
    if (fate == Fate::kBlock) {
      out += "<div>";
      frame.closing = "div";
      return true;
    }
    const char* name = gumbo_normalized_tagname(tag);
    out += '<';
    out += name;
    WriteAttributes(node, out);
    out += '>';
    if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) {
      Frame* table = NearestKeptTable(stack);
      // spans_ was just set by WriteAttributes. Example: colspan 100 with rowspan 100 adds 10000
      // cells to the nearest kept table.
      if (table && (table->cells += spans_) > limits_.max_table_cells) return false;
    }
    // The style sheet is written here with its end tag; the frame is not counted and its children
    // are skipped.
    if (tag == GUMBO_TAG_STYLE) {
      out += StyleSheetText(node, installed_);
      out += "</style>";
      frame.counted = false;
      --depth_;
      frame.next_child = ~0u;
      return true;
    }
    // These elements have no end tag and no children in the output.
    if (tag == GUMBO_TAG_BR || tag == GUMBO_TAG_HR || tag == GUMBO_TAG_IMG) {
      frame.counted = false;
      --depth_;
      frame.next_child = ~0u;
      return true;
    }
    frame.closing = name;
    return true;
  }

  void WriteAttributes(const GumboNode* node, std::string& out) {
    const GumboVector& attributes = node->v.element.attributes;
    // Reset for each element, so only the element just written sets the span for its cells.
    spans_ = 1;
    std::string style;
    bool nowrap = false;
    for (unsigned i = 0; i < attributes.length; ++i) {
      const auto* a = static_cast<const GumboAttribute*>(attributes.data[i]);
      std::string_view name = a->name;
      if (name == "nowrap") {
        nowrap = true;
        continue;
      }
      if (name == "style") {
        style = a->value;
        continue;
      }
      if (!IsAllowedAttribute(a->name)) continue;
      std::string value = a->value;
      if (name == "colspan" || name == "rowspan") {
        // The display builds the whole grid: a span of a million is a million columns.
        int span = std::clamp(std::atoi(value.c_str()), 1, kMaxSpan);
        value = std::to_string(span);
        spans_ *= span;
      } else if ((name == "width" || name == "height") && value.size() > 5 &&
                 value.find_first_not_of("0123456789 ") == std::string::npos) {
        value = "10000";
      }
      if (name == "face" && installed_) {
        std::string first = FirstInstalled(value, installed_);
        // With no family of the list installed, the face stays as written.
        if (!first.empty()) value = first;
      }
      out += ' ';
      out += name;
      out += "=\"";
      AppendEscaped(out, value, true);
      out += '"';
    }
    // The display ignores the attribute but knows the property.
    if (nowrap) style = "white-space:nowrap;" + style;
    if (!style.empty()) {
      out += " style=\"";
      // Fonts in inline style are chosen the same way as in style sheets.
      AppendEscaped(out, PickInstalledFonts(style, installed_), true);
      out += '"';
    }
  }

  static constexpr int kMaxSpan = 100;

  const HtmlDisplayLimits& limits_;
  const FontInstalled& installed_;
  int spans_ = 1;  // grid cells the element last written spans
  int depth_ = 0;
  int table_depth_ = 0;
  int list_depth_ = 0;
  int elements_ = 0;
};

// Paragraphs and the tags from H1 to H6 in Gumbo's tag order get two line breaks; other blocks get
// one.
int LineBreaks(GumboTag tag) { return tag == GUMBO_TAG_P || (tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6) ? 2 : 1; }

// Text of the tree without recursion: deep trees are what this is for.
std::string TreeText(const GumboNode* root) {
  HtmlTextBuilder text;
  struct Step {
    const GumboNode* node;
    unsigned next_child;
    bool pre;
  };
  std::vector<Step> stack{{root, 0, false}};
  while (!stack.empty()) {
    Step& top = stack.back();
    const GumboVector* children = top.node->type == GUMBO_NODE_DOCUMENT ? &top.node->v.document.children
                                  : IsElement(top.node)                 ? &top.node->v.element.children
                                                                        : nullptr;
    if (!children || top.next_child >= children->length) {
      // Line-starting elements break lines both before and after their content.
      if (IsElement(top.node) && StartsLine(top.node->v.element.tag)) text.BreakLines(LineBreaks(top.node->v.element.tag));
      stack.pop_back();
      continue;
    }
    bool pre = top.pre;
    const auto* child = static_cast<const GumboNode*>(children->data[top.next_child++]);
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA) {
      text.AddText(child->v.text.text, pre);
      continue;
    }
    if (!IsElement(child)) continue;
    const GumboElement& e = child->v.element;
    // The head and style sheets hold no shown text; dropped and hidden elements are skipped with
    // all their children.
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML || IsDropped(e.tag) || e.tag == GUMBO_TAG_HEAD ||
        e.tag == GUMBO_TAG_STYLE || IsHidden(child)) {
      continue;
    }
    if (StartsLine(e.tag)) text.BreakLines(LineBreaks(e.tag));
    if (e.tag == GUMBO_TAG_TD || e.tag == GUMBO_TAG_TH) text.Separate();
    // Text inside pre keeps its blanks for every descendant.
    stack.push_back({child, 0, pre || e.tag == GUMBO_TAG_PRE});
  }
  return text.Finish();
}

// The text of markup past the caps, cut where the display would take too long.
DisplayBody TextInstead(std::string text, const HtmlDisplayLimits& limits) {
  size_t cut = std::min(text.size(), limits.max_text_bytes);
  int lines = 0;
  for (size_t i = 0; i < cut; ++i) {
    // Example: with max_text_lines 3, cut becomes the index of the third "\n", which also ends the
    // loop.
    if (text[i] == '\n' && ++lines >= limits.max_text_lines) cut = i;
  }
  if (cut < text.size()) {
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text += "\n\n";
    text += kTextCutShortNote;
  }
  DisplayBody body;
  body.is_html = false;
  body.text = std::move(text);
  return body;
}

}  // namespace

const char* const kTextCutShortNote =
    "[The rest of this message is too large to show here. Save it to disk to read it whole.]";

std::string PickInstalledFonts(const std::string& css, const FontInstalled& installed) {
  // Without a callback, the CSS is returned unchanged.
  if (!installed) return css;
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t found = FindTextAscii(css, "font-family", pos);
    if (found == std::string::npos) break;
    // 11 is the length of "font-family".
    size_t colon = found + 11;
    while (colon < css.size() && (css[colon] == ' ' || css[colon] == '\t' || css[colon] == '\n' || css[colon] == '\r')) ++colon;
    // Not a declaration (e.g. "font-family-x"): the text up to here is copied and the search goes
    // on from here.
    if (colon >= css.size() || css[colon] != ':') {
      out.append(css, pos, colon - pos);
      pos = colon;
      continue;
    }
    size_t end = colon + 1;
    while (end < css.size() && css[end] != ';' && css[end] != '}' && css[end] != '!') ++end;
    size_t value = colon + 1;
    while (value < end && (css[value] == ' ' || css[value] == '\t')) ++value;
    std::string first = FirstInstalled(std::string_view(css).substr(value, end - value), installed);
    // Example: "font-family: Foo, Arial;" with only Arial installed becomes "font-family:
    // 'Arial';".
    out.append(css, pos, value - pos);
    if (first.empty()) {
      out.append(css, value, end - value);
    } else {
      out += CssFamily(first);
    }
    pos = end;
  }
  out.append(css, pos, std::string::npos);
  return out;
}

DisplayBody SanitizeHtmlForDisplay(std::string_view html, const HtmlDisplayLimits& limits,
                                   const FontInstalled& installed) {
  // The prescan keeps deep or very large markup away from the parser.
  if (PrescanHtml(html, limits.max_parse_depth, limits.max_parse_tags).past_cap) {
    // Only what will be shown is worth extracting.
    return TextInstead(StrippedHtmlText(html, limits.max_text_bytes), limits);
  }
  ParsedHtml parsed(html);
  // If Gumbo returns no output, the body is empty text.
  if (!parsed.output) return TextInstead("", limits);
  DisplayBody body;
  Serializer serializer(limits, installed);
  if (serializer.Run(parsed.output->document, body.text)) return body;
  // A serializer cap was hit, so the text of the parsed tree is shown instead.
  return TextInstead(TreeText(parsed.output->document), limits);
}

std::string HtmlToText(std::string_view html) {
  HtmlDisplayLimits limits;
  // Uses the default limits for the caps only; this text is not cut.
  if (PrescanHtml(html, limits.max_parse_depth, limits.max_parse_tags).past_cap) return StrippedHtmlText(html);
  ParsedHtml parsed(html);
  return parsed.output ? TreeText(parsed.output->document) : std::string();
}

}  // namespace qm
