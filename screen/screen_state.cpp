// Finding out, once at start, what display the program runs on and how it
// may put characters on it.
#include "screen/screen_state.h"

#include "pc/platform.h"

ScreenState screen_state;

namespace {

constexpr uint16_t BIOS_DATA_SEGMENT = 0x0040;
constexpr uint16_t TICK_COUNT_OFFSET = 0x006C;
constexpr uint16_t ROM_SEGMENT = 0xF000;
constexpr uint16_t MODEL_BYTE_OFFSET = 0xFFFE;
constexpr uint8_t MODEL_PS2_25_30 = 0xFA;  // MCGA: no snow, yet no EGA/VGA BIOS to say so

// The BIOS timer's count, read as one four-byte copy with interrupts enabled.
uint32_t read_tick_count() {
  uint32_t ticks = 0;
  for (uint16_t i = 0; i < 4; ++i)
    ticks |= static_cast<uint32_t>(platform_peek(BIOS_DATA_SEGMENT, static_cast<uint16_t>(TICK_COUNT_OFFSET + i)))
             << (8 * i);
  return ticks;
}

// A fixed loop whose duration measures the processor: the counter lives in
// memory, so every step is a memory read and write, as it was on the slow
// machines whose retrace budget this decides.
void calibration_delay() {
  volatile uint16_t counter;
  for (int pass = 0; pass < 2; ++pass) {
    counter = 38000;
    while (counter != 0) counter = static_cast<uint16_t>(counter - 1);
  }
}

}  // namespace

void screen_init() {
  Registers regs;

  // EGA and VGA BIOSes report their rows; they need no retrace wait.
  regs.ax = 0x1130;
  regs.set_bh(0);
  regs.set_dl(0);
  platform_int10(regs);
  if (regs.dl() != 0) {
    screen_state.retrace_wait = 0;
    screen_state.rows = static_cast<uint16_t>(regs.dl() + 1);
  }

  regs = Registers{};
  regs.set_ah(0x0F);
  platform_int10(regs);
  screen_state.columns = regs.ah();
  // Bit 7 is the no-clear flag of the last mode change, not part of the mode.
  screen_state.video_mode = static_cast<uint8_t>(regs.al() & 0x7F);

  uint8_t mode = screen_state.video_mode;
  if (mode == 0x0F) {
    // EGA monochrome graphics: nothing to learn from the machine here.
  } else if (mode == 7) {
    screen_state.retrace_wait = 0;
    screen_state.video_segment = 0xB000;
  } else if (platform_peek(ROM_SEGMENT, MODEL_BYTE_OFFSET) == MODEL_PS2_25_30) {
    screen_state.retrace_wait = 0;
  }

  if (mode <= 3 || mode == 7) {
    regs = Registers{};
    regs.set_ah(0x08);
    regs.set_bh(0);
    platform_int10(regs);
    screen_state.text_attr = regs.ah();
  } else {
    screen_state.output_method = OUTPUT_BIOS;
  }

  regs = Registers{};
  regs.set_ah(0x03);
  regs.set_bh(0);
  platform_int10(regs);
  screen_state.saved_cursor_shape = regs.cx;

  if (screen_state.retrace_wait) {
    uint32_t t1 = read_tick_count();
    calibration_delay();
    uint32_t t2 = read_tick_count();
    int32_t elapsed = static_cast<int32_t>(t2 - t1);
    // 18 ticks are about a second: a loop of a third of a second or less
    // is a machine fast enough to copy 1000 bytes within one retrace.
    if (elapsed == 0 || 18 / elapsed >= 3) screen_state.retrace_chunk = 1000;
  }
}
