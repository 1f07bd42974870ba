// The standard streams' hygiene: fds 0 to 2 always open, and a failed write
// to standard output remembered for the end of the run (os_stdout_finish in
// os/messages.h tells it once).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// Whether standard input and standard output are terminals (on Windows:
// consoles). A failure to tell reads as "not a terminal".
bool os_stdin_is_terminal();
bool os_stdout_is_terminal();

// At start, before any file is opened: each of fds 0, 1 and 2 that is closed
// is opened on /dev/null, so that no file the program opens takes its number
// (a screen dump opened as fd 1 would receive the questions). Also ignores
// SIGPIPE, so that a closed pipe on standard output is a failed write that
// the run reports at its end, not a death half way through a save; and
// makes standard output keep the reason of its first failed write, wherever
// its buffer is flushed: on POSIX stdout is a stream over fd 1 of our own
// (fopencookie); Windows has no such stream, so there os_stdout_write keeps
// a buffer of its own and writes it with WriteFile.
void os_streams_open();

// Every byte the program writes to standard output goes through here (never
// through stdio's stdout directly, which on Windows would lose the reason
// of a failure and the order with os_stdout_write's buffer). Buffered by
// lines on a terminal, else in blocks; os_stdout_flush empties the buffer.
void os_stdout_write(const void* bytes, size_t size);

// stdio's writes to stream, but those to stdout go through os_stdout_write.
// Streams other than stdout (standard error, a file, a memory stream) are
// written by stdio as they are.
void os_fwrite(std::FILE* stream, const void* bytes, size_t size);
void os_fputs(const char* text, std::FILE* stream);
void os_fputc(char c, std::FILE* stream);
int os_fprintf(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int os_vfprintf(std::FILE* stream, const char* format, va_list arguments);

// Records that a write to standard output outside stdio (the terminal
// mirror's frames) failed with errno error. The first failure is kept.
void os_stdout_write_failed(int error);

// Writes out what standard output holds buffered, keeping the reason of
// the first failure for os_stdout_error (stdio does not keep errno).
// Returns 0, or EOF when the flush failed.
int os_stdout_flush();

// Flushes standard output and tells whether it or any earlier write to it
// failed: 0 when none did, the errno of the first failure, or -1 when the
// system gave no reason. os_stdout_finish (os/messages.h) tells it.
int os_stdout_error();
