/*
 * Converts a message to and from its stored item, and reads parts of an item without a full
 * decode. An item starts with a little-endian int32 length and the first part: 18 CR LF lines
 * holding ten text fields, six flags as "1"/"0" and two more fields. Next come the date as 8 raw
 * bytes, then Reserved and Size as int32. Then an int32 length and the second part: a boundary
 * line, the headers, the boundary again and the body. The attachment lines follow up to the end.
 * DecodeMessageSummary and ItemBodyText walk the same layout but stop at what they need.
 */
#include "store/mail_message.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "platform/line_views.h"
#include "store/message_summary.h"

namespace qm {

namespace {

constexpr int kFirstTextLines = 18;

// Little-endian whatever the host, matching Reader::Raw.
void PutInt32(std::string& out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

void PutDouble(std::string& out, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// A bounds-checked little-endian cursor over an item; any read past the end throws runtime_error,
// which the decoders pass on to their callers.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  uint64_t Raw(int bytes) {
    Need(bytes);
    uint64_t u = 0;
    for (int i = 0; i < bytes; ++i) u |= uint64_t(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
    pos_ += bytes;
    return u;
  }
  int32_t Int32() { return static_cast<int32_t>(static_cast<uint32_t>(Raw(4))); }
  double Double() {
    uint64_t u = Raw(8);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
  }
  std::string_view Bytes(int32_t n) {
    if (n < 0) throw std::runtime_error("Invalid message item: negative length");
    Need(static_cast<size_t>(n));
    std::string_view v = data_.substr(pos_, n);
    pos_ += n;
    return v;
  }
  std::string_view Rest() const { return data_.substr(pos_); }

 private:
  void Need(size_t n) const {
    // pos_ never passes the end, so this subtraction cannot wrap.
    if (data_.size() - pos_ < n) throw std::runtime_error("Invalid message item: it ends too early");
  }
  std::string_view data_;
  size_t pos_ = 0;
};

// A field holding a line break would move every later field of the item,
// and a NUL would end the item's text there when it is read back.
void AppendField(std::string& out, const std::string& value) {
  // Only the appended bytes are scanned, so "a\nb" is stored as "a b\r\n".
  size_t start = out.size();
  out.append(value);
  for (size_t i = start; i < out.size(); ++i)
    if (out[i] == '\r' || out[i] == '\n' || out[i] == '\0') out[i] = ' ';
  out.append("\r\n");
}

// List lines, each with CR LF: a NUL inside would cut off every later line
// of the item. Copied in one pass into room made once; the NULs are looked
// for in the copy.
void AppendListLines(std::string& out, const StringList& lines) {
  size_t total = 0;
  for (const auto& l : lines) total += l.size() + 2;
  const size_t start = out.size();
  out.resize(start + total);
  char* d = out.data() + start;
  for (const auto& l : lines) {
    std::memcpy(d, l.data(), l.size());
    d += l.size();
    *d++ = '\r';
    *d++ = '\n';
  }
  // memchr jumps from one NUL to the next across all the copied lines.
  char* end = out.data() + out.size();
  for (char* p = out.data() + start; (p = static_cast<char*>(std::memchr(p, '\0', static_cast<size_t>(end - p))));)
    *p++ = ' ';
}

void AppendFlag(std::string& out, bool v) { out.append(v ? "1\r\n" : "0\r\n"); }

[[noreturn]] void ThrowShortFirstPart(size_t lines) {
  throw std::runtime_error("Invalid message item: the first part has " + std::to_string(lines) + " lines");
}

// Mixes the clock's high half into its low half, so the seed varies with the time.
int32_t ClockSeed() {
  auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
  return static_cast<int32_t>(static_cast<uint32_t>(ticks ^ (ticks >> 32)));
}

}  // namespace

void InitMessage(cMailMessage& msg) {
  // Every list starts empty but present, so the decoders can push into them without checks.
  msg = cMailMessage{};
  msg.Date = Now();
  msg.Body = std::make_shared<StringList>();
  msg.Headers = std::make_shared<StringList>();
  msg.Attachments = std::make_shared<StringList>();
}

void FreeMessage(cMailMessage& msg) {
  try {
    if (msg.Attachments) {
      // Entries are removed last first through DeleteAttachmentEntry, which leaves HasAttachments
      // false at the end.
      while (!msg.Attachments->empty())
        DeleteAttachmentEntry(msg, static_cast<int>(msg.Attachments->size()) - 1);
    }
    // Clearing the shared lists releases their contents for every copy too.
    if (msg.Body) msg.Body->clear();
    if (msg.Headers) msg.Headers->clear();
  } catch (...) {
  }
  msg.Body.reset();
  msg.Headers.reset();
  msg.Attachments.reset();
}

std::string EncodeMessageWithSeed(const cMailMessage& msg, int32_t seed) {
  std::string out;
  // Any exception is swallowed, and the text built so far is returned.
  try {
    std::string first;
    for (const std::string* f : {&msg.Subject, &msg.From, &msg.FromName, &msg.FromAddress, &msg.ReplyTo,
                                 &msg.To, &msg.CC, &msg.BCC, &msg.MessageID, &msg.Account})
      AppendField(first, *f);
    AppendFlag(first, msg.IsHTML);
    AppendFlag(first, msg.Read);
    AppendFlag(first, msg.Complete);
    AppendFlag(first, msg.HasAttachments);
    AppendFlag(first, msg.Answered);
    AppendFlag(first, msg.ReservedFlag);
    AppendField(first, msg.SourceRef);
    AppendField(first, msg.Organization);
    // Sized once: a large body would otherwise be copied as the text grows.
    size_t lines = 0;
    for (const auto& list : {msg.Headers, msg.Body, msg.Attachments})
      if (list)
        for (const auto& l : *list) lines += l.size() + 2;
    out.reserve(first.size() + lines + 128);
    PutInt32(out, static_cast<int32_t>(first.size()));
    out += first;
    PutDouble(out, msg.Date);
    PutInt32(out, msg.Reserved);
    PutInt32(out, msg.Size);

    // The seed makes it unlikely that the boundary equals a header or body line; DecodeMessage
    // ends the headers at the first line equal to it.
    const std::string boundary =
        "!QM36_xMailBoundary" + std::to_string(seed) + "_" + std::to_string(seed);
    // The second part's length is written as 0 now and patched once the headers and body are in;
    // the attachments follow outside that length.
    size_t len_pos = out.size();
    PutInt32(out, 0);
    size_t start = out.size();
    AppendLine(out, boundary);
    if (msg.Headers) AppendListLines(out, *msg.Headers);
    AppendLine(out, boundary);
    if (msg.Body) AppendListLines(out, *msg.Body);
    uint32_t t2 = static_cast<uint32_t>(out.size() - start);
    for (int i = 0; i < 4; ++i) out[len_pos + i] = static_cast<char>((t2 >> (8 * i)) & 0xFF);
    if (msg.Attachments) AppendListLines(out, *msg.Attachments);
  } catch (...) {
  }
  return out;
}

std::string EncodeMessage(const cMailMessage& msg) { return EncodeMessageWithSeed(msg, ClockSeed()); }

void DecodeMessage(std::string_view item, bool with_body, cMailMessage& msg) {
  InitMessage(msg);
  Reader r(item);
  int32_t t1 = r.Int32();
  StringList first = SplitLines(r.Bytes(t1));
  // Extra lines are ignored; fewer than 18 throw.
  if (first.size() < kFirstTextLines) ThrowShortFirstPart(first.size());
  std::string* fields[] = {&msg.Subject, &msg.From, &msg.FromName, &msg.FromAddress, &msg.ReplyTo,
                           &msg.To,      &msg.CC,   &msg.BCC,      &msg.MessageID,   &msg.Account};
  for (int i = 0; i < 10; ++i) *fields[i] = first[i];
  bool* flags[] = {&msg.IsHTML, &msg.Read, &msg.Complete, &msg.HasAttachments, &msg.Answered, &msg.ReservedFlag};
  for (int i = 0; i < 6; ++i) *flags[i] = first[10 + i] == "1";
  msg.SourceRef = first[16];
  msg.Organization = first[17];
  msg.Date = r.Double();
  msg.Reserved = r.Int32();
  msg.Size = r.Int32();
  // Without the body, the rest of the item is never read, so a damaged second part goes unnoticed.
  if (!with_body) return;

  int32_t t2 = r.Int32();
  StringList second = SplitLines(r.Bytes(t2));
  if (!second.empty()) {
    const std::string& boundary = second[0];
    size_t i = 1;
    for (; i < second.size(); ++i) {
      // The headers end at the repeated boundary; with no second boundary, every line is a header
      // and the body stays empty.
      if (second[i] == boundary) break;
      msg.Headers->push_back(std::move(second[i]));
    }
    for (++i; i < second.size(); ++i) msg.Body->push_back(std::move(second[i]));
  }
  *msg.Attachments = SplitLines(r.Rest());
}

void DecodeMessageSummary(std::string_view item, cMessageSummary& out) {
  Reader r(item);
  std::string_view first = r.Bytes(r.Int32());
  std::string_view lines[kFirstTextLines];
  int count = 0;
  // The callback stops the walk once 18 lines are held, so the fixed array is never overrun.
  ForEachLine(first, [&](std::string_view line) {
    lines[count++] = line;
    return count < kFirstTextLines;
  });
  // Short of the fixed lines, `count` is the whole count.
  if (count < kFirstTextLines) ThrowShortFirstPart(count);
  out.Subject.assign(lines[0]);
  out.From.assign(lines[1]);
  out.FromName.assign(lines[2]);
  // Only the fields a list row needs are copied; the indexes follow the order
  // EncodeMessageWithSeed writes them in.
  out.To.assign(lines[5]);
  out.Account.assign(lines[9]);
  out.IsHTML = lines[10] == "1";
  out.Read = lines[11] == "1";
  out.HasAttachments = lines[13] == "1";
  out.Answered = lines[14] == "1";
  out.Date = r.Double();
  r.Int32();  // Reserved
  out.Size = r.Int32();
}

std::string_view ItemBodyText(std::string_view item) {
  Reader r(item);
  r.Bytes(r.Int32());
  r.Raw(8);  // Date
  r.Raw(8);  // Reserved and Size
  std::string_view second = r.Bytes(r.Int32());
  // Any text after a NUL is ignored.
  second = second.substr(0, second.find('\0'));
  // Lines end at CR LF, a lone CR or a lone LF, as SplitLines has them.
  size_t pos = 0;
  auto next_line = [&](std::string_view& line) {
    if (pos >= second.size()) return false;
    size_t end = second.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = second.size();
    line = second.substr(pos, end - pos);
    pos = end;
    // A CR LF pair is skipped as one break, and so is a lone CR or LF.
    if (pos < second.size()) pos += second.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
    return true;
  };
  std::string_view boundary, line;
  if (!next_line(boundary)) return {};
  // For example, the second part "B\r\nh\r\nB\r\nbody\r\n" takes "B" as the boundary, skips "h",
  // meets "B" and returns "body\r\n". Without a second boundary, the result is empty.
  while (next_line(line))
    if (line == boundary) return second.substr(pos);
  return {};
}

void AddAttachment(cMailMessage& msg, const std::string& path) {
  if (!msg.Attachments) msg.Attachments = std::make_shared<StringList>();
  msg.Attachments->push_back(path);
  msg.HasAttachments = true;
}

void DeleteAttachmentEntry(cMailMessage& msg, int index) {
  if (!msg.Attachments) return;
  if (index >= 0 && static_cast<size_t>(index) < msg.Attachments->size())
    msg.Attachments->erase(msg.Attachments->begin() + index);
  // HasAttachments follows whether any entry is left, even when the index was out of range.
  msg.HasAttachments = !msg.Attachments->empty();
}

}  // namespace qm
