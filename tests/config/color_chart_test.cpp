// The color chart on the emulated PC: every cell of the screen after the
// chart, the single write that puts it there, and the chart without a main
// window or on a narrow screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/color_chart.h"
#include "os/file_services.h"
#include "pc/testing.h"
#include "screen/screen_state.h"
#include "screen/window.h"

namespace {

void fresh_run(Adapter adapter = ADAPTER_VGA, uint8_t mode = 3) {
  for (Window& window : window_table.slots) {
    os_free(window.cells);
    os_free(window.title);
  }
  window_table = {};
  pc_test_reset(adapter, mode, 25);
  screen_state = ScreenState{};
  screen_init();
}

// The screen as the program leaves it before the questions: main window
// cleared, the title in its buffer, then the chart.
void open_main_window_with_title() {
  ASSERT_EQ(open_main_window(WINDOW_CLEAR), 0);
  ASSERT_EQ(window_print(0, 0, 29, "KX Menu Configuration"), 0);
}

struct Expected {
  int columns;
  std::vector<uint16_t> cells;  // character | attribute << 8
  void put(int row, int col, const std::string& text, int attr) {
    for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < columns; ++i)
      cells[row * columns + col + i] = static_cast<uint16_t>(static_cast<uint8_t>(text[i]) | attr << 8);
  }
};

// What the screen must show, built from the chart's layout: blanks in 7, the
// title at row 0 column 29, the heading at row 3 column 35, value a right-
// aligned in four cells of attribute a at row 4 + a / 16, column 8 + 4 (a mod
// 16). Nothing passes the right edge of a narrow screen.
Expected expected_screen(int columns) {
  Expected e{columns, std::vector<uint16_t>(25 * columns, ' ' | 0x07 << 8)};
  e.put(0, 29, "KX Menu Configuration", 0x07);
  e.put(3, 35, "Color Chart", 0x07);
  for (int a = 0; a < 128; ++a) {
    std::string digits = std::to_string(a);
    e.put(4 + a / 16, 8 + 4 * (a % 16), std::string(4 - digits.size(), ' ') + digits, a);
  }
  return e;
}

std::vector<uint16_t> screen_snapshot(int columns) {
  std::vector<uint16_t> cells;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < columns; ++c) {
      PcCell cell = pc_test_cell(r, c);
      cells.push_back(static_cast<uint16_t>(cell.character | cell.attribute << 8));
    }
  return cells;
}

void expect_screen(const Expected& expected) {
  std::vector<uint16_t> screen = screen_snapshot(expected.columns);
  for (size_t i = 0; i < screen.size(); ++i) {
    int r = static_cast<int>(i) / expected.columns, c = static_cast<int>(i) % expected.columns;
    ASSERT_EQ(screen[i], expected.cells[i])
        << "row " << r << " col " << c << ": got '" << char(screen[i] & 0xFF) << "' in "
        << (screen[i] >> 8) << ", want '" << char(expected.cells[i] & 0xFF) << "' in " << (expected.cells[i] >> 8);
  }
}

class ColorChart : public ::testing::Test {
 protected:
  void SetUp() override { fresh_run(); }
};

TEST_F(ColorChart, EveryValueInItsOwnAttributeAndEverythingElseBlank) {
  open_main_window_with_title();
  window_set_attr(0, 0x4E);  // the heading is in 7 whatever the window had
  EXPECT_EQ(show_color_chart(), 0);
  expect_screen(expected_screen(80));
  EXPECT_EQ(window_get(0)->attr, 0x07);
}

TEST_F(ColorChart, TheCornersOfTheGrid) {
  struct Case {
    int value, row, col;
    const char* text;
  };
  const Case cases[] = {
      {0, 4, 8, "   0"}, {15, 4, 68, "  15"}, {16, 5, 8, "  16"}, {99, 10, 20, "  99"}, {127, 11, 68, " 127"},
  };
  open_main_window_with_title();
  show_color_chart();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<uint8_t> text = pc_test_row_text(c.row, c.col, 4);
    EXPECT_EQ(std::string(text.begin(), text.end()), c.text);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pc_test_cell(c.row, c.col + i).attribute, c.value);
  }
  EXPECT_EQ(pc_test_cell(4, 72).attribute, 0x07);  // value 15 ends at column 71
}

TEST_F(ColorChart, NothingReachesTheScreenBeforeOneWriteOfTheWholeWindow) {
  open_main_window_with_title();
  pc_test_clear_record();
  show_color_chart();
  const std::vector<VideoWrite>& writes = pc_test_writes();
  ASSERT_EQ(writes.size(), 80u * 25u * 2u);
  for (size_t i = 0; i < writes.size(); ++i) ASSERT_EQ(writes[i].offset, static_cast<int32_t>(i)) << i;
}

TEST_F(ColorChart, WithoutAMainWindowNothingIsDrawn) {
  pc_test_clear_record();
  EXPECT_EQ(show_color_chart(), 0);
  EXPECT_TRUE(pc_test_writes().empty());
}

TEST_F(ColorChart, OnAFortyColumnScreenTheChartStopsAtTheRightEdge) {
  fresh_run(ADAPTER_VGA, 1);
  open_main_window_with_title();  // the title itself does not fit: cut at column 39
  show_color_chart();
  expect_screen(expected_screen(40));
}

}  // namespace
