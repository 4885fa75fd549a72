/*
 * The write end is a global because a signal handler receives no context. Both pipe ends are
 * non-blocking and close-on-exec.
 */
#include "ui/shell/exit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace qm {

namespace {

int g_write_end = -1;

void OnSignal(int) {
  // errno is saved and restored so the handler's write cannot change it under the interrupted
  // code.
  const int saved = errno;
  const char byte = 1;
  // A full pipe means a wake-up is pending already.
  [[maybe_unused]] ssize_t n = ::write(g_write_end, &byte, 1);
  errno = saved;
}

}  // namespace

bool InstallExitSignals(QObject* parent, std::function<void()> on_signal) {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  g_write_end = fds[1];
  const int read_end = fds[0];
  auto* notifier = new QSocketNotifier(read_end, QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [read_end, on_signal] {
    char buf[64];
    // The read end is non-blocking, so draining stops when the pipe is empty instead of blocking.
    // Several queued signals then cause a single callback.
    while (::read(read_end, buf, sizeof buf) > 0) {
    }
    on_signal();
  });
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  return true;
}

}  // namespace qm
