// Cell output: rectangles of cells between memory and the screen, text in
// the current attribute, and the hardware cursor. Callers keep within the
// screen; nothing here reports an error.
#pragma once

#include <cstdint>

#include "screen/cell.h"

// Copies the height x width cells of the screen at (row, col) into cells, row
// by row, straight out of video memory and without waiting for a retrace.
// Cells past page 0's last cell are left as they were; a height or width
// below 1 reads nothing.
void screen_read_rect(Cell* cells, int16_t row, int16_t col, int16_t height, int16_t width);
// Copies the height x width cells onto the screen at (row, col), as
// screen_state says: into video memory (in chunks that each land inside one
// vertical retrace while retrace_wait is set), or in modes without cells in
// video memory one cell at a time through the video BIOS with the cursor
// hidden meanwhile, its saved shape back afterwards and its place on the
// last cell written. Nothing is written past page 0's last cell.
void screen_write_rect(const Cell* cells, int16_t row, int16_t col, int16_t height, int16_t width);
// Writes text (its first 100 characters) in screen_state.text_attr from
// (row, col) on, going on past the end of the row as video memory does; the
// same two ways as screen_write_rect.
void screen_write_text(int16_t row, int16_t col, const char* text);
// Puts the hardware cursor of page 0 at (row, col) through the video BIOS.
void screen_set_cursor(int16_t row, int16_t col);
