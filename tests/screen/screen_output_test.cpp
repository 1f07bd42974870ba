// Cell output on all three paths, checked against the emulated PC's record
// of video memory writes: block copies, retrace chunks with interrupts held
// off only inside one chunk, and the BIOS path with the cursor hidden.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/testing.h"
#include "screen/screen_output.h"
#include "screen/screen_state.h"
#include "tests/support/screen_fixture.h"

namespace {

int32_t calibration_elapsed;
int calibration_readings;
uint32_t calibration_ticks() {
  return static_cast<uint32_t>(calibration_readings++ == 0 ? 0 : calibration_elapsed);
}

// Switches on the PC and detects it; elapsed is the calibration loop's
// duration in ticks (0: a chunk of 1000 bytes, 7: 500). The record starts
// empty.
void start(Adapter adapter, uint8_t mode = 3, uint16_t rows = 25, int32_t elapsed = 0) {
  calibration_elapsed = elapsed;
  calibration_readings = 0;
  fixture::fresh_screen(adapter, mode, rows, calibration_ticks);
  pc_test_clear_record();
}

std::vector<Cell> pattern(int count, uint8_t first = 0) {
  std::vector<Cell> cells(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    cells[static_cast<size_t>(i)] = Cell{static_cast<uint8_t>('A' + (first + i) % 26), static_cast<uint8_t>(i % 127 + 1)};
  return cells;
}

// The program's writes cut where the stretch of disabled interrupts changes
// or the offsets stop running on.
struct WriteRun {
  int32_t offset;
  int32_t bytes;
  uint32_t span;
  bool all_in_retrace;
  bool all_disabled;
  uint64_t first_clock_ns;
};

std::vector<WriteRun> write_runs() {
  std::vector<WriteRun> result;
  for (const VideoWrite& w : pc_test_writes()) {
    if (!result.empty() && result.back().span == w.disabled_span &&
        result.back().offset + result.back().bytes == w.offset) {
      WriteRun& run = result.back();
      ++run.bytes;
      run.all_in_retrace = run.all_in_retrace && w.in_retrace;
      run.all_disabled = run.all_disabled && w.interrupts_disabled;
    } else {
      result.push_back(WriteRun{w.offset, 1, w.disabled_span, w.in_retrace, w.interrupts_disabled, w.clock_ns});
    }
  }
  return result;
}

void expect_cells_at(int row, int col, const std::vector<Cell>& cells, size_t first, size_t count) {
  int columns = screen_state.columns;
  for (size_t i = 0; i < count; ++i) {
    int index = row * columns + col + static_cast<int>(i);
    PcCell cell = pc_test_cell(index / columns, index % columns);
    ASSERT_EQ(cell.character, cells[first + i].character) << "cell " << i;
    ASSERT_EQ(cell.attribute, cells[first + i].attribute) << "cell " << i;
  }
}

TEST(ScreenWrite, FullScreenWithoutRetraceWaitIsOnePlainBlock) {
  start(ADAPTER_VGA);
  std::vector<Cell> cells = pattern(80 * 25);
  screen_write_rect(cells.data(), 0, 0, 25, 80);
  std::vector<WriteRun> written = write_runs();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].offset, 0);
  EXPECT_EQ(written[0].bytes, 4000);
  EXPECT_EQ(written[0].span, 0u);
  EXPECT_EQ(pc_test_port_reads(), 0u);
  expect_cells_at(0, 0, cells, 0, cells.size());
}

