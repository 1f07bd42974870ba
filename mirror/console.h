// What the dialogue has put on the terminal since the last frame: its text
// on standard output and the answers the terminal echoed. Kept so that a
// repaint (after a stop, on a resize) can show it again where it stood, and
// so that the end of a run knows whether the terminal's line is open.
#pragma once

#include <cstddef>

constexpr size_t MIRROR_CONSOLE_SIZE = 4096;

struct MirrorConsole {
  char text[MIRROR_CONSOLE_SIZE];  // from where the last frame left the cursor
  size_t length = 0;
  bool line_open = false;  // the terminal's cursor is not at the start of a line
};

// Adds count bytes that reached the terminal. When they do not fit, only
// the last line is kept (what stood before it is then not shown again).
void mirror_console_add(MirrorConsole& console, const char* text, size_t count);
// A frame has put the cursor at column cursor_col: the text shown so far is
// left to the terminal, and later text goes on from there.
void mirror_console_restart(MirrorConsole& console, int cursor_col);
