// The platform procedures of pc/platform.h over the emulated hardware: the
// video BIOS functions that the screen library calls, memory, the status
// port and the interrupt flag.
#include "pc/platform.h"

#include "pc/hardware.h"

namespace {

uint32_t linear(uint16_t segment, uint16_t offset) {
  return ((static_cast<uint32_t>(segment) << 4) + offset) & (MEMORY_SIZE - 1);
}

// Page 0's cell under (row, col) as the BIOS addresses it, (row x columns +
// col) x 2 bytes in, or 0 when that lies past the last cell of page 0.
uint32_t cell_address(uint8_t row, uint8_t col) {
  uint32_t index = static_cast<uint32_t>(row) * pc_machine.columns + col;
  if (index >= static_cast<uint32_t>(pc_machine.rows) * pc_machine.columns) return 0;
  return pc_page0() + 2 * index;
}

// A program's store of one byte at a linear address.
void store(uint32_t address, uint8_t value) {
  if (address >= VIDEO_MEMORY && address < VIDEO_MEMORY_END) {
    pc_video_store(address, value, false);
    return;
  }
  if (address >= 0xF0000) return;  // ROM
  pc_memory[address] = value;
}

uint32_t current_ticks() {
  if (pc_machine.tick_source) return pc_machine.tick_source();
  if (pc_machine.ticks_fixed) return pc_machine.fixed_ticks;
  return pc_host_ticks();
}

}  // namespace

void platform_int10(Registers& regs) {
  pc_ensure_powered();
  switch (regs.ah()) {
    case 0x01:  // set cursor shape
      pc_memory_put_word(BDA_CURSOR_SHAPE, regs.cx);
      break;
    case 0x02:  // set cursor position; only page 0 is kept
      if (regs.bh() == 0) {
        pc_memory[BDA_CURSOR_POS] = regs.dl();
        pc_memory[BDA_CURSOR_POS + 1] = regs.dh();
      }
      break;
    case 0x03:  // read cursor position and shape
      regs.cx = pc_memory_word(BDA_CURSOR_SHAPE);
      if (regs.bh() == 0) {
        regs.set_dl(pc_memory[BDA_CURSOR_POS]);
        regs.set_dh(pc_memory[BDA_CURSOR_POS + 1]);
      } else {
        regs.dx = 0;
      }
      break;
    case 0x08: {  // read character and attribute at the cursor
      uint32_t address = regs.bh() == 0 ? cell_address(pc_memory[BDA_CURSOR_POS + 1], pc_memory[BDA_CURSOR_POS]) : 0;
      if (address) {
        regs.set_al(pc_video_load(address));
        regs.set_ah(pc_video_load(address + 1));
      } else {
        regs.ax = 0x0720;
      }
      break;
    }
    case 0x09: {  // write character and attribute CX times from the cursor; the cursor stays
      if (regs.bh() != 0) break;
      uint32_t address = cell_address(pc_memory[BDA_CURSOR_POS + 1], pc_memory[BDA_CURSOR_POS]);
      uint32_t end = pc_page0() + 2u * pc_machine.rows * pc_machine.columns;
      for (uint16_t i = 0; address && i < regs.cx && address < end; ++i, address += 2) {
        pc_video_store(address, regs.al(), true);
        pc_video_store(address + 1, regs.bl(), true);
      }
      break;
    }
    case 0x0F:  // read video mode, columns and active page
      regs.set_al(pc_memory[BDA_VIDEO_MODE]);
      regs.set_ah(static_cast<uint8_t>(pc_memory_word(BDA_COLUMNS)));
      regs.set_bh(0);
      break;
    case 0x11:  // character generator; only AL=30h, font information, on EGA and VGA
      if (regs.al() == 0x30 && adapter_has_font_info(pc_machine.profile.adapter)) {
        regs.set_dl(pc_memory[BDA_ROWS_MINUS_1]);
        regs.cx = pc_machine.rows == 25 ? (pc_machine.profile.adapter == ADAPTER_VGA ? 16 : 14) : 8;
      }
      break;
    default:  // a function this PC does not provide leaves the registers alone
      break;
  }
}

uint8_t platform_peek(uint16_t segment, uint16_t offset) {
  pc_ensure_powered();
  uint32_t address = linear(segment, offset);
  if (address >= VIDEO_MEMORY && address < VIDEO_MEMORY_END) return pc_video_load(address);
  if (address >= BDA_TICKS && address < BDA_TICKS + 4) {
    // The low byte's read takes the count; the other three read the same count.
    if (address == BDA_TICKS) {
      pc_machine.latched_ticks = current_ticks();
      pc_memory_put_word(BDA_TICKS, static_cast<uint16_t>(pc_machine.latched_ticks));
      pc_memory_put_word(BDA_TICKS + 2, static_cast<uint16_t>(pc_machine.latched_ticks >> 16));
    }
    return static_cast<uint8_t>(pc_machine.latched_ticks >> (8 * (address - BDA_TICKS)));
  }
  if (address == ROM_MODEL_BYTE) ++pc_machine.model_byte_reads;
  return pc_memory[address];
}

void platform_poke(uint16_t segment, uint16_t offset, uint8_t value) {
  pc_ensure_powered();
  store(linear(segment, offset), value);
}

void platform_poke_bytes(uint16_t segment, uint16_t offset, const uint8_t* source, uint32_t count) {
  if (count == 0) return;
  // The machine stays on once it is: the first byte's power check is every byte's.
  pc_ensure_powered();
  for (uint32_t i = 0; i < count; ++i) store(linear(segment, static_cast<uint16_t>(offset + i)), source[i]);
}

uint8_t platform_inport(uint16_t port) {
  pc_ensure_powered();
  ++pc_machine.port_reads;
  pc_machine.clock_ns += PORT_READ_NS;
  if (port == STATUS_PORT && pc_machine.profile.adapter != ADAPTER_MDA) return pc_in_retrace() ? 0x08 : 0x00;
  return 0xFF;  // nothing answers: the bus floats
}

void platform_disable_interrupts() {
  pc_ensure_powered();
  if (!pc_machine.interrupts_enabled) return;
  pc_machine.interrupts_enabled = false;
  pc_machine.disabled_since_ns = pc_machine.clock_ns;
  ++pc_machine.disabled_spans;
}

void platform_enable_interrupts() {
  pc_ensure_powered();
  if (pc_machine.interrupts_enabled) return;
  pc_machine.interrupts_enabled = true;
  uint64_t held = pc_machine.clock_ns - pc_machine.disabled_since_ns;
  if (held > pc_machine.longest_disabled_ns) pc_machine.longest_disabled_ns = held;
}
