// quillmar-cli export-mail PLACE DEST [--format mboxrd|maildir|eml]: a
// mailbox, a folder or an account (named "ACCOUNT/FOLDER/MAILBOX") taken out
// to files other mail clients read.
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli/cli_command.h"
#include "exchange/mail_exporter.h"
#include "exchange/mail_places.h"
#include "store/ref_list.h"

namespace qm::cli {

namespace {

// Parses the arguments, resolves the place to a source, runs the exporter and prints its summary.
// Usage errors return 2 through UsageError. A failed open, resolve or run returns 1.
int ExportMailCommand(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  TExportFormat format = TExportFormat::Mboxrd;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--format") {
      // --format consumes the next argument. If no argument follows, or the name is not a known
      // format, it is a usage error.
      if (++i >= args.size() || !ParseExportFormat(args[i], format))
        return UsageError("--format needs mboxrd, maildir or eml");
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("unknown option '" + a + "'");
    } else {
      words.push_back(a);
    }
  }
  // Exactly two plain words are required: the place and the destination.
  if (words.size() != 2) return UsageError("usage: export-mail ACCOUNT/FOLDER/MAILBOX DEST [--format mboxrd|maildir|eml]");
  if (!OpenDataDirectory()) return 1;
  std::string source;
  try {
    source = ResolvePlace(words[0]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmar-cli: %s\n", e.what());
    return 1;
  }
  cMailExporter exporter(format);
  exporter.OnReport = [](const std::string& line) { std::fprintf(stderr, "quillmar-cli: %s\n", line.c_str()); };
  bool ok = exporter.Run(source, words[1]);
  // The summary is printed even when the run failed, before the mailboxes are closed.
  std::printf("%s\n", ExportSummary(exporter.Progress()).c_str());
  CloseAllMailboxes();
  return ok ? 0 : 1;
}

const CommandRegistration kExportMail("export-mail",
                                      "export-mail ACCOUNT/FOLDER/MAILBOX DEST [--format mboxrd|maildir|eml]",
                                      ExportMailCommand);

}  // namespace

}  // namespace qm::cli
