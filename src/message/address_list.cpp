/*
 * Turns an address list into name and address pairs with a hand-written scanner, and turns pairs
 * back into header text. Parser walks the text once with a single index: ReadEntry gathers the
 * words, the first angle address and the first comment of one entry up to a separator, then Emit
 * decides which part is name and which is address. A colon before any angle address marks a group
 * name, which is dropped; members follow as ordinary entries until ";". FormatAddress quotes any
 * name that is not plain atom text.
 */
#include "message/address_list.h"

#include "message/parse_message.h"
#include "shell/text_utils.h"

namespace qm {

namespace {

// CR and LF count as blanks, so folded header text parses as if it were unfolded.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Characters that end an atom.
bool IsSpecial(char c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case ',': case ';': case ':': case '"':
      return true;
    default:
      return IsBlank(c);
  }
}

// Quoted words are remembered so Emit can restore their quotes in a bare address and never looks
// for "@" inside them.
struct Word {
  std::string text;  // unquoted
  bool quoted = false;
};

// One entry read so far: the words before any angle address, the angle
// address and the first comment.
struct Entry {
  std::vector<Word> words;
  std::vector<bool> blank_before;
  bool has_angle = false;
  std::string angle;
  std::string comment;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // Each pass reads one entry; a ':' stop only opens a group, and reaching the end returns 0, so
  // the last entry is still emitted.
  std::vector<MailAddress> Run() {
    bool in_group = false;
    while (i_ < s_.size()) {
      Entry e;
      const char stop = ReadEntry(e, in_group);
      if (stop == ':') {
        // The group's display name names no mailbox.
        in_group = true;
        continue;
      }
      Emit(e);
      if (stop == ';') in_group = false;
    }
    return std::move(out_);
  }

 private:
  // At "(": the comment's text (nested comments kept as they are).
  std::string Comment() {
    std::string text;
    int depth = 0;
    for (; i_ < s_.size(); ++i_) {
      const char c = s_[i_];
      if (c == '\\' && i_ + 1 < s_.size()) {
        text += s_[++i_];
        continue;
      }
      if (c == '(') {
        if (depth++ > 0) text += c;
        continue;
      }
      if (c == ')') {
        if (--depth == 0) {
          ++i_;
          return text;
        }
        text += c;
        continue;
      }
      text += c;
    }
    return text;  // unterminated: to the end
  }

  // At '"': the unescaped content.
  std::string Quoted() {
    std::string text;
    for (++i_; i_ < s_.size(); ++i_) {
      const char c = s_[i_];
      if (c == '\\' && i_ + 1 < s_.size()) {
        text += s_[++i_];
      } else if (c == '"') {
        ++i_;
        return text;
      } else {
        text += c;
      }
    }
    return text;
  }

  // At '<': the address inside, without blanks, comments or a source route.
  std::string Angle() {
    std::string text;
    for (++i_; i_ < s_.size();) {
      const char c = s_[i_];
      if (c == '>') {
        ++i_;
        break;
      }
      if (c == '(') {
        Comment();
      } else if (c == '"') {
        text += '"' + Quoted() + '"';
      } else {
        if (!IsBlank(c)) text += c;
        ++i_;
      }
    }
    // "<@relay.example:user@host>": the route is obsolete, the mailbox is what counts.
    if (!text.empty() && text[0] == '@') {
      const size_t colon = text.find(':');
      text = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    }
    return text;
  }

  // Returns the separator that ended the entry: ',' (also for ';' outside a group), ';' in a
  // group, ':' after a group name, or 0 at the end. Words after an angle address are read but not
  // kept.
  char ReadEntry(Entry& e, bool in_group) {
    bool blank = false;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (IsBlank(c)) {
        blank = true;
        ++i_;
      } else if (c == '(') {
        std::string comment = TrimBlanks(Comment());
        // Only the first comment is kept; later comments still count as a blank.
        if (e.comment.empty()) e.comment = std::move(comment);
        blank = true;
      } else if (c == ',') {
        ++i_;
        return ',';
      } else if (c == ';') {
        // Outside a group a semicolon separates as a comma does (a habit of
        // some users).
        ++i_;
        return in_group ? ';' : ',';
      } else if (c == ':' && !in_group && !e.has_angle) {
        ++i_;
        return ':';
      } else if (c == '<') {
        std::string angle = Angle();
        // Anything after the first angle address is noise.
        if (!e.has_angle) {
          e.has_angle = true;
          e.angle = std::move(angle);
        }
      } else if (c == '>' || c == ':') {
        ++i_;  // stray
      } else {
        Word w;
        if (c == '"') {
          w.text = Quoted();
          w.quoted = true;
        } else {
          const size_t start = i_;
          while (i_ < s_.size() && !IsSpecial(s_[i_])) {
            if (s_[i_] == '[') {  // a domain literal may hold ':' ("[IPv6:::1]")
              const size_t close = s_.find(']', i_);
              i_ = close == std::string_view::npos ? s_.size() : close + 1;
            } else {
              ++i_;
            }
          }
          w.text = std::string(s_.substr(start, i_ - start));
        }
        if (!e.has_angle) {
          e.words.push_back(std::move(w));
          e.blank_before.push_back(blank);
        }
        blank = false;
        continue;
      }
    }
    return 0;
  }

