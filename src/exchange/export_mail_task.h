#pragma once
// cExportMailTask: an export run as a task, so the task window shows its
// progress and Stop ends it after the message in hand.
#include <string>

#include "exchange/mail_exporter.h"
#include "transport/task.h"

namespace qm {

class cExportMailTask : public cTask {
 public:
  std::string GetTaskName() const override { return "Export mail"; }
  std::string GetTaskType() const override { return "Export"; }

  // Before queuing: a mailbox file or a directory of the mail tree, and
  // where it goes.
  void SetExport(const std::string& source, const std::string& dest, TExportFormat format);

 protected:
  bool RunTask() override;

 private:
  std::string source_, dest_;
  TExportFormat format_ = TExportFormat::Mboxrd;
};

}  // namespace qm
