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