TEST(ScreenWrite, FullScreenOnCgaGoesInRetraceChunks) {
  struct Case {
    int32_t elapsed;
    int32_t chunk;
    size_t chunks;
  } cases[] = {{7, 500, 8}, {0, 1000, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("chunk " + std::to_string(c.chunk));
    start(ADAPTER_CGA, 3, 25, c.elapsed);
    ASSERT_EQ(screen_state.retrace_chunk, c.chunk);
    std::vector<Cell> cells = pattern(80 * 25);
    screen_write_rect(cells.data(), 0, 0, 25, 80);
    std::vector<WriteRun> written = write_runs();
    ASSERT_EQ(written.size(), c.chunks);
    for (size_t i = 0; i < written.size(); ++i) {
      SCOPED_TRACE("chunk number " + std::to_string(i));
      EXPECT_EQ(written[i].offset, static_cast<int32_t>(i) * c.chunk);
      EXPECT_EQ(written[i].bytes, c.chunk);
      EXPECT_TRUE(written[i].all_in_retrace);
      EXPECT_TRUE(written[i].all_disabled);
      if (i > 0) {
        EXPECT_GT(written[i].span, written[i - 1].span) << "interrupts came back between chunks";
      }
      // Each chunk starts as its retrace begins.
      uint64_t into_frame = written[i].first_clock_ns % FRAME_NS;
      EXPECT_GE(into_frame, FRAME_NS - RETRACE_NS);
      EXPECT_LT(into_frame, FRAME_NS - RETRACE_NS + 2 * PORT_READ_NS);
    }
    EXPECT_EQ(pc_test_snow_writes(), 0u);
    EXPECT_TRUE(pc_test_interrupts_enabled());
    // Interrupts go off only once a retrace under way has ended: the longest
    // wait with them off is the display time between two retraces, never a
    // retrace's rest on top of it.
    EXPECT_LE(pc_test_longest_interrupts_off_ns(),
              FRAME_NS - RETRACE_NS + static_cast<uint64_t>(c.chunk) * VIDEO_ACCESS_NS + 4 * PORT_READ_NS);
    expect_cells_at(0, 0, cells, 0, cells.size());
  }
}

TEST(ScreenWrite, FullWidthRectangleOffTheLeftEdgeStillGoesAsOneBlock) {
  start(ADAPTER_CGA, 3, 25, 7);
  std::vector<Cell> cells = pattern(3 * 80);
  screen_write_rect(cells.data(), 2, 5, 3, 80);
  std::vector<WriteRun> written = write_runs();
  ASSERT_EQ(written.size(), 1u) << "480 bytes fit one chunk of 500";
  EXPECT_EQ(written[0].offset, (2 * 80 + 5) * 2);
  EXPECT_EQ(written[0].bytes, 480);
  // Rows are contiguous in video memory: the same screen as row by row.
  expect_cells_at(2, 5, cells, 0, cells.size());
  EXPECT_EQ(pc_test_cell(2, 4).character, ' ');
  EXPECT_EQ(pc_test_cell(5, 5).character, ' ');
}

TEST(ScreenWrite, NarrowerRectangleIsOneWritePerRow) {
  for (Adapter adapter : {ADAPTER_CGA, ADAPTER_VGA}) {
    SCOPED_TRACE(adapter_name(adapter));
    start(adapter);
    std::vector<Cell> cells = pattern(3 * 10);
    screen_write_rect(cells.data(), 5, 7, 3, 10);
    std::vector<WriteRun> written = write_runs();
    ASSERT_EQ(written.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(written[static_cast<size_t>(i)].offset, ((5 + i) * 80 + 7) * 2);
      EXPECT_EQ(written[static_cast<size_t>(i)].bytes, 20);
      expect_cells_at(5 + i, 7, cells, static_cast<size_t>(i) * 10, 10);
      EXPECT_EQ(pc_test_cell(5 + i, 17).character, ' ');
    }
    if (adapter == ADAPTER_CGA) {
      EXPECT_EQ(pc_test_snow_writes(), 0u);
    }
  }
}

TEST(ScreenWrite, OneFullRowGoesAsOneChunkOfItsSize) {
  start(ADAPTER_CGA, 3, 25, 7);
  std::vector<Cell> cells = pattern(80);
  screen_write_rect(cells.data(), 24, 0, 1, 80);
  std::vector<WriteRun> written = write_runs();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].offset, 24 * 160);
  EXPECT_EQ(written[0].bytes, 160);
  EXPECT_TRUE(written[0].all_in_retrace);
}

TEST(ScreenWrite, EmptyRectanglesWriteNothing) {
  for (Adapter adapter : {ADAPTER_VGA, ADAPTER_CGA}) {
    start(adapter);
    std::vector<Cell> cells = pattern(80);
    screen_write_rect(cells.data(), 0, 0, 0, 80);
    screen_write_rect(cells.data(), 0, 0, 1, 0);
    screen_write_rect(cells.data(), 0, 0, -1, 10);
    screen_write_text(3, 3, "");
    EXPECT_TRUE(pc_test_writes().empty()) << adapter_name(adapter);
    EXPECT_EQ(pc_test_port_reads(), 0u);
  }
}

