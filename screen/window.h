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

int window_open(int top, int left, int height, int width, const char* title, int flags, int attr);
Window* window_get(int handle);
int window_show(int handle);
int window_draw_frame(int handle);
int window_print(int handle, int row, int col, const char* text);
int window_set_attr(int handle, int attr);
int window_set_cursor(int handle, int row, int col);
int open_main_window(int flags);
