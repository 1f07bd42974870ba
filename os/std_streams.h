// The standard streams' hygiene: fds 0 to 2 always open, and a failed write
// to standard output told once, at the end.
#pragma once

// At start, before any file is opened: each of fds 0, 1 and 2 that is closed
// is opened on /dev/null, so that no file the program opens takes its number
// (a screen dump opened as fd 1 would receive the questions). Also ignores
// SIGPIPE, so that a closed pipe on standard output is a failed write that
// the run reports at its end, not a death half way through a save.
void os_streams_open();

// Records that a write to standard output outside stdio (the terminal
// mirror's frames) failed with errno error. The first failure is kept.
void os_stdout_write_failed(int error);

// fflush(stdout), keeping the reason of the first failure for
// os_stdout_finish (stdio does not keep errno). Returns fflush's result.
int os_stdout_flush();

// At the end of a run: flushes standard output and, when it or any earlier
// write to it failed, writes "kxconfig: write error: REASON" on standard
// error, once per run. Returns 1 when standard output failed, 0 otherwise.
int os_stdout_finish();
