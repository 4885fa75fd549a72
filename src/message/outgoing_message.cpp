#include "message/outgoing_message.h"

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "message/header_encoding.h"
#include "message/internet_dates.h"
#include "message/message_id.h"
#include "message/mime_types.h"
#include "message/product_info.h"
#include "message/reply_recipients.h"
#include "message/transfer_encodings.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "shell/text_utils.h"

namespace qm {

namespace {

const std::string kContinuation(14, ' ');

const StringList& ListOf(const std::shared_ptr<StringList>& list) {
  static const StringList kEmpty;
  return list ? *list : kEmpty;
}

// How the text goes out. A message that is ASCII throughout, in lines the
// wire allows, is sent exactly as it always was: 7bit with no charset.
// Anything else is UTF-8, 8bit, or quoted-printable when a line is too long
// for the wire or the server takes no 8-bit text.
struct TextForm {
  bool utf8 = false;
  const char* encoding = "7bit";
};

// The body alone: ASCII goes as 7bit, other text as 8-bit UTF-8, or
// quoted-printable when a line is too long for the wire or the server takes
// no 8-bit text.
TextForm BodyTextForm(const cMailMessage& msg, bool ascii, bool eight_bit = true) {
  bool too_long = false;
  for (const std::string& line : ListOf(msg.Body)) {
    if (ascii && !IsAsciiText(line)) ascii = false;
    if (line.size() > kMaxLineLength) too_long = true;
  }
  if (ascii && !too_long) return {};
  return {true, too_long || !eight_bit ? "quoted-printable" : "8bit"};
}

TextForm ChooseTextForm(const cMailMessage& msg, bool eight_bit = true) {
  bool ascii = IsAsciiText(msg.Subject) && IsAsciiText(msg.From) && IsAsciiText(msg.To) &&
               IsAsciiText(msg.CC) && IsAsciiText(msg.Organization) && IsAsciiText(msg.ReplyTo);
  return BodyTextForm(msg, ascii, eight_bit);
}

// A line break inside a field would start a header line of its own.
std::string OneLine(std::string value) {
  for (char& c : value)
    if (c == '\r' || c == '\n') c = ' ';
  return value;
}

void AddLines(StringList& out, StringList lines) {
  for (std::string& l : lines) out.push_back(std::move(l));
}

std::string TextContentType(const cMailMessage& msg) {
  return msg.IsHTML ? "text/html" : "text/plain";
}

// "=?us-ascii?Q?...?=" words for a run of text with no blank to fold at.
void AddAsciiWords(std::string_view run, std::string& line, StringList& out) {
  constexpr size_t kChunk = 40;
  char hex[4];
  for (size_t pos = 0; pos < run.size(); pos += kChunk) {
    std::string word = "=?us-ascii?Q?";
    for (char c : run.substr(pos, kChunk)) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (u > 32 && u < 127 && c != '=' && c != '?' && c != '_') {
        word += c;
      } else {
        std::snprintf(hex, sizeof hex, "=%02X", u);
        word += hex;
      }
    }
    word += "?=";
    if (!line.empty() && line.size() + 1 + word.size() > kFoldedLineLimit) {
      out.push_back(line);
      line.clear();
    }
    line += (line.empty() ? " " : " ") + word;
  }
}

// A header line past what the wire allows is folded at its blanks; a run
// too long even so (a Subject without blanks) becomes encoded words.
void FoldLongHeaderLines(StringList& lines) {
  StringList out;
  for (std::string& l : lines) {
    if (l.size() <= kMaxLineLength) {
      out.push_back(std::move(l));
      continue;
    }
    const size_t colon = l.find(':');
    const bool unstructured = StartsWithText(l, "Subject:") || StartsWithText(l, "Organization:");
    std::string line = l.substr(0, colon + 1);
    size_t pos = colon + 1;
    while (pos < l.size()) {
      while (pos < l.size() && l[pos] == ' ') ++pos;
      if (pos >= l.size()) break;
      size_t end = l.find(' ', pos);
      if (end == std::string::npos) end = l.size();
      const std::string_view word(l.data() + pos, end - pos);
      if (word.size() > kMaxLineLength - 2 && unstructured) {
        AddAsciiWords(word, line, out);
      } else {
        if (line.size() + 1 + word.size() > kFoldedLineLimit && line.find_first_not_of(' ') != std::string::npos &&
            line.back() != ':') {
          out.push_back(line);
          line.clear();
        }
        line += ' ';
        line += word;
      }
      pos = end;
    }
    out.push_back(line);
  }
  lines = std::move(out);
}

void AddHeaderLines(const cMailMessage& msg, const TextForm& form, bool with_bcc, StringList& lines) {
  // A reply keeps the threading lines it was set up with (they live only in
  // the stored header).
  StringList threading = ThreadingLinesOf(ListOf(msg.Headers));
  AddLines(lines, EncodeAddressHeader("From", OneLine(msg.From)));
  AddLines(lines, EncodeTextHeader("Subject", OneLine(msg.Subject)));
  // A message to BCC recipients only still names its recipients somehow.
  if (TrimBlanks(msg.To).empty())
    lines.push_back("To: undisclosed-recipients:;");
  else
    AddLines(lines, EncodeAddressHeader("To", OneLine(msg.To)));
  if (!msg.CC.empty()) AddLines(lines, EncodeAddressHeader("CC", OneLine(msg.CC)));
  if (with_bcc && !msg.BCC.empty()) AddLines(lines, EncodeAddressHeader("BCC", OneLine(msg.BCC)));
  lines.push_back("Date: " + FormatInternetDate(msg.Date));
  lines.push_back("Lines: " + std::to_string(ListOf(msg.Body).size()));
  lines.push_back("Message-ID: " + OneLine(msg.MessageID));
  AddLines(lines, std::move(threading));
  if (!msg.Organization.empty())
    AddLines(lines, EncodeTextHeader("Organization", OneLine(msg.Organization)));
  if (!msg.ReplyTo.empty()) AddLines(lines, EncodeAddressHeader("Reply-To", OneLine(msg.ReplyTo)));
  lines.push_back("Mime-Version: 1.0");
  if (!form.utf8) {
    lines.push_back("Content-Transfer-Encoding: 7bit");
  } else if (msg.HasAttachments) {
    // The multipart body is as wide as its widest part.
    lines.push_back(std::string("Content-Transfer-Encoding: ") +
                    (std::string_view(form.encoding) == "8bit" ? "8bit" : "7bit"));
  } else {
    lines.push_back("Content-Type: " + TextContentType(msg) + "; charset=utf-8");
    lines.push_back(std::string("Content-Transfer-Encoding: ") + form.encoding);
  }
  if (!OptionsIni || OptionsIni->ReadBool("Options", "AddAppID", true))
    lines.push_back("X-Mailer: " + GetProductText());
  FoldLongHeaderLines(lines);
}

void AddBody(const cMailMessage& msg, const TextForm& form, StringList& lines) {
  if (std::string_view(form.encoding) == "quoted-printable")
    AddLines(lines, QuotedPrintableEncodeLines(ListOf(msg.Body)));
  else
    lines.insert(lines.end(), ListOf(msg.Body).begin(), ListOf(msg.Body).end());
}

// Throws qm::FileError when the file cannot be read.
StringList Base64LinesOfFile(const std::string& path) {
  std::istringstream in(ReadFileBytes(path));
  std::ostringstream out;
  Base64EncodeFile(in, out);
  return SplitLines(out.str());
}

void AddAttachment(const std::string& path, const std::string& delimiter, StringList& lines) {
  const std::string name = ExtractFileName(path);
  StringList content = Base64LinesOfFile(path);
  lines.push_back("");
  lines.push_back(delimiter);
  lines.push_back("Content-Type: " + GetMimeTypeForFile(path) + ";");
  lines.push_back(kContinuation + EncodeParameter("name", name));
  lines.push_back("Content-Transfer-Encoding: base64");
  lines.push_back("Content-Disposition: attachment;");
  // Readers that look only at the disposition still find an encoded name.
  if (NeedsParameterEncoding(name)) lines.push_back(kContinuation + EncodeParameter("filename", name));
  lines.push_back("");
  AddLines(lines, std::move(content));
}

// The multipart/mixed body: its two header lines, the text part and one
// Base64 part per attachment file. A file gone from the disk stops a send
// (the mail would go out without it); an export keeps the rest of the message.
void AddMultipartBody(const cMailMessage& msg, const TextForm& form, StringList& lines,
                      bool missing_file_is_error = true) {
  const std::string boundary = NewBoundary();
  const std::string delimiter = "--" + boundary;
  lines.push_back("Content-type: multipart/mixed;");
  lines.push_back(kContinuation + "boundary=\"" + boundary + "\"");
  lines.push_back("");
  lines.push_back("This is a multi-part message in MIME format.");
  lines.push_back("");
  lines.push_back(delimiter);
  if (form.utf8) {
    lines.push_back("Content-Type: " + TextContentType(msg) + "; charset=utf-8");
    lines.push_back(std::string("Content-Transfer-Encoding: ") + form.encoding);
  } else {
    lines.push_back("Content-Type: " + TextContentType(msg) + ";");
  }
  lines.push_back("");
  AddBody(msg, form, lines);
  for (const std::string& path : ListOf(msg.Attachments)) {
    if (!FileExists(path)) {
      if (missing_file_is_error) throw FileError::FromErrno("Cannot read attachment", path, ENOENT);
      continue;
    }
    AddAttachment(path, delimiter, lines);
  }
  lines.push_back("");
  lines.push_back(delimiter + "--");
}

}  // namespace

