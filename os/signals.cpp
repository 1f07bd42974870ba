// Terminating signals: the cleanup table and the handler that runs it.
#include "os/signals.h"

#include <csignal>
#include <initializer_list>
#include <unistd.h>

namespace {

constexpr int MAX_CLEANUPS = 8;
SignalCleanup cleanups[MAX_CLEANUPS];
volatile sig_atomic_t cleanup_count = 0;
bool installed = false;

void on_terminating_signal(int signal_number) {
  for (int i = cleanup_count - 1; i >= 0; --i) cleanups[i]();
  _exit(128 + signal_number);
}

sigset_t terminating_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void os_signals_install() {
  if (installed) return;
  installed = true;
  std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = on_terminating_signal;
  action.sa_mask = terminating_signals();
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

int os_signals_add_cleanup(SignalCleanup cleanup) {
  if (cleanup_count >= MAX_CLEANUPS) return -1;
  os_signals_block();
  cleanups[cleanup_count] = cleanup;
  cleanup_count = cleanup_count + 1;
  os_signals_unblock();
  return 0;
}

void os_signals_block() {
  sigset_t set = terminating_signals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void os_signals_unblock() {
  sigset_t set = terminating_signals();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}
