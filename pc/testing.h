// The emulated PC's test interface: choose the PC, set what a test needs on
// it (cells of page 0, the cursor, the model byte, the tick count) and read
// what the program did to it (cells, cursor, the record of video memory
// writes, the time interrupts were held off). For tests only; the program
// never calls these.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/hardware.h"
#include "pc/profile.h"

struct PcCell {
  uint8_t character;
  uint8_t attribute;
};

// Switches the machine on afresh as the given PC (adapter, mode with bit 7
// if wanted, rows), as at the start of a run, and starts recording video
// memory writes. The tick count is fixed at 0 until a test sets it.
void pc_test_reset(Adapter adapter = ADAPTER_VGA, uint8_t mode = 3, uint16_t rows = 25);
// The same from the variables' values (nullptr: unset). Returns the refusal
// message of pc_profile_parse, or nullptr when the machine was reset.
const char* pc_test_reset_from(const char* adapter, const char* mode, const char* rows);

// Cells of page 0, (row x columns + col) x 2 bytes from the start of the
// current mode's page; outside page 0 nothing is set and a blank cell
// { 0, 0 } is read. Neither is recorded nor costs emulated time.
void pc_test_set_cell(int row, int col, uint8_t character, uint8_t attribute);
PcCell pc_test_cell(int row, int col);
// The text of row, from col for count cells, characters only.
std::vector<uint8_t> pc_test_row_text(int row, int col, int count);

void pc_test_set_cursor(int row, int col);
void pc_test_set_cursor_shape(uint16_t shape);
int pc_test_cursor_row();
int pc_test_cursor_col();
uint16_t pc_test_cursor_shape();

void pc_test_set_model_byte(uint8_t model);
// The tick count: fixed at ticks, or read from source on each reading (the
// read of the count's low byte calls it once). nullptr: the fixed count.
void pc_test_set_ticks(uint32_t ticks);
void pc_test_set_tick_source(TickSource source);

// What the program did since the reset (or the last clear).
const std::vector<VideoWrite>& pc_test_writes();
void pc_test_clear_record();
uint64_t pc_test_port_reads();
uint64_t pc_test_video_reads();
uint64_t pc_test_snow_writes();
uint64_t pc_test_model_byte_reads();
uint64_t pc_test_longest_interrupts_off_ns();
bool pc_test_interrupts_enabled();
uint64_t pc_test_clock_ns();
