// The host's side of the one real terminal (mirror/terminal.cpp): the calls
// that differ between a POSIX terminal and a Windows console. Each may run
// inside a signal handler (POSIX) or the console's control handler
// (Windows), so each makes plain system calls only.
#pragma once

#include <cstddef>

// Whether standard input is a terminal (a console).
bool terminal_host_input_is_terminal();
// Makes standard output ready for the mirror's frames, once, before the
// first: on a Windows console, escape sequences and UTF-8 turned on. Returns
// false when the terminal cannot take them (the mirror then stays off).
bool terminal_host_prepare_output();
// Writes all of bytes to standard output, waiting a little for a terminal
// that is slow to take them. Returns 0, or -1 with errno when it takes no
// more.
int terminal_host_write(const char* bytes, size_t count);
// The terminal's size as it reports it; 0 for what it does not say.
void terminal_host_measure(int* rows, int* columns);
// Whether this process owns the terminal now (a job in the background must
// not draw on it).
bool terminal_host_in_foreground();
// Drops an answer half typed on the terminal (no line end yet), whose echo
// a repaint has just wiped; a whole line that waits to be read stays.
void terminal_host_drop_unseen_input();
// Whether the terminal takes UTF-8: the user's locale's codeset (POSIX), the
// console's code page (Windows). The program itself stays in the "C" locale.
bool terminal_host_utf8();
// The terminal's name for the mirror's settings: TERM, or on a Windows
// console that takes escape sequences a name of its own when TERM is not
// set; nullptr for none.
const char* terminal_host_term();
