// The program's messages: the one buffer they are built in, the one way to
// stop on an error that cannot be recovered from, and the lines on standard
// error.
//
// One style for every message. A line on standard output is a sentence that
// ends in a period ("Not enough memory."), or names a file or path last,
// after a colon and without a period ("Unable to open menu file: NAME"), so
// that the name is never taken to end in a period; scripts compare these
// lines byte for byte. A line on standard error starts with "kxconfig: ",
// goes on in lower case and ends without a period.
#pragma once

#include <cstddef>
#include <cstdio>

// Builds a message from format and its arguments in the one message buffer
// (a name of any length the host allows fits; longer text is cut) and
// returns it; it stays valid until the next message is built.
const char* make_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Runs before fatal prints, to bring the display up to date (the entry point
// sets it once; nullptr for none).
void set_fatal_hook(void (*before_message)());

// Writes message (through put_on_stdout) and a line end to standard output,
// the noted reason to standard error, and ends the run with exit status 1
// (buffered output flushed and checked, exit handlers run). Never returns.
[[noreturn]] void fatal(const char* message);

// From now on fatal and fatal_with write their message on standard error,
// as "kxconfig: MESSAGE", and nothing on standard output: for runs whose
// standard output holds JSON or nothing.
void set_fatal_on_stderr();

// fatal with the message made from format, whose one %s is replaced by text
// of any length (a file name, say), never cut.
[[noreturn]] void fatal_with(const char* format, const char* text);

// Writes "kxconfig: ", the formatted text (shown, see put_shown) and a line
// end to standard error, after flushing standard output so that the two keep
// their order.
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The reason for the failure that is about to be reported: after its line
// on standard output, fatal writes "kxconfig: NAME: REASON" on standard
// error (and so does tell_reason); with name nullptr, "kxconfig: REASON".
// Both texts are copied (a name of any length the host allows fits); a later
// call replaces an earlier one.
void note_reason(const char* name, const char* reason);

// note_reason with the system's text for errno (strerror), leaving errno as
// it was.
void note_errno(const char* name);

// At the end of a run: flushes standard output and, when it or any earlier
// write to it failed (os/std_streams.h), writes "kxconfig: write error:
// REASON" on standard error, once per run. Returns 1 when standard output
// failed, 0 otherwise.
int os_stdout_finish();

// Writes the reason noted since the last one was told as "kxconfig: NAME:
// REASON" on standard error, after flushing standard output, and forgets it.
// Returns 1 when a reason was written, 0 when none was noted.
int tell_reason();

// Names and paths that come from a file or the command line are shown, never
// obeyed. put_shown writes the length bytes of text to stream with every
// control byte shown as \xHH: 00h to 1Fh, 7Fh, a 9Bh (CSI) that is not part
// of a UTF-8 character, and the C1 controls written in UTF-8 (C2 80 to C2
// 9F); every other byte, UTF-8 letters and code-page letters alike, as it
// is. warn and tell_reason write through it always; standard output through
// put_on_stdout.
void put_shown(std::FILE* stream, const char* text, size_t length);

// Writes text to standard output: shown (put_shown) when standard output is
// a terminal, the exact bytes when it is a file or a pipe, which scripts
// compare.
void put_on_stdout(const char* text, size_t length);
