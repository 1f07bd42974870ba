// The program's one way to stop on an error it cannot recover from.
#pragma once

// Writes message and a line end to standard output and ends the run with
// exit status 1 (buffered output flushed, exit handlers run). Never returns.
[[noreturn]] void fatal(const char* message);
