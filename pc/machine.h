// The emulated PC as a whole: which PC it is, and its display's mirror on
// the user's terminal. config/ starts it and asks for refreshes; screen/
// never sees this header.
#pragma once

// Chooses the PC from the KXCONFIG_ environment variables and switches it
// on. Returns nullptr, or a message naming the variable and the values it
// accepts (the caller ends the run with it; nothing has been written).
const char* pc_machine_start();

#include <cstddef>

// Brings the user's terminal up to date with the emulated display: called
// before the program writes to standard output, before it waits for input,
// and when it ends. Does nothing when the display is not mirrored.
void pc_display_refresh();
// pc_display_refresh before a message that ends the run on a line of its
// own (fatal).
void pc_display_before_fatal();

// The dialogue's side of the terminal, which the mirror shows again after a
// stop or a resize and whose open line it ends when the run ends:
// text written to standard output after a refresh;
void pc_console_wrote(const char* text, size_t length);
// the wait for an answer begins (after the refresh): while it lasts, a
// continue or a resize repaints at once;
void pc_console_await_answer();
// and ends: answer (without its line end) was read, ended by a line end or
// by the end of input.
void pc_console_answered(const char* answer, bool line_ended);