void BuildHeaderLines(const cMailMessage& msg, StringList& lines) {
  // `lines` may be the record's own header list, read while building.
  StringList built;
  AddHeaderLines(msg, ChooseTextForm(msg), true, built);
  lines = std::move(built);
}

StringList BuildMessageLines(const cMailMessage& msg, bool eight_bit) {
  const TextForm form = ChooseTextForm(msg, eight_bit);
  StringList lines;
  AddHeaderLines(msg, form, false, lines);
  if (!msg.HasAttachments) {
    lines.push_back("");
    AddBody(msg, form, lines);
    return lines;
  }

  AddMultipartBody(msg, form, lines);
  return lines;
}

StringList BuildMimeLines(const cMailMessage& msg) {
  const TextForm form = BodyTextForm(msg, true);
  StringList lines{"MIME-Version: 1.0"};
  if (msg.HasAttachments) {
    AddMultipartBody(msg, form, lines, false);
    return lines;
  }
  lines.push_back("Content-Type: " + TextContentType(msg) + "; charset=" + (form.utf8 ? "utf-8" : "us-ascii"));
  lines.push_back(std::string("Content-Transfer-Encoding: ") + form.encoding);
  lines.push_back("");
  AddBody(msg, form, lines);
  return lines;
}

}  // namespace qm
