// What windows put on the emulated screen: capture and show, printing
// through the buffer or directly, text cut at the row's end, the attribute
// and the cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/testing.h"
#include "screen/screen_state.h"
#include "screen/window.h"
#include "tests/screen/window_fixture.h"

namespace {

using namespace window_fixture;

TEST_F(Windows, WindowWithoutClearCapturesTheScreenAndShowsItBack) {
  fill_pattern();
  std::vector<uint16_t> picture = screen_snapshot();
  ASSERT_EQ(window_open(3, 4, 5, 6, "T", 1, 0x1F), 0);
  EXPECT_EQ(screen_snapshot(), picture);  // neither frame nor title drawn
  const Window* window = window_get(0);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 6; ++c) {
      Cell cell = window->cells[r * 6 + c];
      EXPECT_EQ(cell.character | cell.attribute << 8, pattern_at(3 + r, 4 + c)) << r << "," << c;
    }
  EXPECT_STREQ(window->title, "T");

  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) pc_test_set_cell(r, c, ' ', 0x07);
  ASSERT_EQ(window_show(0), 0);
  std::vector<uint16_t> shown = screen_snapshot();
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      bool inside = r >= 3 && r < 8 && c >= 4 && c < 10;
      EXPECT_EQ(shown[r * 80 + c], inside ? picture[r * 80 + c] : (' ' | 0x07 << 8)) << r << "," << c;
    }
}

TEST_F(Windows, PrintReachesTheScreenOnlyOnShowUnlessDirect) {
  ASSERT_EQ(window_open(2, 3, 4, 20, nullptr, WINDOW_CLEAR, 0x17), 0);
  ASSERT_EQ(window_open(10, 3, 4, 20, nullptr, WINDOW_CLEAR | WINDOW_DIRECT | 2, 0x2E), 1);
  std::vector<uint16_t> before = screen_snapshot();

  EXPECT_EQ(window_print(0, 1, 2, "hello"), 0);
  EXPECT_EQ(buffer_text(window_get(0), 1, 2, 5), "hello");
  EXPECT_EQ(screen_snapshot(), before);
  EXPECT_EQ(screen_state.text_attr, 0x07);
  ASSERT_EQ(window_show(0), 0);
  EXPECT_EQ(screen_text(3, 5, 5), "hello");
  EXPECT_EQ(pc_test_cell(3, 5).attribute, 0x17);

  EXPECT_EQ(window_print(1, 2, 4, "direct"), 0);
  EXPECT_EQ(screen_text(12, 7, 6), "direct");
  EXPECT_EQ(buffer_text(window_get(1), 2, 4, 6), "direct");
  for (int c = 7; c < 13; ++c) EXPECT_EQ(pc_test_cell(12, c).attribute, 0x2E);
  EXPECT_EQ(screen_state.text_attr, 0x2E);  // stays the window's attribute
  EXPECT_EQ(screen_text(12, 3, 1), "\xB3");  // the frame around it untouched
  EXPECT_EQ(screen_text(12, 22, 1), "\xB3");
}

TEST_F(Windows, ClearWindowIsPutOnTheScreenOnceDirectOrNot) {
  // A direct window is shown by its frame drawing; showing it again would
  // cost a CGA its retraces twice over.
  for (int flags : {WINDOW_CLEAR | 1, WINDOW_CLEAR | WINDOW_DIRECT | 1}) {
    SCOPED_TRACE(flags);
    fresh_run();
    pc_test_clear_record();
    ASSERT_EQ(window_open(2, 3, 4, 20, "T", flags, 0x1E), 0);
    const std::vector<VideoWrite>& writes = pc_test_writes();
    ASSERT_EQ(writes.size(), 4u * 20u * 2u);
    for (size_t i = 0; i < writes.size(); ++i) {
      size_t row = i / 40, byte = i % 40;
      ASSERT_EQ(writes[i].offset, static_cast<int32_t>(((2 + row) * 80 + 3) * 2 + byte)) << i;
    }
  }
}

TEST_F(Windows, DirectWindowWithoutClearPrintsOverTheCapturedScreen) {
  fill_pattern();
  ASSERT_EQ(window_open(4, 4, 2, 10, "T", WINDOW_DIRECT | 1, 0x70), 0);
  EXPECT_EQ(window_print(0, 0, 1, "abc"), 0);
  EXPECT_EQ(screen_text(4, 5, 3), "abc");
  EXPECT_EQ(pc_test_cell(4, 5).attribute, 0x70);
  EXPECT_EQ(pc_test_cell(4, 4).character | pc_test_cell(4, 4).attribute << 8, pattern_at(4, 4));
  EXPECT_EQ(pc_test_cell(4, 8).character | pc_test_cell(4, 8).attribute << 8, pattern_at(4, 8));
}

