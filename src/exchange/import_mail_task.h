#pragma once
// cImportMailTask: an import from another client's mail store run as a task
// on the task queue, so the task window shows its progress and Stop ends it
// after the message in hand (what was stored stays).
#include <functional>
#include <memory>
#include <string>

#include "exchange/mail_importer.h"
#include "transport/task.h"

namespace qm {

class cImportMailTask : public cTask {
 public:
  std::string GetTaskName() const override { return "Import mail"; }
  std::string GetTaskType() const override { return "Import"; }

  // Before queuing: the source path and the directory of the mail tree it
  // goes into (ending in "/").
  void SetImport(const std::string& source, const std::string& into_dir, const cImportOptions& options);
  // Receives each skipped message's report on the worker thread too.
  std::function<void(const std::string&)> OnReport;
  // Filled in as the task runs (the task itself is gone when the run ends).
  std::shared_ptr<cImportProgress> Result = std::make_shared<cImportProgress>();

 protected:
  bool RunTask() override;

 private:
  bool StopWanted();

  std::string source_;
  std::string into_dir_;
  cImportOptions options_;
};

// "Imported 12 message(s) into 3 mailbox(es), 2 already there, 1 skipped".
std::string ImportSummary(const cImportProgress& p);

}  // namespace qm
