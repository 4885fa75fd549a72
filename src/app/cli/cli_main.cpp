/*
 * Dispatches quillmar-cli's first argument to a command registered by a static CommandRegistration
 * object, passing the remaining arguments. Commands live in a function-local static map, so
 * registrations made during static initialisation of other translation units find it already
 * built. Exit 2 means a usage error and 1 a failure or uncaught exception.
 */
#include <cstdio>
#include <exception>
#include <map>

#include "accounts/password_keyring.h"
#include "app/cli/cli_command.h"
#include "platform/app_dir.h"
#include "shell/app_paths.h"

namespace qm::cli {

namespace {

struct Entry {
  std::string usage;
  CommandFn fn;
};

std::map<std::string, Entry>& Commands() {
  static std::map<std::string, Entry> commands;
  return commands;
}

void PrintUsage() {
  std::fprintf(stderr, "usage: quillmar-cli COMMAND ...\n");
  for (const auto& [name, e] : Commands()) std::fprintf(stderr, "  %s\n", e.usage.c_str());
}

}  // namespace

CommandRegistration::CommandRegistration(const char* name, const char* usage, CommandFn fn) {
  // A later registration under the same name replaces the earlier one.
  Commands()[name] = Entry{usage, std::move(fn)};
}

int UsageError(const std::string& text) {
  std::fprintf(stderr, "quillmar-cli: %s\n", text.c_str());
  return 2;
}

// Sets up the data paths, then the keyring. Any exception is printed and turns into false.
bool OpenDataDirectory() {
  try {
    InitialisePaths(ResolveAppDir());
    OpenPasswordKeyring();
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmar-cli: %s\n", e.what());
    return false;
  }
}

}  // namespace qm::cli

int main(int argc, char** argv) {
  using namespace qm::cli;
  if (argc < 2) {
    PrintUsage();
    return 2;
  }
  // The first argument must match a registered name exactly; anything else prints the usage list.
  auto it = Commands().find(argv[1]);
  if (it == Commands().end()) {
    PrintUsage();
    return 2;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  try {
    return it->second.fn(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmar-cli: %s\n", e.what());
    return 1;
  }
}
