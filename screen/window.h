// Text windows over the screen: each owns an off-screen buffer of cells, an
// optional border in one of four box-drawing styles and a centered title.
// Windows live in a table of MAX_WINDOWS slots; a handle is a slot number.
// Windows are never closed.
#pragma once

#include <cstdint>

#include "screen/cell.h"

constexpr int MAX_WINDOWS = 100;

// Bits of Window::flags.
constexpr uint8_t WINDOW_BORDER_MASK = 0x07;  // 0: no border, 1 to 4: BORDER_STYLES entry 1 to 4
constexpr uint8_t WINDOW_CLEAR = 0x40;        // open blank, framed and shown; else capture the screen
constexpr uint8_t WINDOW_DIRECT = 0x80;       // printed text also goes straight to the screen

struct BorderStyle {
  uint8_t top_left, top_right, bottom_right, bottom_left, horizontal, vertical;
};

// Style 1 is entry 0.
extern const BorderStyle BORDER_STYLES[4];

struct Window {
  uint8_t in_use;   // 1 while the slot holds an open window
  int8_t top;       // screen row of the window's first row
  int8_t left;      // screen column of the window's first column
  int8_t height;
  int8_t width;
  uint8_t flags;
  uint8_t attr;     // attribute of blank cells and printed text
  char* title;      // the window's own copy of its title, or nullptr
  Cell* cells;      // height x width cells, row by row
};

struct WindowTable {
  Window slots[MAX_WINDOWS];
};

extern WindowTable window_table;

// Takes the first free slot for a window of the given place and size, with its
// own cell buffer and title copy. A WINDOW_CLEAR window starts blank with its
// border and title and is shown at once; any other starts as a copy of the
// screen under it. Returns the handle, or -1 with nothing changed when the
// table is full, the geometry does not fit the byte fields (size 1 to 127,
// position 0 to 127), or memory runs out.
int window_open(int top, int left, int height, int width, const char* title, int flags, int attr);
// The window in slot `handle`, or nullptr when the slot is free or the handle
// names no slot at all.
Window* window_get(int handle);
// Copies the whole window buffer onto its place on the screen. Returns 0, or
// -1 for a free slot.
int window_show(int handle);
// Blanks the buffer in the window's attribute, draws the border of its style
// (styles 0 and 5 to 7 have none) and the title centred on row 0; a title
// wider than the window is left out, not cut. A direct window is shown.
// Returns 0, or -1 for a free slot.
int window_draw_frame(int handle);
// Stores text in the window's attribute from (row, col) of its buffer, and on
// a direct window writes it to the screen as well, leaving text_attr at the
// window's attribute. Text beyond the end of the row is dropped, on the screen
// as in the buffer. Returns 0, or -1 with nothing written for a free slot or a
// position outside the window.
int window_print(int handle, int row, int col, const char* text);
// Sets the attribute of later prints; cells already written keep theirs.
// Returns 0, or -1 for a free slot.
int window_set_attr(int handle, int attr);
// Puts the hardware cursor at (row, col) counted from the window's top left
// corner. Returns 0, or -1 for a free slot.
int window_set_cursor(int handle, int row, int col);
// Opens a window over the whole screen with the given flags, an empty title
// and attribute 7. Returns the result of window_open: -1 on a screen
// that no window can cover (more than 127 rows or columns) or without memory.
int open_main_window(int flags);
