#include "shell/command_line.h"

#include "shell/text_utils.h"

namespace qm {

namespace {

// Adds an address to a comma-separated list.
void AddTo(std::string& list, const std::string& address) {
  if (address.empty()) return;
  if (!list.empty()) list += ", ";
  list += address;
}

}  // namespace

void SplitMailtoUrl(const std::string& url, std::string& address, std::string& subject, std::string* body) {
  address.clear();
  subject.clear();
  if (body) body->clear();
  // "mailto:" in any case; the rest keeps its case.
  std::string_view rest = url.size() > 7 ? std::string_view(url).substr(7) : std::string_view();
  const size_t query = rest.find('?');
  address = PercentDecode(rest.substr(0, query));
  if (query == std::string_view::npos) return;
  std::string_view fields = rest.substr(query + 1);
  while (!fields.empty()) {
    const size_t amp = fields.find('&');
    const std::string_view field = fields.substr(0, amp);
    fields = amp == std::string_view::npos ? std::string_view() : fields.substr(amp + 1);
    const size_t eq = field.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string name = LowerCaseAscii(PercentDecode(field.substr(0, eq)));
    const std::string value = PercentDecode(field.substr(eq + 1));
    if (name == "subject") subject = value;
    else if (name == "body" && body) *body = value;
    else if (name == "to") AddTo(address, value);
  }
}

CommandLineInfo ParseCommandLine(const std::vector<std::string>& args) {
  CommandLineInfo info;
  for (size_t i = 0; i < args.size(); ++i) {
    if (SameTextAscii(args[i], "-newmail")) {
      ++i;
      if (i < args.size()) SplitMailtoUrl(args[i], info.address, info.subject, &info.body);
    } else {
      info.attach = args[i];
    }
  }
  // A bare "-newmail" (the desktop entry started without a URL) asks for
  // nothing: the main window alone.
  info.has_command_line =
      !info.address.empty() || !info.subject.empty() || !info.body.empty() || !info.attach.empty();
  return info;
}

}  // namespace qm
