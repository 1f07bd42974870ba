// What the window tests share: a fresh run's screen before each test, a
// screen pattern whose every cell differs from its neighbours and from a
// blank, and the text of the screen and of a window's buffer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/fault.h"
#include "pc/testing.h"
#include "screen/screen_state.h"
#include "screen/window.h"
#include "tests/support/screen_fixture.h"

namespace window_fixture {

// As at the start of a run, on the given PC.
inline void fresh_run(Adapter adapter = ADAPTER_VGA, uint8_t mode = 3, uint16_t rows = 25) {
  fixture::fresh_screen(adapter, mode, rows);
}
using fixture::screen_snapshot;

// A screen where every cell differs from its neighbours and from a blank.
inline uint16_t pattern_at(int r, int c) {
  return static_cast<uint16_t>(('A' + (r * 7 + c) % 26) | (((r + 2 * c) % 0x70 + 1) << 8));
}
inline void fill_pattern() {
  for (int r = 0; r < screen_state.rows; ++r)
    for (int c = 0; c < screen_state.columns; ++c)
      pc_test_set_cell(r, c, static_cast<uint8_t>(pattern_at(r, c)),
                       static_cast<uint8_t>(pattern_at(r, c) >> 8));
}

inline std::string screen_text(int row, int col, int count) {
  std::vector<uint8_t> text = pc_test_row_text(row, col, count);
  return std::string(text.begin(), text.end());
}

inline std::string buffer_text(const Window* window, int row, int col, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>(window->cells[row * window->width + col + i].character);
  return text;
}

class Windows : public ::testing::Test {
 protected:
  void SetUp() override { fresh_run(); }
  void TearDown() override {
    os_fault_disarm();
    fixture::forget_windows();
  }
};

}  // namespace window_fixture
