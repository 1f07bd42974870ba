// The platform procedures of the PC: the one seam through which screen/
// reaches the machine. Nothing else of pc/ may be included by screen/.
//
// These are the services a DOS program finds on an IBM PC compatible: the
// video BIOS (interrupt 10h), memory at segment:offset (video memory, the
// BIOS data area, the ROM), the I/O ports and the processor's interrupt flag.
#pragma once

#include <cstdint>

// Register file for a BIOS call: the 16-bit registers with their byte halves.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
  void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
  void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
};

// INT 10h, the video BIOS: takes and returns the registers.
void platform_int10(Registers& regs);
// One byte of memory at segment:offset.
uint8_t platform_peek(uint16_t segment, uint16_t offset);
void platform_poke(uint16_t segment, uint16_t offset, uint8_t value);
// count bytes from source stored at segment:offset, offset + 1, ... (the
// offset wrapping within the segment): exactly platform_poke of each byte in
// turn, with every effect of each, in one call.
void platform_poke_bytes(uint16_t segment, uint16_t offset, const uint8_t* source, uint32_t count);
// IN from an I/O port.
uint8_t platform_inport(uint16_t port);
// CLI and STI.
void platform_disable_interrupts();
void platform_enable_interrupts();
