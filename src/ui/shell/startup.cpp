#include "ui/shell/startup.h"

#include <fcntl.h>
#include <cerrno>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QUrl>
#include <exception>

#include "accounts/password_keyring.h"
#include "platform/app_dir.h"
#include "platform/desktop_integration.h"
#include "platform/file_system.h"
#include "platform/registry_store.h"
#include "shell/app_paths.h"
#include "shell/command_line.h"
#include "shell/default_client.h"
#include "shell/hand_off.h"
#include "shell/stored_passwords.h"
#include "shell/report_error.h"
#include "shell/text_utils.h"
#include "transport/dialup_hangup.h"
#include "ui/compose/compose_entry.h"
#include "ui/shell/default_client_prompt.h"
#include "ui/shell/error_dialog.h"
#include "ui/prompts/generic_prompt_dialog.h"
#include "ui/main/main_window.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/theme_colours.h"
#include "ui/shell/single_instance.h"
#include "platform/file_error.h"
#include "ui/shell/exit_signals.h"
#include "ui/main/main_error_guard.h"

namespace qm {

namespace {

// False when the process is to end.
bool AskStartupPassword() {
  if (!OptionsIni->ReadBool("Options", "PromptStartupPwd", false)) return true;
  bool unreadable = false;
  const std::string stored = ReadStartupPassword(&unreadable);
  if (unreadable) {
    // Nothing to compare with: a locked keyring must not open the program.
    QMessageBox::critical(nullptr, "Bad password",
                          "The start-up password is in the keyring, which cannot be read now. QM will now quit");
    return false;
  }
  auto [ok, typed] = PromptText<TfrmStartupPasswordPrompt>("");
  if (!ok) return false;
  if (typed == stored) return true;
  QMessageBox::critical(nullptr, "Bad password", "The password is wrong. QM will now quit");
  return false;
}

}  // namespace

std::string UnwritableDataPath() {
  // Settings and mailboxes are replaced through a new file beside them, so the
  // directories must take new files; the settings file must not be a directory
  // or on a read-only mount.
  for (const std::string& dir : {AppDir, MailDir}) {
    try {
      RemoveFile(CreateUniqueFile(dir, ".quill-write-test"));
    } catch (const FileError&) {
      return dir;
    }
  }
  const std::string options = AppDir + "Options.ini";
  if (PathExists(options)) {
    int fd = ::open(options.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return options;
    ::close(fd);
  }
  return "";
}

std::vector<std::string> NormaliseDesktopArguments(std::vector<std::string> args) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (!SameTextAscii(args[i], "-newmail")) continue;
    const std::string& next = args[i + 1];
    if (StartsWithText(next, "mailto:")) {
      ++i;
      continue;
    }
    std::string path = next;
    if (StartsWithText(next, "file://")) path = S(QUrl(Q(next)).toLocalFile());
    args.erase(args.begin() + static_cast<long>(i));
    args[i] = path;
  }
  return args;
}

void SetApplicationIdentity() {
  QApplication::setApplicationName("Torvane Quillmar");
  QApplication::setQuitOnLastWindowClosed(true);
  QApplication::setWindowIcon(QIcon::fromTheme("mail-client", QIcon::fromTheme("internet-mail")));
}

int RunQuillmar(int argc, char** argv) {
  TGuardedApplication app(argc, argv);
  SetApplicationIdentity();
  ApplyThemeFromEnvironment();

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const CommandLineInfo cmd = ParseCommandLine(NormaliseDesktopArguments(args));

  try {
    InitialisePaths(ResolveAppDir());
    const std::string unwritable = UnwritableDataPath();
    if (!unwritable.empty()) throw FileError(unwritable + " cannot be written to", EACCES);
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Torvane Quillmar",
                          QString("The data directory cannot be used:\n%1").arg(Q(e.what())));
    return 1;
  }
  SetErrorSink(std::make_shared<QtErrorSink>());

  // The marker listens from here on, before any question is asked: a start
  // during the password prompt, the default-client question or the first
  // account's dialog hands over to this one instead of running beside it.
  std::string no_instance_dir;
  const QString instance = InstanceServerName(AppDir, &no_instance_dir);
  auto* marker = new TfrmAppID(&app);
  const InstanceClaim claim = marker->Claim(instance);
  if (claim == InstanceClaim::kForeign || !no_instance_dir.empty()) {
    // Said rather than ending silently or handing a request to a stranger.
    QString why = claim == InstanceClaim::kForeign
                      ? QString("%1 does not belong to you, so it is not used.").arg(instance)
                      : Q(no_instance_dir);
    QMessageBox::warning(nullptr, "Torvane Quillmar",
                         QString("Quillmar cannot look for its running instance safely:\n%1\n\n"
                                 "It starts without noticing other starts.")
                             .arg(why));
  }
  if (claim == InstanceClaim::kRunning) {
    delete marker;
    // A start without a request brings the running window up.
    if (!cmd.has_command_line) return ContactRunningInstance(instance, true) ? 0 : 1;
    try {
      WriteHandOffFile(HandOffFile(), cmd);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "quillmar: cannot hand the request over: %s\n", e.what());
      return 1;
    }
    ContactRunningInstance(instance, true);
    return 0;
  }
  if (claim == InstanceClaim::kFailed && no_instance_dir.empty())
    std::fprintf(stderr, "quillmar: cannot listen for other starts\n");

  OpenPasswordKeyring();
  if (!AskStartupPassword()) return 0;

  {
    RegistryStore store(RegistryStore::DefaultPath());
    const std::string exe = ExecutablePath();
    CheckDefaultClient(*OptionsIni, store, exe, AskDefaultClientQuestion, [&] { RegisterDesktopEntry(exe); });
  }
  LoadRasLibrary();

  QApplication::setQuitOnLastWindowClosed(false);
  TfrmMain* main = nullptr;
  RunGuarded([&] { main = new TfrmMain; });
  if (!main) return 1;
  main->setAttribute(Qt::WA_DeleteOnClose);
  InstallExitSignals(main, [main] { main->ExitWithoutQuestions(); });
  QObject::connect(main, &QObject::destroyed, &app, &QApplication::quit);
  QObject::connect(marker, &TfrmAppID::NewMsgMessage, main, &TfrmMain::ReceiveHandOff);
  // Requests held since the instance check are taken once the loop runs, after
  // this start's own request below.
  marker->StartDelivering();

  main->ShowAtStart();
  if (OptionsIni->ReadBool("Options", "FetchOnStartup", false)) main->CheckMailOnAllAccounts();
  if (cmd.has_command_line) OpenComposeForRequest(cmd);

  int status = app.exec();
  ReleaseSettings();
  return status;
}

}  // namespace qm
