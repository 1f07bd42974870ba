// Process-wide handling of the signals that end a run early.
//
// SIGINT, SIGTERM and SIGHUP run the registered cleanups (newest first) and
// end the process with status 128 + the signal's number. Cleanups run inside
// the signal handler: they may use only async-signal-safe calls (write,
// unlink, ...). SIGXFSZ is ignored, so a file-size limit shows as a failed
// write rather than a killed process.
#pragma once

using SignalCleanup = void (*)();

// Installs the handlers; safe to call more than once.
void os_signals_install();
// Registers a cleanup; returns 0, or -1 when the table (8 entries) is full.
int os_signals_add_cleanup(SignalCleanup cleanup);
// Holds the three signals off (pending ones are delivered at unblock), for
// the few steps that must not be torn apart, such as clearing a temp name.
void os_signals_block();
void os_signals_unblock();
