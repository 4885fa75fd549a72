#include "message/reply_recipients.h"

#include <vector>

#include "message/address_list.h"
#include "shell/text_utils.h"

namespace qm {

namespace {

// A header field of the stored header, unfolded; `found` tells whether the
// message has one.
std::string StoredHeader(const cMailMessage& msg, std::string_view name, bool& found) {
  found = false;
  std::string value;
  if (!msg.Headers) return value;
  bool in_field = false;
  for (const std::string& line : *msg.Headers) {
    if (line.empty()) {
      if (found) break;
      continue;
    }
    if (line[0] == ' ' || line[0] == '\t') {
      if (in_field) value += line;
      continue;
    }
    if (in_field) break;
    if (line.size() > name.size() && line[name.size()] == ':' && StartsWithText(line, name)) {
      found = in_field = true;
      value = line.substr(name.size() + 1);
    }
  }
  return value;
}

// The raw field when the message kept its header (display names there still
// hold their quotes and encoded words), else the record's field.
std::vector<MailAddress> Field(const cMailMessage& msg, std::string_view name, const std::string& fallback) {
  bool found = false;
  const std::string raw = StoredHeader(msg, name, found);
  return ParseAddressList(found ? raw : fallback);
}

bool Contains(const std::vector<MailAddress>& list, const std::string& address) {
  for (const MailAddress& a : list)
    if (SameAddress(a.address, address)) return true;
  return false;
}

bool IsOwn(const StringList& own, const std::string& address) {
  for (const std::string& o : own)
    if (SameAddress(o, address)) return true;
  return false;
}

// Adds the entries not yet in `seen` and not the user's own.
void AddNew(std::vector<MailAddress>& into, std::vector<MailAddress>& seen, const std::vector<MailAddress>& from,
            const StringList& own) {
  for (const MailAddress& a : from) {
    if (IsOwn(own, a.address) || Contains(seen, a.address)) continue;
    seen.push_back(a);
    into.push_back(a);
  }
}

// The "<...>" identifiers of a field, in order.
StringList MessageIds(std::string_view text) {
  StringList ids;
  size_t pos = 0;
  while ((pos = text.find('<', pos)) != std::string_view::npos) {
    const size_t close = text.find('>', pos);
    if (close == std::string_view::npos) break;
    std::string_view id = text.substr(pos, close - pos + 1);
    bool clean = id.size() > 2;
    for (char c : id) clean = clean && static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 127;
    if (clean) ids.emplace_back(id);
    pos = close + 1;
  }
  return ids;
}

// References grow with every answer; past this many the first one and the
// latest ones are kept.
constexpr size_t kMaxReferences = 20;

}  // namespace

ReplyAddresses ReplyRecipients(const cMailMessage& source, bool reply_all, const StringList& own) {
  std::vector<MailAddress> author = Field(source, "Reply-To", source.ReplyTo);
  if (author.empty()) author = Field(source, "From", source.From);
  const std::vector<MailAddress> to = Field(source, "To", source.To);
  const std::vector<MailAddress> cc = Field(source, "CC", source.CC);

  std::vector<MailAddress> seen, primary, copies;
  AddNew(primary, seen, author, own);
  const bool from_user = primary.empty() && !author.empty();
  if (from_user) {
    // Answering one's own mail goes on to the people it went to.
    AddNew(primary, seen, to, own);
    if (reply_all) AddNew(copies, seen, cc, own);
  } else if (reply_all) {
    AddNew(copies, seen, to, own);
    AddNew(copies, seen, cc, own);
  }
  return {FormatAddressList(primary), FormatAddressList(copies)};
}

StringList ThreadingHeaders(const cMailMessage& source) {
  bool found = false;
  StringList own_id = MessageIds(StoredHeader(source, "Message-ID", found));
  if (own_id.empty()) own_id = MessageIds(source.MessageID);
  if (own_id.empty()) return {};
  StringList refs = MessageIds(StoredHeader(source, "References", found));
  if (refs.empty()) {
    StringList parent = MessageIds(StoredHeader(source, "In-Reply-To", found));
    if (parent.size() == 1) refs = parent;
  }
  refs.push_back(own_id.front());
  if (refs.size() > kMaxReferences) refs.erase(refs.begin() + 1, refs.end() - (kMaxReferences - 1));

  StringList lines{"In-Reply-To: " + own_id.front()};
  std::string line = "References:";
  for (const std::string& id : refs) {
    if (line.size() + 1 + id.size() > 76 && line != "References:") {
      lines.push_back(line);
      line.clear();
    }
    line += " " + id;
  }
  lines.push_back(line);
  return lines;
}

StringList ThreadingLinesOf(const StringList& header_lines) {
  StringList out;
  bool in_field = false;
  for (const std::string& line : header_lines) {
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      if (in_field) out.push_back(line);
      continue;
    }
    in_field = StartsWithText(line, "In-Reply-To:") || StartsWithText(line, "References:");
    if (in_field) out.push_back(line);
  }
  return out;
}

}  // namespace qm
