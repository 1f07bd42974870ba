// What a display shows, as the terminal mirror draws it and the screen dump
// writes it: the machine fills one in and hands it over; the mirror never
// asks the machine for it.
#pragma once

#include <cstdint>

struct DisplayView {
  const uint8_t* cells;    // page 0, rows x columns cells of two bytes (character, attribute)
  int rows;
  int columns;
  bool monochrome;         // the monochrome adapter: attributes as an MDA shows them
  int cursor_row;
  int cursor_col;
  uint16_t cursor_shape;   // as the BIOS takes it; bit 13 set (2000h) hides the cursor
};
