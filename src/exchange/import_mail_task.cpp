/*
 * Runs an import as a queued task. PlanImport turns the source into units, and cMailImporter
 * stores them. The importer's callbacks feed the task's log, status line, progress bar and the
 * shared Result. The Stop request is read on the main thread and ends the run. A summary is logged
 * either way, and an error is reported only for a failed run that was not stopped.
 */
#include "exchange/import_mail_task.h"

#include <chrono>
#include <exception>

#include "exchange/import_plan.h"
#include "exchange/mail_places.h"
#include "shell/report_error.h"
#include "store/tqdb.h"
#include "transport/task_queue.h"

namespace qm {

std::string ImportSummary(const cImportProgress& p) {
  return "Imported " + std::to_string(p.imported) + " message(s) into " + std::to_string(p.mailboxes) +
         " mailbox(es), " + std::to_string(p.duplicates) + " already there, " + std::to_string(p.skipped) +
         " skipped";
}

void cImportMailTask::SetImport(const std::string& source, const std::string& into_dir,
                                const cImportOptions& options) {
  source_ = source;
  into_dir_ = into_dir;
  options_ = options;
}

bool cImportMailTask::StopWanted() {
  bool stop = false;
  Synchronize([&] { stop = TasksWindow && TasksWindow->StopRequested; });
  return stop;
}

bool cImportMailTask::RunTask() {
  cTask::RunTask();
  std::vector<cImportUnit> units;
  try {
    UpdateStatusMessage("Looking for mail in " + source_);
    units = PlanImport(source_, into_dir_);
  } catch (const std::exception& e) {
    ReportTaskError(QuotedStr(e.what()) + " has occured while importing");
    FinishTask();
    return false;
  }
  LogLine("Importing " + source_ + ": " + std::to_string(units.size()) + " mailbox(es)", kLogBlack);
  // Progress is shown in thousandths of the planned source bytes.
  SetProgressMaximum(1000);

  // The importer flushes its mailboxes every few seconds and at the end;
  // a sync per message in between would only slow it down.
  JournalSyncDeferral deferred;
  cMailImporter importer(options_);
  importer.OnReport = [this](const std::string& line) {
    LogLine(line, kLogBlue);
    if (OnReport) OnReport(line);
  };
  using Clock = std::chrono::steady_clock;
  Clock::time_point last_check = Clock::now();
  std::string mailbox;
  importer.OnProgress = [&](const cImportProgress& p) {
    *Result = p;
    if (p.mailbox != mailbox) {
      mailbox = p.mailbox;
      UpdateStatusMessage("Importing into " + PlaceOfPath(mailbox));
    }
    if (Clock::now() - last_check < std::chrono::milliseconds(200)) return true;
    last_check = Clock::now();
    // For example, 300 MB done of 1,200 MB sets the bar to 250; with no byte total the bar is left
    // as it is.
    if (p.bytes_total > 0) SetProgressPosition(static_cast<int>(p.bytes_done * 1000 / p.bytes_total));
    return !StopWanted();
  };
  bool ok = importer.Run(units);
  *Result = importer.Progress();
  const std::string summary = ImportSummary(importer.Progress()) +
                              (importer.Stopped() ? " (stopped)" : "");
  LogLine(summary, kLogBlack);
  UpdateStatusMessage(summary);
  if (!ok && !importer.Stopped())
    ReportTaskError(QuotedStr("Not every mailbox of " + source_ + " could be imported") +
                    " has occured while importing");
  FinishTask();
  return ok;
}

}  // namespace qm
