/*
 * Runs a callable, or the delivery of one Qt event, inside a try block, so that an exception
 * escaping either is reported through ReportError and control goes back to the caller instead of
 * ending the program.
 */
#include "ui/main/main_error_guard.h"

#include <exception>
#include <string>

#include "shell/report_error.h"

namespace qm {

namespace {

void ReportUnhandled(const char* what) { ReportError(std::string("Unhandled error: ") + what); }

}  // namespace

void RunGuarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    ReportUnhandled(e.what());
  } catch (...) {
    ReportUnhandled("unknown exception");
  }
}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ReportUnhandled(e.what());
  } catch (...) {
    ReportUnhandled("unknown exception");
  }
  // Reached only after an exception was caught, so such an event counts as not handled.
  return false;
}

}  // namespace qm
