// The emulated PC's test interface over the hardware state: set cells, the
// cursor, the model byte and the ticks, read what the program did. Built
// into the test programs only.
#include "pc/testing.h"

namespace {

// Linear address of page 0's cell (row, col), or 0 outside page 0.
uint32_t test_cell_address(int row, int col) {
  // Refused before the casts below, which would turn a negative number into a huge one that could
  // wrap back into the page.
  if (row < 0 || col < 0) return 0;
  uint32_t index = static_cast<uint32_t>(row) * pc_machine.columns + static_cast<uint32_t>(col);
  // Only the index is checked, not col by itself: with 80 columns (0, 80) is the same cell as (1,
  // 0). On 25 rows index 1999 is the last one accepted.
  if (index >= static_cast<uint32_t>(pc_machine.rows) * pc_machine.columns) return 0;
  return pc_page0() + 2 * index;
}

}  // namespace

void pc_test_reset(Adapter adapter, uint8_t mode, uint16_t rows) {
  PcProfile profile;
  profile.adapter = adapter;
  profile.mode = mode;
  profile.rows = rows;
  // The power-on comes first, so that recording and the fixed tick count are set on the machine it
  // leaves.
  pc_power_on(profile);
  pc_machine.recording = true;
  pc_machine.ticks_fixed = true;
  pc_machine.fixed_ticks = 0;
}

const char* pc_test_reset_from(const char* adapter, const char* mode, const char* rows) {
  PcProfile profile;
  const char* refusal = pc_profile_parse(adapter, mode, rows, &profile);
  // A refusal leaves the machine as it was. The text is in pc_profile_parse's shared buffer and
  // changes with the next refusal.
  if (refusal) return refusal;
  pc_test_reset(profile.adapter, profile.mode, profile.rows);
  return nullptr;
}

void pc_test_set_cell(int row, int col, uint8_t character, uint8_t attribute) {
  pc_ensure_powered();
  uint32_t address = test_cell_address(row, col);
  if (!address) return;
  // Stored directly instead of through pc_video_store, which keeps the test's own setup out of the
  // record.
  pc_memory[address] = character;
  pc_memory[address + 1] = attribute;
}

PcCell pc_test_cell(int row, int col) {
  pc_ensure_powered();
  uint32_t address = test_cell_address(row, col);
  if (!address) return PcCell{0, 0};
  return PcCell{pc_memory[address], pc_memory[address + 1]};
}

std::vector<uint8_t> pc_test_row_text(int row, int col, int count) {
  std::vector<uint8_t> text;
  // Runs on into the next row: with 80 columns, 4 cells from column 78 of row 0 end with the first
  // two of row 1. Cells past the page read as 0.
  for (int i = 0; i < count; ++i) text.push_back(pc_test_cell(row, col + i).character);
  return text;
}

void pc_test_set_cursor(int row, int col) {
  pc_ensure_powered();
  // Column in the low byte and row in the high one, as platform_int10 reads them. Values are cut
  // to 8 bits and not checked against the display, so a test can put the cursor outside it.
  pc_memory[BDA_CURSOR_POS] = static_cast<uint8_t>(col);
  pc_memory[BDA_CURSOR_POS + 1] = static_cast<uint8_t>(row);
}

void pc_test_set_cursor_shape(uint16_t shape) {
  pc_ensure_powered();
  pc_memory_put_word(BDA_CURSOR_SHAPE, shape);
}

int pc_test_cursor_row() { return pc_memory[BDA_CURSOR_POS + 1]; }
int pc_test_cursor_col() { return pc_memory[BDA_CURSOR_POS]; }
uint16_t pc_test_cursor_shape() { return pc_memory_word(BDA_CURSOR_SHAPE); }

void pc_test_set_model_byte(uint8_t model) {
  pc_ensure_powered();
  pc_memory[ROM_MODEL_BYTE] = model;
}

void pc_test_set_ticks(uint32_t ticks) {
  pc_ensure_powered();
  // current_ticks asks a source before it looks at the fixed count, so a source left in place
  // would hide ticks.
  pc_machine.tick_source = nullptr;
  pc_machine.ticks_fixed = true;
  pc_machine.fixed_ticks = ticks;
}

void pc_test_set_tick_source(TickSource source) {
  pc_ensure_powered();
  // The fixed count is left alone, so passing nullptr later brings it back.
  pc_machine.tick_source = source;
}

// A reference to the live record: later writes add to it and pc_test_clear_record empties it, so a
// test that compares two moments must copy it.
const std::vector<VideoWrite>& pc_test_writes() { return pc_machine.record; }

// The emulated clock runs on, and so does a span with interrupts off: one that is open now still
// counts from its start when it ends.
void pc_test_clear_record() {
  pc_machine.record.clear();
  pc_machine.port_reads = 0;
  pc_machine.video_reads = 0;
  pc_machine.video_writes = 0;
  pc_machine.snow_writes = 0;
  pc_machine.model_byte_reads = 0;
  pc_machine.longest_disabled_ns = 0;
}

uint64_t pc_test_port_reads() { return pc_machine.port_reads; }
uint64_t pc_test_video_reads() { return pc_machine.video_reads; }
uint64_t pc_test_snow_writes() { return pc_machine.snow_writes; }
uint64_t pc_test_model_byte_reads() { return pc_machine.model_byte_reads; }
// Updated only when interrupts are enabled again, so a span that is still open does not show here.
uint64_t pc_test_longest_interrupts_off_ns() { return pc_machine.longest_disabled_ns; }
bool pc_test_interrupts_enabled() { return pc_machine.interrupts_enabled; }
uint64_t pc_test_clock_ns() { return pc_machine.clock_ns; }