TEST(ScreenWrite, WritesStopAtTheLastCellOfPageZero) {
  for (Adapter adapter : {ADAPTER_VGA, ADAPTER_CGA}) {
    SCOPED_TRACE(adapter_name(adapter));
    start(adapter);
    std::vector<Cell> cells = pattern(3 * 80);
    screen_write_rect(cells.data(), 24, 0, 3, 80);
    screen_write_rect(cells.data(), 23, 70, 3, 20);
    screen_write_text(24, 75, "0123456789");
    for (const VideoWrite& w : pc_test_writes()) {
      ASSERT_GE(w.offset, 0);
      ASSERT_LT(w.offset, 4000);
    }
    EXPECT_EQ(pc_test_cell(24, 79).character, '4');
    EXPECT_EQ(pc_test_cell(23, 70).character, cells[0].character);
  }
}

TEST(ScreenText, WritesInTheTextAttributeAndRunsOnToTheNextRow) {
  start(ADAPTER_VGA);
  screen_state.text_attr = 0x1E;
  screen_write_text(0, 77, "AB\r\n\t");
  const char expected[] = "AB\r\n\t";
  for (int i = 0; i < 5; ++i) {
    int index = 77 + i;
    PcCell cell = pc_test_cell(index / 80, index % 80);
    EXPECT_EQ(cell.character, static_cast<uint8_t>(expected[i])) << i;
    EXPECT_EQ(cell.attribute, 0x1E) << i;
  }
  EXPECT_EQ(pc_test_cell(1, 2).character, ' ');
  ASSERT_EQ(write_runs().size(), 1u);
}

TEST(ScreenText, LongerTextIsCutAtOneHundredCharacters) {
  start(ADAPTER_VGA);
  std::string text(150, 'x');
  screen_write_text(2, 0, text.c_str());
  EXPECT_EQ(pc_test_writes().size(), 200u);
  EXPECT_EQ(pc_test_cell(3, 19).character, 'x');
  EXPECT_EQ(pc_test_cell(3, 20).character, ' ');
}

TEST(ScreenBios, WritesCellByCellWithTheCursorHiddenThenRestored) {
  start(ADAPTER_VGA, 0x12);
  ASSERT_EQ(screen_state.output_method, OUTPUT_BIOS);
  pc_test_set_cursor_shape(0x0D0E);  // changed since detection: the saved shape comes back
  std::vector<Cell> cells = pattern(2 * 3);
  screen_write_rect(cells.data(), 1, 78, 2, 3);
  ASSERT_EQ(pc_test_writes().size(), 12u);
  for (const VideoWrite& w : pc_test_writes()) {
    EXPECT_TRUE(w.by_bios);
    EXPECT_TRUE(w.cursor_hidden);
  }
  // Columns past the last one go on at the start of the next row.
  expect_cells_at(1, 78, cells, 0, 3);
  expect_cells_at(2, 78, cells, 3, 3);
  EXPECT_EQ(pc_test_cursor_row(), 2);
  EXPECT_EQ(pc_test_cursor_col(), 80);
  EXPECT_EQ(pc_test_cursor_shape(), screen_state.saved_cursor_shape);
  EXPECT_EQ(pc_test_cursor_shape(), 0x0607);

  screen_state.text_attr = 0x4F;
  screen_write_text(10, 5, "xyz");
  EXPECT_EQ(pc_test_cell(10, 7).character, 'z');
  EXPECT_EQ(pc_test_cell(10, 7).attribute, 0x4F);
  EXPECT_EQ(pc_test_cursor_row(), 10);
  EXPECT_EQ(pc_test_cursor_col(), 7);
  EXPECT_EQ(pc_test_port_reads(), 0u);
}

