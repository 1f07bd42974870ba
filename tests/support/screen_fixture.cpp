// The emulated screen for tests: fresh start, snapshot, the chart's picture.
#include "tests/support/screen_fixture.h"

#include <cstdio>

#include "os/file_services.h"
#include "pc/testing.h"
#include "screen/screen_state.h"
#include "screen/window.h"

namespace fixture {

void forget_windows() {
  for (Window& window : window_table.slots) {
    os_free(window.cells);
    os_free(window.title);
  }
  // Clears the freed pointers, so that a second call does not free them again.
  window_table = {};
}

// The order counts: the old windows are freed while the table still knows them, and the tick
// source is set before screen_init, whose detection reads it.
void fresh_screen(Adapter adapter, uint8_t mode, uint16_t rows, TickSource ticks) {
  forget_windows();
  pc_test_reset(adapter, mode, rows);
  if (ticks) pc_test_set_tick_source(ticks);
  screen_state = ScreenState{};
  screen_init();
}

std::vector<uint16_t> screen_snapshot(int rows, int columns) {
  if (rows == 0) rows = screen_state.rows;
  if (columns == 0) columns = screen_state.columns;
  std::vector<uint16_t> cells;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      PcCell cell = pc_test_cell(r, c);
      // An 'A' in attribute 07h becomes 0741h.
      cells.push_back(static_cast<uint16_t>(cell.character | cell.attribute << 8));
    }
  return cells;
}

// Only columns are clipped, so rows must be at least 12: value 127 lands in row 11.
std::string chart_screen(int rows, int columns) {
  std::string cells;
  for (int i = 0; i < rows * columns; ++i) cells += std::string(" \x07", 2);
  auto put = [&](int row, int col, const std::string& text, unsigned char attr) {
    for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < columns; ++i) {
      // Two bytes per cell, the character first.
      size_t at = (static_cast<size_t>(row) * columns + col + i) * 2;
      cells[at] = text[i];
      cells[at + 1] = static_cast<char>(attr);
    }
  };
  put(0, 29, "KX Menu Configuration", 0x07);
  put(3, 35, "Color Chart", 0x07);
  for (int a = 0; a < 128; ++a) {
    char number[8];
    std::snprintf(number, sizeof number, "%4d", a);
    // Value 20 goes to row 5, columns 24 to 27. With 40 columns, values whose remainder by 16 is 8
    // or more fall off the right edge.
    put(4 + a / 16, 8 + 4 * (a % 16), number, static_cast<unsigned char>(a));
  }
  return cells;
}

}  // namespace fixture
