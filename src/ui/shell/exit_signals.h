#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, a kill, a closed terminal) end the
// program the way File > Exit does. The handler only writes a byte to a pipe;
// the event loop reads it and calls `on_signal` on the UI thread.
#include <functional>

class QObject;

namespace qm {

// The notifier lives as long as `parent`. False when the pipe cannot be made.
bool InstallExitSignals(QObject* parent, std::function<void()> on_signal);

}  // namespace qm