TEST(ScreenBios, StopsAtTheLastCellOfPageZeroWithTheCursorOnIt) {
  start(ADAPTER_VGA, 0x12);
  screen_write_text(24, 78, "abcde");
  EXPECT_EQ(pc_test_cell(24, 78).character, 'a');
  EXPECT_EQ(pc_test_cell(24, 79).character, 'b');
  EXPECT_EQ(pc_test_writes().size(), 4u);
  EXPECT_EQ(pc_test_cursor_row(), 24);
  EXPECT_EQ(pc_test_cursor_col(), 79);
  EXPECT_EQ(pc_test_cursor_shape(), 0x0607);
}

TEST(ScreenBios, EmptyWritesStillSetTheSavedShape) {
  start(ADAPTER_CGA, 4);
  ASSERT_EQ(screen_state.output_method, OUTPUT_BIOS);
  std::vector<Cell> cells = pattern(4);
  pc_test_set_cursor_shape(0x2000);
  screen_write_rect(cells.data(), 0, 0, 0, 4);
  EXPECT_EQ(pc_test_cursor_shape(), 0x0607);
  pc_test_set_cursor_shape(0x0D0E);
  screen_write_text(0, 0, "");
  EXPECT_EQ(pc_test_cursor_shape(), 0x0607);
  EXPECT_TRUE(pc_test_writes().empty());
}

TEST(ScreenRead, ReadsAtOnceWhateverTheOutputPath) {
  for (Adapter adapter : {ADAPTER_CGA, ADAPTER_VGA}) {
    SCOPED_TRACE(adapter_name(adapter));
    start(adapter);
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < 80; ++col)
        pc_test_set_cell(row, col, static_cast<uint8_t>(row + col), static_cast<uint8_t>(row));
    std::vector<Cell> whole(80 * 3), part(4 * 6);
    screen_read_rect(whole.data(), 10, 0, 3, 80);
    screen_read_rect(part.data(), 20, 74, 4, 6);
    for (int i = 0; i < 3 * 80; ++i) {
      ASSERT_EQ(whole[static_cast<size_t>(i)].character, 10 + i / 80 + i % 80);
      ASSERT_EQ(whole[static_cast<size_t>(i)].attribute, 10 + i / 80);
    }
    for (int i = 0; i < 4 * 6; ++i) ASSERT_EQ(part[static_cast<size_t>(i)].character, 20 + i / 6 + 74 + i % 6);
    EXPECT_EQ(pc_test_port_reads(), 0u) << "no retrace is awaited";
    EXPECT_EQ(pc_test_longest_interrupts_off_ns(), 0u);
    EXPECT_EQ(pc_test_video_reads(), 2u * (3 * 80 + 4 * 6));
    EXPECT_TRUE(pc_test_writes().empty());
  }
}

TEST(ScreenRead, StopsAtTheLastCellOfPageZero) {
  start(ADAPTER_VGA);
  std::vector<Cell> cells(2 * 10, Cell{'#', 0x99});
  screen_read_rect(cells.data(), 24, 70, 2, 10);
  EXPECT_EQ(cells[0].character, ' ');
  EXPECT_EQ(cells[9].attribute, 0x07);
  EXPECT_EQ(cells[10].character, '#') << "the row past the screen is not read";
  EXPECT_EQ(pc_test_video_reads(), 20u);
}

TEST(ScreenCursor, MovesWithoutTouchingTheShape) {
  for (uint8_t mode : {uint8_t{3}, uint8_t{0x12}}) {
    start(ADAPTER_VGA, mode);
    pc_test_set_cursor_shape(0x2000);
    screen_set_cursor(14, 0);
    EXPECT_EQ(pc_test_cursor_row(), 14);
    EXPECT_EQ(pc_test_cursor_col(), 0);
    EXPECT_EQ(pc_test_cursor_shape(), 0x2000);
  }
}

TEST(ScreenWrite, MonochromeOutputGoesToItsOwnSegment) {
  start(ADAPTER_MDA, 7);
  std::vector<Cell> cells = pattern(80 * 25);
  screen_write_rect(cells.data(), 0, 0, 25, 80);
  std::vector<WriteRun> written = write_runs();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].offset, 0) << "offsets count from B000:0000 in mode 7";
  expect_cells_at(0, 0, cells, 0, cells.size());
}

}  // namespace
