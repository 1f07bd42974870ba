// Windows against the emulated PC's video memory: handles and the table,
// refused geometry, borders and titles, the main window, and running out of
// memory.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

#include "os/fault.h"
#include "os/file_services.h"
#include "pc/testing.h"
#include "screen/screen_state.h"
#include "screen/window.h"
#include "tests/screen/window_fixture.h"

namespace {

using namespace window_fixture;

TEST_F(Windows, HandlesCountFromZeroAndTheTableHoldsAHundred) {
  for (int i = 0; i < MAX_WINDOWS; ++i) ASSERT_EQ(window_open(i % 20, i % 70, 1, 1, nullptr, 0, 7), i);
  ASSERT_NE(window_get(0), nullptr);
  ASSERT_NE(window_get(99), nullptr);
  EXPECT_EQ(window_get(99)->top, 99 % 20);
  EXPECT_EQ(window_get(99)->left, 99 % 70);

  std::vector<uint8_t> before(sizeof window_table);
  std::memcpy(before.data(), &window_table, sizeof window_table);
  std::vector<uint16_t> screen = screen_snapshot();
  EXPECT_EQ(window_open(0, 0, 2, 2, "full", WINDOW_CLEAR | 1, 0x1F), -1);
  EXPECT_EQ(std::memcmp(before.data(), &window_table, sizeof window_table), 0);
  EXPECT_EQ(screen_snapshot(), screen);
}

TEST_F(Windows, EveryOperationRefusesAHandleWithoutAWindow) {
  ASSERT_EQ(window_open(2, 2, 3, 10, nullptr, WINDOW_CLEAR | WINDOW_DIRECT, 0x1F), 0);
  fill_pattern();
  pc_test_set_cursor(4, 4);
  std::vector<uint16_t> screen = screen_snapshot();
  for (int handle : {1, 99, 100, -1, 1000, INT_MIN}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(window_get(handle), nullptr);
    EXPECT_EQ(window_show(handle), -1);
    EXPECT_EQ(window_draw_frame(handle), -1);
    EXPECT_EQ(window_print(handle, 0, 0, "x"), -1);
    EXPECT_EQ(window_set_attr(handle, 0x4E), -1);
    EXPECT_EQ(window_set_cursor(handle, 0, 0), -1);
  }
  EXPECT_EQ(screen_snapshot(), screen);
  EXPECT_EQ(pc_test_cursor_row(), 4);
  EXPECT_EQ(pc_test_cursor_col(), 4);
  EXPECT_EQ(window_get(0)->attr, 0x1F);
  EXPECT_EQ(screen_state.text_attr, 0x07);
}

TEST_F(Windows, OpenRefusesGeometryTheByteFieldsCannotHold) {
  struct Case {
    int top, left, height, width;
  };
  const Case refused[] = {
      {0, 0, 0, 5},   {0, 0, 5, 0},   {0, 0, -1, 5},  {0, 0, 5, -1},  {0, 0, 128, 5},
      {0, 0, 5, 128}, {-1, 0, 1, 1},  {0, -1, 1, 1},  {128, 0, 1, 1}, {0, 128, 1, 1},
      {0, 0, 256 + 5, 5},  // would pass as 5 if only the low byte were looked at
  };
  fill_pattern();
  std::vector<uint16_t> screen = screen_snapshot();
  for (const Case& c : refused) {
    SCOPED_TRACE(testing::Message() << c.top << "," << c.left << " " << c.height << "x" << c.width);
    EXPECT_EQ(window_open(c.top, c.left, c.height, c.width, "t", WINDOW_CLEAR | 1, 0x1F), -1);
    EXPECT_EQ(window_get(0), nullptr);
    EXPECT_EQ(window_table.slots[0].cells, nullptr);
  }
  EXPECT_EQ(screen_snapshot(), screen);

  // The largest the fields hold is accepted and stored as it is.
  ASSERT_EQ(window_open(127, 127, 127, 127, nullptr, 0, 7), 0);
  const Window* window = window_get(0);
  EXPECT_EQ(window->top, 127);
  EXPECT_EQ(window->left, 127);
  EXPECT_EQ(window->height, 127);
  EXPECT_EQ(window->width, 127);
}

TEST_F(Windows, TitleIsCentredOnRowZero) {
  struct Case {
    int width;
    const char* title;
    int column;
  };
  const Case cases[] = {
      {80, "Color Chart", 34},
      {80, "KX Menu Configuration", 29},
      {20, "abcde", 7},
      {20, "abcdef", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    fresh_run();
    ASSERT_EQ(window_open(2, 0, 3, c.width, c.title, WINDOW_CLEAR, 0x1E), 0);
    int length = static_cast<int>(std::strlen(c.title));
    std::string expected = std::string(c.column, ' ') + c.title;
    expected += std::string(c.width - expected.size(), ' ');
    EXPECT_EQ(screen_text(2, 0, c.width), expected);
    for (int col = 0; col < c.width; ++col) EXPECT_EQ(pc_test_cell(2, col).attribute, 0x1E);
    EXPECT_EQ(screen_text(3, c.column, length), std::string(length, ' '));
  }
}

TEST_F(Windows, TitleAsWideAsOrWiderThanTheWindow) {
  // Style 1 window 10 wide: the top edge is C9, eight CD, BB.
  const std::string edge = "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB";
  struct Case {
    const char* title;
    std::string row0;
  };
  const Case cases[] = {
      {"0123456789", "0123456789"},            // covers both corners
      {"012345678", "012345678\xBB"},          // leaves the top-right corner
      {"0123456789A", edge},                   // not drawn, not cut
      {"", edge},                              // an empty title changes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    fresh_run();
    ASSERT_EQ(window_open(1, 1, 3, 10, c.title, WINDOW_CLEAR | 1, 0x30), 0);
    EXPECT_EQ(screen_text(1, 1, 10), c.row0);
    for (int col = 1; col <= 10; ++col) EXPECT_EQ(pc_test_cell(1, col).attribute, 0x30);
    ASSERT_NE(window_get(0)->title, nullptr);
    EXPECT_STREQ(window_get(0)->title, c.title);
    EXPECT_NE(window_get(0)->title, c.title);  // the window's own copy
  }
}

// Pictures of windows in style 4 (single lines): a-b top corners, d-c bottom
// corners, '-' and '|' the edges.
std::string style4(const std::string& picture) {
  std::string out;
  for (char ch : picture) {
    switch (ch) {
      case 'a': out += '\xDA'; break;
      case 'b': out += '\xBF'; break;
      case 'c': out += '\xD9'; break;
      case 'd': out += '\xC0'; break;
      case '-': out += '\xC4'; break;
      case '|': out += '\xB3'; break;
      default: out += ch;
    }
  }
  return out;
}

TEST_F(Windows, BorderStylesAndTheirCharacters) {
  struct Case {
    int style;
    const char* tl_tr_br_bl_h_v;  // the six characters, or "" for no border
  };
  const Case cases[] = {
      {1, "\xC9\xBB\xBC\xC8\xCD\xBA"}, {2, "\xD5\xB8\xBE\xD4\xCD\xB3"},
      {3, "\xD6\xB7\xBD\xD3\xC4\xBA"}, {4, "\xDA\xBF\xD9\xC0\xC4\xB3"},
      {0, ""}, {5, ""}, {6, ""}, {7, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    fresh_run();
    fill_pattern();
    std::vector<uint16_t> before = screen_snapshot();
    ASSERT_EQ(window_open(1, 2, 4, 6, nullptr, WINDOW_CLEAR | c.style, 0x4F), 0);
    std::vector<std::string> rows(4, std::string(6, ' '));
    if (*c.tl_tr_br_bl_h_v) {
      const char* s = c.tl_tr_br_bl_h_v;
      rows[0] = std::string(1, s[0]) + std::string(4, s[4]) + s[1];
      rows[1] = rows[2] = std::string(1, s[5]) + "    " + s[5];
      rows[3] = std::string(1, s[3]) + std::string(4, s[4]) + s[2];
    }
    std::vector<uint16_t> after = screen_snapshot();
    for (int r = 0; r < 25; ++r)
      for (int col = 0; col < 80; ++col) {
        uint16_t cell = after[r * 80 + col];
        if (r >= 1 && r <= 4 && col >= 2 && col <= 7) {
          EXPECT_EQ(cell, static_cast<uint8_t>(rows[r - 1][col - 2]) | 0x4F << 8) << r << "," << col;
        } else {
          ASSERT_EQ(cell, before[r * 80 + col]) << "outside the window at " << r << "," << col;
        }
      }
  }
}

TEST_F(Windows, SmallBorderedWindowsStayInsideTheirCells) {
  struct Case {
    std::vector<std::string> picture;
  };
  const Case cases[] = {
      {{"a---b", "d---c"}},          // 2 rows: top and bottom edges, no vertical cells
      {{"ab", "||", "||", "dc"}},    // 2 columns: corners and vertical edges only
      {{"d---c"}},                   // 1 row: the bottom edge, drawn last
      {{"b", "|", "c"}},             // 1 column: the right corners, drawn last
      {{"c"}},
  };
  for (const Case& c : cases) {
    int height = static_cast<int>(c.picture.size());
    int width = static_cast<int>(c.picture[0].size());
    SCOPED_TRACE(testing::Message() << height << "x" << width);
    fresh_run();
    fill_pattern();
    std::vector<uint16_t> before = screen_snapshot();
    ASSERT_EQ(window_open(5, 10, height, width, nullptr, WINDOW_CLEAR | 4, 0x2A), 0);
    std::vector<uint16_t> after = screen_snapshot();
    for (int r = 0; r < 25; ++r)
      for (int col = 0; col < 80; ++col) {
        uint16_t cell = after[r * 80 + col];
        int wr = r - 5, wc = col - 10;
        if (wr >= 0 && wr < height && wc >= 0 && wc < width) {
          uint8_t ch = static_cast<uint8_t>(style4(c.picture[wr])[wc]);
          EXPECT_EQ(cell, ch | 0x2A << 8) << r << "," << col;
        } else {
          ASSERT_EQ(cell, before[r * 80 + col]) << "outside the window at " << r << "," << col;
        }
      }
  }
}

TEST_F(Windows, MainWindowCoversAndClearsTheWholeScreen) {
  struct Case {
    Adapter adapter;
    uint8_t mode;
    uint16_t rows;
    int columns;
  };
  const Case cases[] = {
      {ADAPTER_VGA, 3, 25, 80}, {ADAPTER_VGA, 3, 50, 80}, {ADAPTER_EGA, 3, 43, 80},
      {ADAPTER_VGA, 1, 25, 40}, {ADAPTER_CGA, 3, 25, 80}, {ADAPTER_MDA, 7, 25, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << adapter_name(c.adapter) << " mode " << int(c.mode) << " rows " << c.rows);
    fresh_run(c.adapter, c.mode, c.rows);
    fill_pattern();
    ASSERT_EQ(open_main_window(WINDOW_CLEAR), 0);
    const Window* window = window_get(0);
    EXPECT_EQ(window->top, 0);
    EXPECT_EQ(window->left, 0);
    EXPECT_EQ(window->height, c.rows);
    EXPECT_EQ(window->width, c.columns);
    EXPECT_EQ(window->flags, WINDOW_CLEAR);
    EXPECT_EQ(window->attr, 0x07);
    ASSERT_NE(window->title, nullptr);
    EXPECT_STREQ(window->title, "");
    std::vector<uint16_t> screen = screen_snapshot();
    ASSERT_EQ(screen.size(), static_cast<size_t>(c.rows * c.columns));
    for (size_t i = 0; i < screen.size(); ++i) ASSERT_EQ(screen[i], ' ' | 0x07 << 8) << "cell " << i;
  }
}

TEST_F(Windows, AllocationFailureGivesBackWhatWasTakenAndLeavesTheSlotFree) {
  struct Case {
    long fail_at;        // which allocation of the open fails
    const char* title;
  };
  const Case cases[] = {{1, nullptr}, {1, "Title"}, {2, "Title"}, {2, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "allocation " << c.fail_at << " title " << (c.title ? c.title : "none"));
    fresh_run();
    fill_pattern();
    std::vector<uint16_t> screen = screen_snapshot();
    // A buffer of 1600 bytes, too big for the allocator's per-thread cache,
    // so that giving it back shows in the heap's count of bytes in use.
    size_t heap_before = mallinfo2().uordblks;
    os_fault_arm(c.fail_at, ENOMEM);
    EXPECT_EQ(window_open(1, 1, 20, 40, c.title, WINDOW_CLEAR | 1, 0x1F), -1);
    EXPECT_EQ(mallinfo2().uordblks, heap_before);  // the cell buffer went back
    EXPECT_TRUE(os_fault_fired());
    EXPECT_STREQ(os_fault_what(), "alloc");
    os_fault_disarm();
    const Window& slot = window_table.slots[0];
    EXPECT_EQ(slot.in_use, 0);
    EXPECT_EQ(slot.cells, nullptr);
    EXPECT_EQ(slot.title, nullptr);
    EXPECT_EQ(screen_snapshot(), screen);
    // The slot is still the first free one.
    EXPECT_EQ(window_open(1, 1, 20, 40, c.title, WINDOW_CLEAR | 1, 0x1F), 0);
  }
}

}  // namespace
