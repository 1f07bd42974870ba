// The standard streams' hygiene: fds 0 to 2 always open, and a failed write
// to standard output remembered for the end of the run (os_stdout_finish in
// os/messages.h tells it once).
#pragma once

// Whether standard input and standard output are terminals (on Windows:
// consoles). A failure to tell reads as "not a terminal".
bool os_stdin_is_terminal();
bool os_stdout_is_terminal();

// At start, before any file is opened: each of fds 0, 1 and 2 that is closed
// is opened on /dev/null, so that no file the program opens takes its number
// (a screen dump opened as fd 1 would receive the questions). Also ignores
// SIGPIPE, so that a closed pipe on standard output is a failed write that
// the run reports at its end, not a death half way through a save; and
// makes stdout a stream over fd 1 that keeps the reason of its first failed
// write, wherever stdio flushes.
void os_streams_open();

// Records that a write to standard output outside stdio (the terminal
// mirror's frames) failed with errno error. The first failure is kept.
void os_stdout_write_failed(int error);

// fflush(stdout), keeping the reason of the first failure for
// os_stdout_error (stdio does not keep errno). Returns fflush's result.
int os_stdout_flush();

// Flushes standard output and tells whether it or any earlier write to it
// failed: 0 when none did, the errno of the first failure, or -1 when the
// system gave no reason. os_stdout_finish (os/messages.h) tells it.
int os_stdout_error();
