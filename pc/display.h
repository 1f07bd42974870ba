// What the emulated display shows: the view that the terminal mirror and the
// screen dump read. Internal to pc/.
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

// The display as it stands now. Valid after pc_machine_start.
DisplayView pc_display_view();
