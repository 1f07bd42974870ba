// Process-wide handling of the signals that end, stop, continue or resize a
// run.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT run the registered cleanups (newest
// first), then end the process by the same signal with its default action,
// so that the shell sees a death by that signal (status 128 + its number).
// Cleanups run inside the signal handler: they may use only
// async-signal-safe calls (write, unlink, ...). SIGXFSZ is ignored, so a
// file-size limit shows as a failed write rather than a killed process.
#pragma once

using SignalCleanup = void (*)();

// Installs the handlers; safe to call more than once.
void os_signals_install();
// Registers a cleanup; returns 0, or -1 when the table (8 entries) is full.
int os_signals_add_cleanup(SignalCleanup cleanup);
// The signal whose cleanups are running now, or 0 outside them (a cleanup
// asks, to tell an interrupt from the keyboard from a kill).
int os_signals_ending();
// Holds the signals handled here off (pending ones are delivered at
// unblock), for the few steps that must not be torn apart, such as clearing
// a temp name or writing a frame to the terminal.
void os_signals_block();
void os_signals_unblock();

// What the owner of the terminal does when the run is stopped, continued or
// its terminal resized; each runs inside a signal handler (async-signal-safe
// calls only) with the signals handled here held off. nullptr: nothing.
struct TerminalHooks {
  SignalCleanup before_stop;     // SIGTSTP, SIGTTIN, SIGTTOU: the process then stops for real
  SignalCleanup after_continue;  // SIGCONT, however the process was stopped
  SignalCleanup after_resize;    // SIGWINCH
};
// Installs the handlers of the stop signals, SIGCONT and SIGWINCH with
// hooks. Without it those signals keep their default actions. System calls
// that these handlers interrupt are restarted, so file operations never see
// them.
void os_signals_set_terminal_hooks(const TerminalHooks& hooks);