  // Joins the words except the one at `skip`, then decodes; passing words.size() skips none. Words
  // "Jane", "Doe", "jane@x" with skip 2 give "Jane Doe".
  static std::string Phrase(const Entry& e, size_t skip) {
    std::string raw;
    bool first = true;
    for (size_t k = 0; k < e.words.size(); ++k) {
      if (k == skip) continue;
      // The word after the skipped one always gets a space, since the removed address sat between
      // the two.
      if (!first && (e.blank_before[k] || k == skip + 1)) raw += ' ';
      raw += e.words[k].text;
      first = false;
    }
    return TrimBlanks(DecodeEncodedWords(raw));
  }

  void Emit(const Entry& e) {
    MailAddress a;
    if (e.has_angle) {
      a.address = e.angle;
      a.name = Phrase(e, e.words.size());
    } else if (!e.words.empty()) {
      // Without brackets the words form the address ("john.doe"@x, a.b@x);
      // "Jane Doe jane@x" is taken as a name and the word with the "@".
      size_t at_word = e.words.size();
      // Searching from the end takes the last unquoted word that holds an "@".
      for (size_t k = e.words.size(); k-- > 0;)
        if (!e.words[k].quoted && e.words[k].text.find('@') != std::string::npos) {
          at_word = k;
          break;
        }
      bool blanks = false;
      // The first word's blank is ignored, so "a.b@x" (one word) counts as having no blanks and
      // "Jane Doe jane@x" as having them.
      for (size_t k = 1; k < e.words.size(); ++k) blanks = blanks || e.blank_before[k];
      // A word starting with "@" is the domain part of a split address: "john @x" falls through
      // and becomes "john@x".
      if (blanks && at_word < e.words.size() && e.words[at_word].text.front() != '@') {
        a.address = e.words[at_word].text;
        a.name = Phrase(e, at_word);
      } else {
        // Words are joined without blanks and quoted words regain their quotes: "john.doe"@x gives
        // "\"john.doe\"@x".
        for (const Word& w : e.words) a.address += w.quoted ? '"' + w.text + '"' : w.text;
      }
      // Only a bare address takes its comment as the name: "bob@x (Bob)" gives name "Bob".
      if (a.name.empty()) a.name = TrimBlanks(DecodeEncodedWords(e.comment));
    }
    // An entry without an address, such as an empty one between commas, is dropped.
    if (a.address.empty()) return;
    // A line break inside a name would start a header line of its own.
    for (char& c : a.name)
      if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    out_.push_back(std::move(a));
  }

  std::string_view s_;
  size_t i_ = 0;
  std::vector<MailAddress> out_;
};

// Space counts so "Jane Doe" stays unquoted; "." does not, so "J. Doe" is quoted.
bool IsAtomText(unsigned char c) {
  if (c >= 0x80) return true;  // encoded as a whole word when the header is written
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~ ").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::vector<MailAddress> ParseAddressList(std::string_view text) { return Parser(text).Run(); }

StringList AddressesOf(std::string_view text) {
  StringList out;
  for (MailAddress& a : ParseAddressList(text)) out.push_back(std::move(a.address));
  return out;
}

std::string FormatAddress(const MailAddress& address) {
  if (address.name.empty()) return address.address;
  // A leading or trailing space forces quotes, since it would be trimmed when parsed again.
  bool plain = address.name.front() != ' ' && address.name.back() != ' ';
  for (char c : address.name) plain = plain && IsAtomText(static_cast<unsigned char>(c));
  if (plain) return address.name + " <" + address.address + ">";
  std::string quoted = "\"";
  for (char c : address.name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\" <" + address.address + ">";
}

std::string FormatAddressList(const std::vector<MailAddress>& list) {
  std::string out;
  for (const MailAddress& a : list) {
    if (!out.empty()) out += ", ";
    out += FormatAddress(a);
  }
  return out;
}

// For "a@x, \"Doe, J\" <j" the start is the quote after "a@x, ", since the comma inside quotes is
// skipped; an empty list gives 0.
size_t LastEntryStart(std::string_view text) {
  size_t start = 0;
  bool quoted = false;
  int paren = 0, angle = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '\\') ++i;
      else if (c == '"') quoted = false;
      continue;
    }
    if (c == '\\' && paren) ++i;
    else if (c == '"' && !paren) quoted = true;
    else if (c == '(') ++paren;
    else if (c == ')' && paren) --paren;
    else if (c == '<' && !paren) ++angle;
    else if (c == '>' && angle) --angle;
    else if ((c == ',' || c == ';') && !paren && !angle) start = i + 1;
  }
  while (start < text.size() && IsBlank(text[start])) ++start;
  return start;
}

// Both trimmed addresses are compared whole, ignoring ASCII case in the local part as well as the
// domain.
bool SameAddress(std::string_view a, std::string_view b) { return SameTextAscii(TrimBlanks(a), TrimBlanks(b)); }

}  // namespace qm
