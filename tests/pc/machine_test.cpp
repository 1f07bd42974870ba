// The emulated PC as the screen library finds it: the start state of each
// adapter, the video BIOS functions, the status port's retrace, the tick
// count and the display view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/display.h"
#include "pc/hardware.h"
#include "pc/platform.h"
#include "pc/testing.h"

namespace {

// Runs one video BIOS function. The high byte of ax is the function number, as in 0F00h for
// function 0Fh, and the answers come back in the same registers, so the returned copy holds both
// what was passed and what the BIOS changed.
Registers call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  platform_int10(regs);
  return regs;
}

// What a reset to one adapter, mode and row count must leave behind. The segment is where page 0
// of the mode lies, the shape is the cursor's start and end scan lines as CH and CL, and the model
// is the BIOS identification byte at F000:FFFE.
struct StartCase {
  Adapter adapter;
  uint8_t mode;
  uint16_t rows;
  int columns;
  uint16_t segment;
  uint16_t shape;
  uint8_t model;
  bool monochrome;
};

// Mode 87h is mode 7 with bit 7 set: the machine must report the mode byte with that bit still in
// it, yet treat the screen as monochrome at B000h.
const StartCase STARTS[] = {
    {ADAPTER_VGA, 3, 25, 80, 0xB800, 0x0607, 0xFC, false},
    {ADAPTER_VGA, 3, 50, 80, 0xB800, 0x0607, 0xFC, false},
    {ADAPTER_VGA, 0x87, 25, 80, 0xB000, 0x0607, 0xFC, true},
    {ADAPTER_VGA, 0x13, 25, 40, 0xB800, 0x0607, 0xFC, false},
    {ADAPTER_EGA, 1, 43, 40, 0xB800, 0x0607, 0xFC, false},
    {ADAPTER_MCGA, 0x11, 25, 80, 0xB800, 0x0607, 0xFA, false},
    {ADAPTER_CGA, 3, 25, 80, 0xB800, 0x0607, 0xFC, false},
    {ADAPTER_MDA, 7, 25, 80, 0xB000, 0x0B0C, 0xFF, true},
};

TEST(Machine, StartsWithABlankPageAndTheCursorOnTheLastRow) {
  for (const StartCase& c : STARTS) {
    SCOPED_TRACE(std::string(adapter_name(c.adapter)) + " mode " + std::to_string(c.mode));
    pc_test_reset(c.adapter, c.mode, c.rows);
    // Function 0Fh answers the mode in AL, the columns in AH and the active page in BH.
    Registers mode = call(0x0F00);
    EXPECT_EQ(mode.al(), c.mode);
    EXPECT_EQ(mode.ah(), c.columns);
    EXPECT_EQ(mode.bh(), 0);
    // Function 03h answers the cursor's shape in CX and its place in DX, the row in DH and the
    // column in DL. A 50-row start must therefore give DH = 49.
    Registers cursor = call(0x0300);
    EXPECT_EQ(cursor.cx, c.shape);
    EXPECT_EQ(cursor.dh(), c.rows - 1);
    EXPECT_EQ(cursor.dl(), 0);
    EXPECT_EQ(platform_peek(0xF000, 0xFFFE), c.model);

    // Two bytes a cell: 25 rows of 80 make 4000 bytes and 50 rows 8000, which fits the 16-bit
    // offset.
    uint16_t page_bytes = static_cast<uint16_t>(c.rows * c.columns * 2);
    int blanks = 0;
    // Steps by whole cells, the character at the even offset and its attribute at the odd one.
    // Each blank in 07h adds one, so the sum equals the cell count only if no cell differs.
    for (uint16_t offset = 0; offset < page_bytes; offset += 2)
      blanks += platform_peek(c.segment, offset) == ' ' && platform_peek(c.segment, offset + 1) == 0x07;
    EXPECT_EQ(blanks, c.rows * c.columns);

    DisplayView view = pc_display_view();
    EXPECT_EQ(view.rows, c.rows);
    EXPECT_EQ(view.columns, c.columns);
    EXPECT_EQ(view.monochrome, c.monochrome);
    EXPECT_EQ(view.cursor_row, c.rows - 1);
    EXPECT_EQ(view.cursor_col, 0);
    EXPECT_EQ(view.cursor_shape, c.shape);
    // The store comes after the view was taken. Finding it in the view proves that cells points at
    // live video memory and is no copy. Offset 2 is the character of the second cell.
    platform_poke(c.segment, 2, 'K');
    EXPECT_EQ(view.cells[2], 'K') << "the view shows page 0 of the mode's segment";
  }
}

