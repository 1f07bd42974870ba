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

// Builds a message from format and its arguments in the one message buffer
// (a name of any length the host allows fits; longer text is cut) and
// returns it; it stays valid until the next message is built.
const char* make_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Runs before fatal prints, to bring the display up to date (the entry point
// sets it once; nullptr for none).
void set_fatal_hook(void (*before_message)());

// Writes message and a line end to standard output and ends the run with
// exit status 1 (buffered output flushed, exit handlers run). Never returns.
[[noreturn]] void fatal(const char* message);

// fatal with the message made from format, whose one %s is replaced by text
// of any length (a file name, say), never cut.
[[noreturn]] void fatal_with(const char* format, const char* text);

// Writes "kxconfig: ", the formatted text and a line end to standard error,
// after flushing standard output so that the two keep their order.
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The reason for the failure that is about to be reported: after its line
// on standard output, fatal writes "kxconfig: NAME: REASON" on standard
// error (and so does tell_reason). Both texts are copied (a name of any
// length the host allows fits); a later call replaces an earlier one.
void note_reason(const char* name, const char* reason);

// note_reason with the system's text for errno (strerror), leaving errno as
// it was.
void note_errno(const char* name);

// Writes the reason noted since the last one was told as "kxconfig: NAME:
// REASON" on standard error, after flushing standard output, and forgets it.
// Returns 1 when a reason was written, 0 when none was noted.
int tell_reason();
