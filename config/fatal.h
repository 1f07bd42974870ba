// The program's one way to stop on an error it cannot recover from.
#pragma once

// Writes message and a line end to standard output and ends the run with
// exit status 1 (buffered output flushed, exit handlers run). Never returns.
[[noreturn]] void fatal(const char* message);

// fatal with the message made from format, whose one %s is replaced by text
// of any length (a file name, say), never cut.
[[noreturn]] void fatal_with(const char* format, const char* text);
