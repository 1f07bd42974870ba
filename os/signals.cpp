// The signal handlers: clean up and die by the signal; stop and continue
// with the terminal's owner told; resizes passed on.
#include "os/signals.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <unistd.h>

namespace {

constexpr int MAX_CLEANUPS = 8;
SignalCleanup cleanups[MAX_CLEANUPS];
volatile sig_atomic_t cleanup_count = 0;
volatile sig_atomic_t ending_signal = 0;
bool installed = false;
TerminalHooks terminal_hooks = {};

constexpr int TERMINATING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

sigset_t handled_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : TERMINATING_SIGNALS) sigaddset(&set, signal_number);
  for (int signal_number : STOP_SIGNALS) sigaddset(&set, signal_number);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGWINCH);
  return set;
}

// Takes the default action of signal_number now: the handler's mask holds
// it off, so it is let through once its action is the default.
void take_default_action(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  raise(signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void on_terminating_signal(int signal_number) {
  ending_signal = signal_number;
  for (int i = cleanup_count - 1; i >= 0; --i) cleanups[i]();
  take_default_action(signal_number);
  // Not reached unless the default action could not end the process.
  _exit(128 + signal_number);
}

void on_stop_signal(int signal_number);

void install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = handled_signals();
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

void on_stop_signal(int signal_number) {
  int saved_errno = errno;
  if (terminal_hooks.before_stop) terminal_hooks.before_stop();
  // Stops here; SIGCONT, held off by the mask, runs its handler after this
  // one has put itself back.
  take_default_action(signal_number);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  install(signal_number, on_stop_signal, SA_RESTART);
  errno = saved_errno;
}

void on_continue(int) {
  int saved_errno = errno;
  if (terminal_hooks.after_continue) terminal_hooks.after_continue();
  errno = saved_errno;
}

void on_resize(int) {
  int saved_errno = errno;
  if (terminal_hooks.after_resize) terminal_hooks.after_resize();
  errno = saved_errno;
}

}  // namespace

void os_signals_install() {
  if (installed) return;
  installed = true;
  std::signal(SIGXFSZ, SIG_IGN);
  for (int signal_number : TERMINATING_SIGNALS) install(signal_number, on_terminating_signal, 0);
}

int os_signals_add_cleanup(SignalCleanup cleanup) {
  if (cleanup_count >= MAX_CLEANUPS) return -1;
  os_signals_block();
  cleanups[cleanup_count] = cleanup;
  cleanup_count = cleanup_count + 1;
  os_signals_unblock();
  return 0;
}

int os_signals_ending() { return ending_signal; }

void os_signals_block() {
  sigset_t set = handled_signals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void os_signals_unblock() {
  sigset_t set = handled_signals();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void os_signals_set_terminal_hooks(const TerminalHooks& hooks) {
  os_signals_install();
  os_signals_block();
  terminal_hooks = hooks;
  for (int signal_number : STOP_SIGNALS) install(signal_number, on_stop_signal, SA_RESTART);
  install(SIGCONT, on_continue, SA_RESTART);
  install(SIGWINCH, on_resize, SA_RESTART);
  os_signals_unblock();
}
