/*
 * Keeps one process-wide tracer in a function-local static; setting one replaces the last, and
 * tracing calls it only while one is set.
 */
#include "ui/widgets/window_entry_points_trace.h"

namespace qm {

namespace {
EntryPointTracer& Tracer() {
  static EntryPointTracer tracer;
  return tracer;
}
}  // namespace

void SetEntryPointTracer(EntryPointTracer tracer) { Tracer() = std::move(tracer); }

bool TraceWindowEntryPoint(const std::string& entry_point) {
  if (!Tracer()) return false;
  Tracer()(entry_point);
  return true;
}

}  // namespace qm
