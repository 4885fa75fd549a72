// quillmar-cli import-mail SOURCE [--into ACCOUNT/FOLDER]: another client's
// mail store (mbox, maildir, MH, .eml files, a Thunderbird mail directory)
// imported by the import task, as the window's File > Import does.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli/cli_command.h"
#include "exchange/import_mail_task.h"
#include "exchange/mail_places.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "store/ref_list.h"
#include "transport/task_ui_console.h"

namespace qm::cli {

namespace {

// Twenty-four hours in milliseconds, 86,400,000, which still fits in a 32-bit int.
constexpr int kRunTimeoutMs = 24 * 60 * 60 * 1000;

// Takes one positional SOURCE. --into and --variant each consume the next argument, and a missing
// or unknown variant is a usage error.
int ImportMailCommand(const std::vector<std::string>& args) {
  std::string source, into;
  cImportOptions options;
  bool verbose = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--into") {
      if (++i >= args.size()) return UsageError("--into needs ACCOUNT/FOLDER");
      into = args[i];
    } else if (a == "--variant") {
      if (++i >= args.size() || !ParseMboxVariant(args[i], options.variant))
        return UsageError("--variant needs auto, mboxo, mboxrd, mboxcl or mboxcl2");
    } else if (a == "--verbose" || a == "-v") {
      verbose = true;
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("unknown option '" + a + "'");
    } else if (!source.empty()) {
      return UsageError("only one SOURCE may be named");
    } else {
      source = a;
    }
  }
  if (source.empty()) return UsageError("usage: import-mail SOURCE [--into ACCOUNT/FOLDER]");
  if (!OpenDataDirectory()) return 1;
  std::string dir;
  try {
    // The --into value, empty when not given, is turned into the target directory. A thrown error
    // is printed and exits with 1.
    dir = IntoDirectory(into);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmar-cli: %s\n", e.what());
    return 1;
  }
  // An account named by the directory must exist under MailDir. An empty name means no account and
  // passes the check.
  const std::string account = AccountOfMailDir(dir);
  if (!account.empty() && !DirectoryExists(MailDir + account)) {
    std::fprintf(stderr, "quillmar-cli: no account named '%s' in %s\n", account.c_str(), MailDir.c_str());
    return 1;
  }
  options.account = account;

  cConsoleTaskHost host(std::cout, std::cerr);
  host.verbose = verbose;
  SetTaskHost(&host);
  auto* task = new cImportMailTask;
  // Without an account, the task runs under the name "Local".
  task->SetTaskParams(account.empty() ? "Local" : account, false, false);
  task->SetImport(source, dir, options);
  task->OnReport = [](const std::string& line) { std::fprintf(stderr, "quillmar-cli: %s\n", line.c_str()); };
  // The task is created with new and queued. It is not deleted here.
  task->QueueTask();
  // The exit status follows RunUntilIdle: 0 on success, otherwise 1.
  bool ok = host.RunUntilIdle(kRunTimeoutMs);
  SetTaskHost(nullptr);
  CloseAllMailboxes();
  return ok ? 0 : 1;
}

const CommandRegistration kImportMail(
    "import-mail", "import-mail SOURCE [--into ACCOUNT/FOLDER] [--variant auto|mboxo|mboxrd|mboxcl|mboxcl2]",
    ImportMailCommand);

}  // namespace

}  // namespace qm::cli
