// The console's control events on Windows: Ctrl-C, Ctrl-Break and closing
// the console window (or logging off) run the registered cleanups, newest
// first, and end the process with the status a shell gives a death by the
// matching signal (128 + SIGINT, SIGBREAK or SIGTERM). The handler runs on a
// thread of its own, so the cleanups and the steps that must not be torn
// apart take one lock instead of holding signals off. There is no stop,
// continue or resize signal: the terminal hooks are kept and never called.
#include "os/signals.h"

#include <windows.h>

#include <csignal>

namespace {

constexpr int MAX_CLEANUPS = 8;
SignalCleanup cleanups[MAX_CLEANUPS];
int cleanup_count = 0;
volatile LONG ending_signal = 0;
bool installed = false;
CRITICAL_SECTION state_lock;
INIT_ONCE lock_once = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK make_lock(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSection(&state_lock);
  return TRUE;
}

void ensure_lock() { InitOnceExecuteOnce(&lock_once, make_lock, nullptr, nullptr); }

BOOL WINAPI on_control_event(DWORD event) {
  int signal_number;
  switch (event) {
    case CTRL_C_EVENT: signal_number = SIGINT; break;
    case CTRL_BREAK_EVENT: signal_number = SIGBREAK; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: signal_number = SIGTERM; break;
    default: return FALSE;
  }
  ensure_lock();
  // Held until the process ends: the main thread stops at its next step
  // that takes the lock, never in the middle of one.
  EnterCriticalSection(&state_lock);
  ending_signal = signal_number;
  for (int i = cleanup_count - 1; i >= 0; --i) cleanups[i]();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(128 + signal_number));
  return TRUE;
}

}  // namespace

void os_signals_install() {
  if (installed) return;
  installed = true;
  ensure_lock();
  SetConsoleCtrlHandler(on_control_event, TRUE);
}

int os_signals_add_cleanup(SignalCleanup cleanup) {
  ensure_lock();
  os_signals_block();
  int result = -1;
  if (cleanup_count < MAX_CLEANUPS) {
    cleanups[cleanup_count++] = cleanup;
    result = 0;
  }
  os_signals_unblock();
  return result;
}

int os_signals_ending() { return static_cast<int>(ending_signal); }

void os_signals_block() {
  ensure_lock();
  EnterCriticalSection(&state_lock);
}

void os_signals_unblock() { LeaveCriticalSection(&state_lock); }

void os_signals_set_terminal_hooks(const TerminalHooks&) { os_signals_install(); }
