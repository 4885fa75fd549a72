/*
 * Runs a cMailExporter on the task thread. Reports go to the task log, and progress callbacks move
 * the task window's bar and check the Stop request. When the run ends, a summary is logged and
 * shown.
 */
#include "exchange/export_mail_task.h"

#include <chrono>

#include "shell/report_error.h"
#include "transport/task_queue.h"

namespace qm {

void cExportMailTask::SetExport(const std::string& source, const std::string& dest, TExportFormat format) {
  source_ = source;
  dest_ = dest;
  format_ = format;
}

bool cExportMailTask::RunTask() {
  cTask::RunTask();
  UpdateStatusMessage("Exporting " + source_);
  cMailExporter exporter(format_);
  exporter.OnReport = [this](const std::string& line) { LogLine(line, kLogBlue); };
  using Clock = std::chrono::steady_clock;
  Clock::time_point last = Clock::now();
  bool stopped = false;
  exporter.OnProgress = [&](const cExportProgress& p) {
    // A call within 200 ms of the last handled one, the first call included, continues without
    // updating the bar or checking Stop.
    if (Clock::now() - last < std::chrono::milliseconds(200)) return true;
    last = Clock::now();
    SetProgressMaximum(p.total);
    SetProgressPosition(p.messages + p.failed);
    // The stop flag is read on the main thread through Synchronize.
    Synchronize([&] { stopped = TasksWindow && TasksWindow->StopRequested; });
    return !stopped;
  };
  bool ok = exporter.Run(source_, dest_);
  const cExportProgress& p = exporter.Progress();
  std::string summary = ExportSummary(p) + " to " + dest_;
  if (stopped) summary += " (stopped)";
  LogLine(summary, kLogBlack);
  UpdateStatusMessage(summary);
  if (!ok && !stopped) ReportTaskError(QuotedStr("Not every message could be exported") + " has occured while exporting");
  FinishTask();
  return ok;
}

}  // namespace qm
