// The color chart on the emulated PC: every cell of the screen after the
// chart, the single write that puts it there, and the chart without a main
// window or on a narrow screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/color_chart.h"
#include "pc/testing.h"
#include "screen/screen_state.h"
#include "screen/window.h"
#include "tests/support/screen_fixture.h"

namespace {

void fresh_run(Adapter adapter = ADAPTER_VGA, uint8_t mode = 3) { fixture::fresh_screen(adapter, mode, 25); }

// The screen as the program leaves it before the questions: main window
// cleared, the title in its buffer, then the chart.
void open_main_window_with_title() {
  ASSERT_EQ(open_main_window(WINDOW_CLEAR), 0);
  ASSERT_EQ(window_print(0, 0, 29, "KX Menu Configuration"), 0);
}

struct Expected {
  int columns;
  std::vector<uint16_t> cells;  // character | attribute << 8
};

// What the screen must show, built from the chart's layout (the shared
// picture of the title and the chart); nothing passes the right edge of a
// narrow screen.
Expected expected_screen(int columns) {
  std::string bytes = fixture::chart_screen(25, columns);
  Expected e{columns, {}};
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    e.cells.push_back(static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  return e;
}

void expect_screen(const Expected& expected) {
  std::vector<uint16_t> screen = fixture::screen_snapshot(25, expected.columns);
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
