#pragma once
// A data directory of its own for a parser fuzz target, removed when the run
// ends, with error reports silenced.
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "shell/report_error.h"

namespace fuzz {

class QuietSink : public qm::ErrorSink {
 public:
  void Report(const std::string&, bool) override {}
};

// Makes the directory, points the program's paths at it and returns it.
inline const std::string& MakeDataDirectory() {
  static std::string root;
  std::string tmpl = qm::SystemTempDir() + "quill-fuzz-XXXXXX";
  char* made = mkdtemp(tmpl.data());
  if (!made) std::abort();
  root = qm::IncludeTrailingSlash(made);
  // No litter in the temp directory once the run ends.
  std::atexit([] { qm::RemoveDirectoryTree(root); });
  qm::InitialisePaths(root);
  qm::SetErrorSink(std::make_shared<QuietSink>());
  return root;
}

}  // namespace fuzz