TEST_F(Windows, PrintOutsideTheWindowWritesNothing) {
  ASSERT_EQ(window_open(5, 5, 4, 20, nullptr, WINDOW_CLEAR | WINDOW_DIRECT, 0x1F), 0);
  std::vector<uint16_t> screen = screen_snapshot();
  const Window* window = window_get(0);
  std::vector<Cell> cells(window->cells, window->cells + 4 * 20);
  struct Case {
    int row, col;
  };
  for (Case c : {Case{-1, 0}, Case{4, 0}, Case{0, -1}, Case{0, 20}, Case{100, 0}, Case{1, -21}}) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
    EXPECT_EQ(window_print(0, c.row, c.col, "xyz"), -1);
  }
  EXPECT_EQ(screen_snapshot(), screen);
  EXPECT_EQ(std::memcmp(cells.data(), window->cells, cells.size() * sizeof(Cell)), 0);
  EXPECT_EQ(screen_state.text_attr, 0x07);
}

TEST_F(Windows, TextLongerThanTheRowIsCutAtTheRowEnd) {
  for (int flags : {int{WINDOW_CLEAR}, WINDOW_CLEAR | WINDOW_DIRECT}) {
    SCOPED_TRACE(flags);
    fresh_run();
    ASSERT_EQ(window_open(1, 0, 3, 10, nullptr, flags, 0x1F), 0);
    EXPECT_EQ(window_print(0, 0, 6, "abcdefgh"), 0);
    if (!(flags & WINDOW_DIRECT)) window_show(0);
    const Window* window = window_get(0);
    EXPECT_EQ(buffer_text(window, 0, 0, 10), "      abcd");
    EXPECT_EQ(buffer_text(window, 1, 0, 10), std::string(10, ' '));
    EXPECT_EQ(screen_text(1, 0, 12), "      abcd  ");
    EXPECT_EQ(pc_test_cell(1, 10).attribute, 0x07);  // right of the window: untouched
    EXPECT_EQ(screen_text(2, 0, 10), std::string(10, ' '));
  }
}

TEST_F(Windows, DirectTextWiderThanOneScreenWriteArrivesWhole) {
  // A window row wider than the screen's 100-character text limit; on an
  // 80-column screen the rest of it runs on into the next row of video memory.
  ASSERT_EQ(window_open(0, 0, 1, 110, nullptr, WINDOW_DIRECT, 0x07), 0);
  EXPECT_EQ(window_print(0, 0, 0, std::string(120, 'x').c_str()), 0);
  int count = 0;
  for (uint16_t cell : screen_snapshot()) count += (cell & 0xFF) == 'x';
  EXPECT_EQ(count, 110);
  EXPECT_EQ(screen_text(1, 29, 2), "x ");
}

TEST_F(Windows, SetAttrChangesOnlyLaterText) {
  ASSERT_EQ(window_open(0, 0, 2, 10, nullptr, WINDOW_CLEAR, 0x07), 0);
  EXPECT_EQ(window_print(0, 0, 0, "ab"), 0);
  EXPECT_EQ(window_set_attr(0, 0x100 + 0x5A), 0);  // the low byte counts
  EXPECT_EQ(window_get(0)->attr, 0x5A);
  EXPECT_EQ(window_print(0, 0, 2, "cd"), 0);
  ASSERT_EQ(window_show(0), 0);
  EXPECT_EQ(screen_text(0, 0, 4), "abcd");
  const uint8_t expected[] = {0x07, 0x07, 0x5A, 0x5A, 0x07};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(pc_test_cell(0, c).attribute, expected[c]) << c;
}

TEST_F(Windows, SetCursorCountsFromTheWindowCorner) {
  ASSERT_EQ(window_open(3, 7, 5, 10, nullptr, WINDOW_CLEAR, 0x07), 0);
  uint16_t shape = pc_test_cursor_shape();
  EXPECT_EQ(window_set_cursor(0, 2, 4), 0);
  EXPECT_EQ(pc_test_cursor_row(), 5);
  EXPECT_EQ(pc_test_cursor_col(), 11);
  EXPECT_EQ(pc_test_cursor_shape(), shape);
}

}  // namespace