TEST(Machine, FontInformationAnswersOnlyOnEgaAndVga) {
  struct Case {
    Adapter adapter;
    uint8_t mode;
    uint16_t rows;
    // The last row's number, so 24 for 25 rows. Zero marks an adapter whose BIOS lacks the
    // function, which is unambiguous because no case has a single row.
    uint8_t dl;  // after the call with DL = 0
  } cases[] = {
      {ADAPTER_VGA, 3, 25, 24}, {ADAPTER_VGA, 3, 50, 49}, {ADAPTER_EGA, 3, 43, 42},
      {ADAPTER_EGA, 0x0F, 25, 24}, {ADAPTER_MCGA, 3, 25, 0}, {ADAPTER_CGA, 3, 25, 0},
      {ADAPTER_MDA, 7, 25, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(adapter_name(c.adapter));
    pc_test_reset(c.adapter, c.mode, c.rows);
    // DL goes in as 0 and CX as a marker value, so a call that is not answered can be told from
    // one that is.
    Registers regs = call(0x1130, 0x0000, 0x1234, 0x0000);
    EXPECT_EQ(regs.dl(), c.dl);
    if (c.dl == 0) {
      EXPECT_EQ(regs.cx, 0x1234) << "a BIOS without the function leaves the registers";
    }
  }
}

TEST(Machine, CursorFunctionsAndCellsAtTheCursor) {
  pc_test_reset(ADAPTER_VGA, 3, 25);
  call(0x0200, 0x0000, 0, 0x0A05);  // row 10, column 5
  // Bit 5 of CH, 2000h in CX, hides the cursor. The shape must still be kept and reported exactly
  // as it was set.
  call(0x0100, 0, 0x2000);
  Registers cursor = call(0x0300);
  EXPECT_EQ(cursor.dx, 0x0A05);
  EXPECT_EQ(cursor.cx, 0x2000);
  EXPECT_EQ(pc_display_view().cursor_shape, 0x2000);

  // The cell is written where the cursor was put above, because function 08h takes no position: it
  // reads the character into AL and the attribute into AH at the cursor of the page in BH.
  pc_test_set_cell(10, 5, 'Q', 0x1F);
  Registers cell = call(0x0800);
  EXPECT_EQ(cell.al(), 'Q');
  EXPECT_EQ(cell.ah(), 0x1F);

  call(0x0200, 0x0100, 0, 0x0000);  // page 1 is not kept: page 0's cursor stays
  EXPECT_EQ(call(0x0300).dx, 0x0A05);
}

TEST(Machine, WriteCharacterGoesOnPastTheRowAndStopsAtThePagesEnd) {
  pc_test_reset(ADAPTER_CGA, 4, 25);  // graphics: 40 columns of cells in the text layout
  call(0x0200, 0, 0, 0x0026);         // row 0, column 38
  // AL holds the character, BL the attribute and CX the count. From column 38 of a 40-column row
  // the three cells are 38 and 39 of row 0, then 0 of row 1.
  call(0x0941, 0x001E, 3);            // 'A' in 1Eh, three times
  EXPECT_EQ(pc_test_cell(0, 38).character, 'A');
  EXPECT_EQ(pc_test_cell(0, 39).character, 'A');
  EXPECT_EQ(pc_test_cell(1, 0).character, 'A');
  EXPECT_EQ(pc_test_cell(1, 0).attribute, 0x1E);
  EXPECT_EQ(pc_test_cell(1, 1).character, ' ');
  EXPECT_EQ(call(0x0300).dx, 0x0026) << "the cursor does not move";
  for (const VideoWrite& write : pc_test_writes()) EXPECT_TRUE(write.by_bios);
  EXPECT_EQ(pc_test_snow_writes(), 0u) << "the BIOS keeps its own writes clear of snow";

  // Empties the record of the writes checked above, so that the sizes below count from zero.
  pc_test_clear_record();
  call(0x0200, 0, 0, 0x1827);  // row 24, column 39: the last cell
  // Five cells are asked for and one is left on the page, so the record gets two writes: its
  // character and its attribute.
  call(0x0942, 0x0007, 5);
  EXPECT_EQ(pc_test_cell(24, 39).character, 'B');
  EXPECT_EQ(pc_test_writes().size(), 2u) << "nothing is written past page 0";
  call(0x0200, 0, 0, 0x1900);  // row 25: off the page
  call(0x0943, 0x0007, 1);
  EXPECT_EQ(pc_test_writes().size(), 2u);
}

// Polls the colour status port as a program would and measures the retrace by the number of reads,
// since the emulated clock moves on with each one.
TEST(Machine, StatusPortShowsAShortRetraceOncePerFrameOnColorAdapters) {
  pc_test_reset(ADAPTER_CGA, 3, 25);
  uint64_t start = pc_test_clock_ns();
  int set = 0, rises = 0;
  bool was_set = false;
  const int reads = 60'000;  // 60 ms of emulated time at 1 us a read
  for (int i = 0; i < reads; ++i) {
    // Bit 3 of port 3DAh is set during the vertical retrace.
    bool now = (platform_inport(0x3DA) & 0x08) != 0;
    set += now;
    // Counts the change from clear to set, so a retrace seen by many reads in a row counts once,
    // while the sum above counts each of those reads.
    rises += now && !was_set;
    was_set = now;
  }
  EXPECT_EQ(pc_test_clock_ns() - start, reads * PORT_READ_NS) << "each port read advances the clock";
  EXPECT_EQ(rises, 3);  // 60 ms hold three whole retraces
  // The allowance of two reads covers retraces whose edges do not fall exactly on a read.
  EXPECT_NEAR(set, 3 * RETRACE_NS / PORT_READ_NS, 2);
  EXPECT_EQ(pc_test_port_reads(), static_cast<uint64_t>(reads));

  pc_test_reset(ADAPTER_MDA, 7, 25);
  EXPECT_EQ(platform_inport(0x3DA), 0xFF) << "the monochrome adapter has no colour status port";
}

TEST(Machine, RecordsWritesWithRetraceAndInterruptState) {
  pc_test_reset(ADAPTER_CGA, 3, 25);
  platform_poke(0xB800, 0, 'x');
  platform_disable_interrupts();
  // The wait ends because each port read advances the clock. With interrupts off, it also builds
  // up the long span measured at the end.
  while (!(platform_inport(0x3DA) & 0x08)) {
  }
  platform_poke(0xB800, 1, 0x07);
  platform_enable_interrupts();
  platform_poke(0xB000, 0, 'y');  // below page 0 of a colour mode
  // In order: a store in display time with interrupts on, one in the retrace with them off, and
  // one at B000:0000.
  const std::vector<VideoWrite>& writes = pc_test_writes();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_FALSE(writes[0].in_retrace);
  EXPECT_FALSE(writes[0].interrupts_disabled);
  EXPECT_EQ(writes[0].disabled_span, 0u);
  EXPECT_TRUE(writes[1].in_retrace);
  EXPECT_TRUE(writes[1].interrupts_disabled);
  // The store is in the first span with interrupts off. A store made with interrupts on has span
  // 0, as the first one shows.
  EXPECT_EQ(writes[1].disabled_span, 1u);
  EXPECT_EQ(writes[1].offset, 1);
  // Offsets count from the start of page 0: B0000h less B8000h is -8000h, so the field has to be
  // signed.
  EXPECT_EQ(writes[2].offset, -0x8000);
  EXPECT_EQ(pc_test_snow_writes(), 1u) << "only the write outside the retrace";
  uint64_t expected = FRAME_NS - RETRACE_NS;  // about the frame's display time, waited with interrupts off
  // The span starts and ends between port reads, so it is known only to within about two of them.
  EXPECT_GE(pc_test_longest_interrupts_off_ns(), expected - 2 * PORT_READ_NS);
  EXPECT_LE(pc_test_longest_interrupts_off_ns(), expected + 2 * PORT_READ_NS);
  EXPECT_TRUE(pc_test_interrupts_enabled());
}

// What the machine holds after some stores: all of memory, the record, the
// counters and the clock.
struct AfterStores {
  std::vector<uint8_t> memory;
  std::vector<VideoWrite> record;
  uint64_t video_writes, snow_writes, clock_ns;
};

// Copies everything out, because the next run resets the same global machine and would overwrite
// the state to compare with.
AfterStores after_stores() {
  return {std::vector<uint8_t>(pc_memory, pc_memory + MEMORY_SIZE), pc_test_writes(), pc_machine.video_writes,
          pc_test_snow_writes(), pc_test_clock_ns()};
}

// Bytes stored by one platform_poke_bytes leave the machine exactly as the
// same bytes stored by platform_poke one at a time: across the start of
// video memory, the offset's wrap within its segment, the ROM, the top of
// memory, a CGA's retrace and with interrupts off under a hidden cursor.
TEST(Machine, BytesStoredInOneCallAreStoredAsOneByOne) {
  struct Case {
    const char* what;
    Adapter adapter;
    uint8_t mode;
    uint16_t segment, offset;
    uint32_t count;
    // The clock just before the first store, which decides how far the stores are from the next
    // retrace.
    uint64_t clock_ns;
    bool interrupts_off_cursor_hidden;
  };
  // The boundary cases are placed by linear address. AFFF:0000 is AFFF0h, so 16 of its 64 bytes
  // lie below B0000h. EFFF:0000 likewise puts 16 bytes below the ROM at F0000h, and FFFF:0008
  // leaves 8 bytes before the top of memory. The CGA case starts 1000 ns before the retrace.
  const Case cases[] = {
      {"a whole colour page", ADAPTER_VGA, 3, 0xB800, 0, 4000, 0, false},
      {"from below video memory into it", ADAPTER_VGA, 3, 0xAFFF, 0, 64, 0, false},
      {"the offset wrapping within its segment", ADAPTER_VGA, 3, 0xB800, 0xFFF0, 64, 0, false},
      {"into the ROM", ADAPTER_VGA, 3, 0xEFFF, 0, 64, 0, false},
      {"past the top of memory to its start", ADAPTER_VGA, 3, 0xFFFF, 8, 16, 0, false},
      {"a monochrome page", ADAPTER_MDA, 7, 0xB000, 0, 4000, 0, false},
      {"a CGA through a whole retrace", ADAPTER_CGA, 3, 0xB800, 0, 4000, FRAME_NS - RETRACE_NS - 1000, false},
      {"interrupts off and the cursor hidden", ADAPTER_CGA, 3, 0xB800, 10, 100, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes(c.count);
    // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a byte stored at
    // a wrong place nearby is noticed.
    for (uint32_t i = 0; i < c.count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    AfterStores after[2];
    // Run 0 stores byte by byte and is the reference; run 1 makes the single call. Both start from
    // the same reset, clock and cursor.
    for (int one_call = 0; one_call < 2; ++one_call) {
      pc_test_reset(c.adapter, c.mode, 25);
      pc_machine.clock_ns = c.clock_ns;
      if (c.interrupts_off_cursor_hidden) {
        pc_test_set_cursor_shape(0x2000);
        platform_disable_interrupts();
      }
      if (one_call) {
        platform_poke_bytes(c.segment, c.offset, bytes.data(), c.count);
      } else {
        // The cast wraps the offset within 64 KB as the segment does: FFF0h + 16 becomes 0, not
        // the next segment's first byte.
        for (uint32_t i = 0; i < c.count; ++i) platform_poke(c.segment, static_cast<uint16_t>(c.offset + i), bytes[i]);
      }
      if (c.interrupts_off_cursor_hidden) platform_enable_interrupts();
      after[one_call] = after_stores();
    }
    EXPECT_TRUE(after[1].memory == after[0].memory);
    EXPECT_EQ(after[1].video_writes, after[0].video_writes);
    EXPECT_EQ(after[1].snow_writes, after[0].snow_writes);
    EXPECT_EQ(after[1].clock_ns, after[0].clock_ns);
    // Must stop the test on a difference, since the loop below indexes both records by the same
    // number.
    ASSERT_EQ(after[1].record.size(), after[0].record.size());
    for (size_t i = 0; i < after[0].record.size(); ++i) {
      const VideoWrite &a = after[1].record[i], &b = after[0].record[i];
      ASSERT_TRUE(a.offset == b.offset && a.value == b.value && a.in_retrace == b.in_retrace &&
                  a.interrupts_disabled == b.interrupts_disabled && a.by_bios == b.by_bios &&
                  a.cursor_hidden == b.cursor_hidden && a.disabled_span == b.disabled_span &&
                  a.clock_ns == b.clock_ns)
          << "write " << i;
    }
  }
  // The cases reach what they name: a retrace is entered and left, the ROM
  // keeps its bytes, the hidden cursor and the held interrupts are recorded.
  pc_test_reset(ADAPTER_CGA, 3, 25);
  pc_machine.clock_ns = FRAME_NS - RETRACE_NS - 1000;
  std::vector<uint8_t> page(4000, 'x');
  platform_poke_bytes(0xB800, 0, page.data(), 4000);
  // The retrace starts and ends within the 4000 stores, so the number of stores that fit in it is
  // exactly the number kept free of snow.
  EXPECT_EQ(pc_test_snow_writes(), 4000u - RETRACE_NS / VIDEO_ACCESS_NS);
  EXPECT_EQ(pc_machine.video_writes, 4000u);
  pc_test_reset();
  platform_poke_bytes(0xEFFF, 0, page.data(), 64);
  // The block starts at EFFF0h: its 16th byte, at EFFFFh, is the last that is stored, and F0000h
  // onwards stays as the reset left it.
  EXPECT_EQ(pc_memory[0xEFFFF], 'x');
  EXPECT_EQ(pc_memory[0xF0000], 0);
  EXPECT_EQ(pc_test_writes().size(), 0u);
}

TEST(Machine, TickCountIsOneFourByteReadingOfItsSource) {
  pc_test_reset();
  pc_test_set_ticks(0x00123456);
  uint32_t ticks = 0;
  // The count lies at 0040:006C with its low byte first, so byte i is shifted up by 8 * i bits.
  for (int i = 0; i < 4; ++i) ticks |= uint32_t{platform_peek(0x0040, static_cast<uint16_t>(0x6C + i))} << (8 * i);
  EXPECT_EQ(ticks, 0x00123456u);

  // Static so that the lambda can count in it without a capture. It is set to zero apart from its
  // definition so that a repeated run of the test starts afresh.
  static int calls;
  calls = 0;
  // The first reading is 010000FFh and the second 020000FFh, so the high byte tells which reading
  // it came from.
  pc_test_set_tick_source([]() -> uint32_t { return 0x01000000u * static_cast<uint32_t>(++calls) + 0xFF; });
  EXPECT_EQ(platform_peek(0x0040, 0x6C), 0xFF);
  EXPECT_EQ(platform_peek(0x0040, 0x6F), 0x01) << "the high byte belongs to the same reading";
  EXPECT_EQ(calls, 1);
  // Reading the low byte takes a new count from the source. Reading the high byte first would give
  // the one from the earlier reading.
  EXPECT_EQ(platform_peek(0x0040, 0x6C), 0xFF);
  EXPECT_EQ(platform_peek(0x0040, 0x6F), 0x02);
}

TEST(Machine, HostTicksRunAtTheTimersRateAndWrapAtTheBiosDay) {
  const uint64_t second = 1'000'000'000;
  EXPECT_EQ(pc_ticks_at(0), 0u);
  EXPECT_EQ(pc_ticks_at(second), 18u);
  EXPECT_EQ(pc_ticks_at(3600 * second), 65543u);  // 3600 x 1193182 / 65536
  EXPECT_EQ(pc_ticks_at(86'399 * second), 1573024u);
  // The last fraction of the host's day holds the BIOS day's last count: one
  // wrap a day, at midnight.
  EXPECT_EQ(pc_ticks_at(86'400 * second - 1), TICKS_PER_DAY - 1);
  // At the timer's rate alone this moment would already give 1573040 and the day's last nanosecond
  // 1573042. Both must be held at the last count in place of starting a new day early.
  EXPECT_EQ(pc_ticks_at(86'400 * second - second / 10), TICKS_PER_DAY - 1);
  // The host's time of day is not known here, so only the range can be checked.
  EXPECT_LT(pc_host_ticks(), TICKS_PER_DAY);
}

TEST(Machine, DisplayShowsNoCursorPastTheLastCell) {
  pc_test_reset(ADAPTER_VGA, 3, 25);
  // The place is taken as a cell number, 0 * 80 + 85, and divided again into row 1, column 5.
  pc_test_set_cursor(0, 85);  // past the row's end: the cell of row 1, column 5
  DisplayView view = pc_display_view();
  EXPECT_EQ(view.cursor_row, 1);
  EXPECT_EQ(view.cursor_col, 5);
  EXPECT_EQ(view.cursor_shape, 0x0607);
  // Row 30 is past the 25 rows: the view reports a hidden cursor, and its row must still be one
  // that can index the display.
  pc_test_set_cursor(30, 0);
  view = pc_display_view();
  EXPECT_EQ(view.cursor_shape, 0x2000);
  EXPECT_LT(view.cursor_row, view.rows);
}

}  // namespace
