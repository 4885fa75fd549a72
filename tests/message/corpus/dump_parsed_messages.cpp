// dump_parsed_messages DATA_DIR FILE...: parses each message file as the
// fetch does and prints one JSON object a line with the fields the corpus
// comparison reads. Attachments are printed (Base64) and removed, so every
// message starts with an empty attachments directory.
#include <cstdio>
#include <exception>
#include <string>

#include "message/address_display.h"
#include "message/parse_message.h"
#include "message/transfer_encodings.h"
#include "platform/date_time.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "store/mail_message.h"

namespace {

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Joins the escaped lines with commas; an empty list gives "[]".
std::string JsonList(const qm::StringList& lines) {
  std::string out = "[";
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "," : "") + Json(lines[i]);
  return out + "]";
}

}  // namespace

int main(int argc, char** argv) {
  // Without a data directory, prints usage and exits with 2; with one but no files, nothing is
  // printed and the exit is 0.
  if (argc < 2) {
    std::fprintf(stderr, "usage: dump_parsed_messages DATA_DIR FILE...\n");
    return 2;
  }
  // Sets the data directory under which parsed attachments are written.
  qm::InitialisePaths(argv[1]);
  for (int i = 2; i < argc; ++i) {
    qm::cMailMessage msg;
    qm::InitMessage(msg);
    std::string line = "{\"file\":" + Json(argv[i]);
    try {
      // On a parse error the message is recorded in "error", and the fields are still printed from
      // whatever msg holds.
      qm::ParseMessageFile(argv[i], msg);
    } catch (const std::exception& e) {
      line += ",\"error\":" + Json(e.what());
    }
    line += ",\"subject\":" + Json(msg.Subject) + ",\"from\":" + Json(msg.From) +
            ",\"from_name\":" + Json(msg.FromName) + ",\"from_address\":" + Json(msg.FromAddress) +
            ",\"to\":" + Json(qm::DecodeAddressesForDisplay(msg.To)) +
            ",\"cc\":" + Json(qm::DecodeAddressesForDisplay(msg.CC)) +
            ",\"reply_to\":" + Json(qm::DecodeAddressesForDisplay(msg.ReplyTo)) +
            ",\"date\":" + (msg.Date == 0 ? std::string("null") : std::to_string(qm::DateTimeToUnix(msg.Date))) +
            ",\"is_html\":" + (msg.IsHTML ? "true" : "false") + ",\"body\":" + JsonList(*msg.Body) +
            ",\"attachments\":[";
    for (size_t a = 0; a < msg.Attachments->size(); ++a) {
      const std::string& path = (*msg.Attachments)[a];
      line += std::string(a ? "," : "") + "{\"name\":" + Json(qm::ExtractFileName(path)) +
              ",\"data\":" + Json(qm::Base64EncodeLine(qm::ReadFileBytes(path))) + "}";
      // The file is removed only after its bytes have been printed.
      qm::RemoveFile(path);
    }
    line += "]}\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Pairs with InitMessage above, once for each file.
    qm::FreeMessage(msg);
  }
  return 0;
}
