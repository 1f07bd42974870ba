// Cell output: rectangles of cells between memory and the screen, text in
// the current attribute, and the hardware cursor. Callers keep within the
// screen; nothing here reports an error.
#pragma once

#include <cstdint>

#include "screen/cell.h"

void screen_read_rect(Cell* cells, int16_t row, int16_t col, int16_t height, int16_t width);
void screen_write_rect(const Cell* cells, int16_t row, int16_t col, int16_t height, int16_t width);
void screen_write_text(int16_t row, int16_t col, const char* text);
void screen_set_cursor(int16_t row, int16_t col);
