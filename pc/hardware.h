// The emulated PC's hardware state: one megabyte of memory holding video
// memory, the BIOS data area and the ROM's model byte at their real
// addresses, the display's timing on an emulated clock, the interrupt flag,
// and the record of video memory writes that tests read. Internal to pc/.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/profile.h"

// Real-mode linear addresses of what the BIOS and the display keep.
constexpr uint32_t MEMORY_SIZE = 0x100000;
constexpr uint32_t VIDEO_MEMORY = 0xB0000;        // 64 KiB from B000:0000
constexpr uint32_t VIDEO_MEMORY_END = 0xC0000;
constexpr uint32_t MONO_PAGE0 = 0xB0000;          // mode 7
constexpr uint32_t COLOR_PAGE0 = 0xB8000;         // every other mode
constexpr uint32_t BDA_VIDEO_MODE = 0x449;        // 0040:0049
constexpr uint32_t BDA_COLUMNS = 0x44A;           // 0040:004A, word
constexpr uint32_t BDA_CURSOR_POS = 0x450;        // 0040:0050, page 0: column, then row
constexpr uint32_t BDA_CURSOR_SHAPE = 0x460;      // 0040:0060: end line, then start line
constexpr uint32_t BDA_TICKS = 0x46C;             // 0040:006C, dword, ticks since midnight
constexpr uint32_t BDA_ROWS_MINUS_1 = 0x484;      // 0040:0084 (EGA and VGA)
constexpr uint32_t ROM_MODEL_BYTE = 0xFFFFE;      // F000:FFFE

constexpr uint32_t TICKS_PER_DAY = 1573040;       // the BIOS wraps its count at 1800B0h

// The display's timing in emulated nanoseconds: a frame of about 16.7 ms
// ends in a vertical retrace of about 1 ms; port reads and video memory
// accesses each take a fixed time, so a run is the same on every host.
constexpr uint64_t FRAME_NS = 16'700'000;
constexpr uint64_t RETRACE_NS = 1'000'000;
constexpr uint64_t PORT_READ_NS = 1'000;
constexpr uint64_t VIDEO_ACCESS_NS = 500;

constexpr uint16_t STATUS_PORT = 0x3DA;           // CGA status register, bit 3: vertical retrace

// One write into video memory, as the tests see it.
struct VideoWrite {
  int32_t offset;           // bytes from page 0 of the current mode (negative: below it)
  uint8_t value;
  bool in_retrace;          // made while the display was in its vertical retrace
  bool interrupts_disabled;
  bool by_bios;             // made by INT 10h AH=09h, not by the program
  bool cursor_hidden;       // the cursor's shape had bit 13 (2000h) set meanwhile
  uint32_t disabled_span;   // which stretch of disabled interrupts, counted from 1; 0 when enabled
  uint64_t clock_ns;
};

using TickSource = uint32_t (*)();

struct PcMachine {
  bool powered = false;
  PcProfile profile;
  uint16_t rows = 25;
  uint16_t columns = 80;
  uint64_t clock_ns = 0;
  bool interrupts_enabled = true;
  uint64_t disabled_since_ns = 0;
  uint64_t longest_disabled_ns = 0;
  uint32_t disabled_spans = 0;
  uint64_t port_reads = 0;
  uint64_t video_reads = 0;
  uint64_t video_writes = 0;
  uint64_t snow_writes = 0;       // CGA: program writes outside a retrace
  uint64_t model_byte_reads = 0;
  bool recording = false;         // tests: keep every write in record
  std::vector<VideoWrite> record;
  TickSource tick_source = nullptr;  // nullptr: the host's clock, or the fixed count below
  bool ticks_fixed = false;
  uint32_t fixed_ticks = 0;
  uint32_t latched_ticks = 0;     // the count as the low byte's read found it
};

extern PcMachine pc_machine;
extern uint8_t pc_memory[MEMORY_SIZE];

// The word at address in pc_memory, low byte first, as the PC keeps words.
inline uint16_t pc_memory_word(uint32_t address) {
  return static_cast<uint16_t>(pc_memory[address] | (pc_memory[address + 1] << 8));
}
inline void pc_memory_put_word(uint32_t address, uint16_t value) {
  pc_memory[address] = static_cast<uint8_t>(value);
  pc_memory[address + 1] = static_cast<uint8_t>(value >> 8);
}

// Switches the machine on as the profile says: page 0 cleared to spaces in
// attribute 07h, the cursor at the start of the last row with the adapter's
// shape, the BIOS data area and the model byte set, the clock at 0, the
// counters and the record empty. The tick count follows the host's clock.
void pc_power_on(const PcProfile& profile);
// Switches the machine on as a VGA in mode 3 if nothing has yet. Inline, as
// every access through the platform begins with it.
inline void pc_ensure_powered() {
  if (!pc_machine.powered) pc_power_on(PcProfile{});
}
// Linear address of page 0 of the current mode.
uint32_t pc_page0();
// Whether the display is in its vertical retrace at the current clock, or
// at clock_ns.
bool pc_in_retrace();
inline bool pc_in_retrace_at(uint64_t clock_ns) { return clock_ns % FRAME_NS >= FRAME_NS - RETRACE_NS; }
// BIOS ticks at ns_since_midnight nanoseconds after midnight: 1193182 /
// 65536 a second, wrapping at TICKS_PER_DAY as the BIOS does.
uint32_t pc_ticks_at(uint64_t ns_since_midnight);
// The host's clock as BIOS ticks since local midnight.
uint32_t pc_host_ticks();
// The record's entry of a store into video memory made at clock_ns.
void pc_record_video_store(uint32_t address, uint8_t value, bool by_bios, uint64_t clock_ns);
// A store into video memory by the program or the BIOS, with its clock cost
// and its entry in the record. Inline, as it runs for every byte shown; the
// retrace is looked at only where it counts (a CGA's snow from a program's
// store, and the record), and the record's entry, which only tests keep, is
// made out of line.
inline void pc_video_store(uint32_t address, uint8_t value, bool by_bios) {
  uint64_t clock_ns = pc_machine.clock_ns;
  if (pc_machine.profile.adapter == ADAPTER_CGA && !by_bios && !pc_in_retrace_at(clock_ns)) ++pc_machine.snow_writes;
  ++pc_machine.video_writes;
  pc_memory[address] = value;
  pc_machine.clock_ns = clock_ns + VIDEO_ACCESS_NS;
  if (pc_machine.recording) pc_record_video_store(address, value, by_bios, clock_ns);
}
// A load from video memory, with its clock cost.
uint8_t pc_video_load(uint32_t address);
