// The emulated screen as tests set it up and read it: a run's screen
// switched on afresh, every cell of page 0 taken at once, and the picture
// that the title and the color chart leave. For test programs only (they
// link the program's screen and the emulated PC's test interface).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/hardware.h"
#include "pc/profile.h"

namespace fixture {

// Gives back every window's buffers and empties the window table (the
// program itself never closes a window).
void forget_windows();

// forget_windows, then the emulated PC switched on afresh as the given one
// and detected, as at the start of a run; ticks, when given, is the tick
// count that detection reads (its calibration loop's clock).
void fresh_screen(Adapter adapter = ADAPTER_VGA, uint8_t mode = 3, uint16_t rows = 25, TickSource ticks = nullptr);

// Every cell of page 0 as character | attribute << 8, row by row, over the
// detected rows and columns (or the given ones, when not 0).
std::vector<uint16_t> screen_snapshot(int rows = 0, int columns = 0);

// The screen a run leaves before its questions, as the bytes of page 0
// (character, attribute): blanks in attribute 07h, "KX Menu Configuration"
// at row 0, column 29, "Color Chart" at row 3, column 35, and each value a
// of 0 to 127 right-aligned in four cells of attribute a at row 4 + a / 16,
// column 8 + 4 x (a mod 16); nothing passes the right edge.
std::string chart_screen(int rows, int columns);

}  // namespace fixture
