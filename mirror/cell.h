// A cell as the terminal shows it: the glyph and the look (colors and
// styles) that a character in a PC attribute takes on the terminal.
#pragma once

#include <cstdint>

// The glyph's code (blank glyphs as 20h) and the look of its attribute,
// packed so that equal looks compare equal. Bits 0-7 glyph, 8-12 foreground
// + 1 (0: the terminal's default), 13-16 background + 1, 17-20 the
// MIRROR_STYLE_ flags.
using MirrorCell = uint32_t;
constexpr uint32_t MIRROR_STYLE_BOLD = 1;
constexpr uint32_t MIRROR_STYLE_UNDERLINE = 2;
constexpr uint32_t MIRROR_STYLE_BLINK = 4;
constexpr uint32_t MIRROR_STYLE_REVERSE = 8;

// A look unpacked: colors as PC color numbers (-1 for the terminal's
// default) and the MIRROR_STYLE_ flags.
struct MirrorLook {
  int foreground;
  int background;
  uint32_t flags;
};

// The look of a character in an attribute: colors from the attribute's bits
// (mda_rules false), or the MDA's rules (invisible, reverse, underline, high
// intensity, blink). 00h and FFh show as blanks.
MirrorCell mirror_cell(uint8_t character, uint8_t attribute, bool mda_rules);
// The glyph's code of a cell.
uint8_t mirror_cell_glyph(MirrorCell cell);
// The look of a cell as one number: equal exactly when two cells look alike.
uint32_t mirror_cell_look_key(MirrorCell cell);
// The look of a cell unpacked.
MirrorLook mirror_cell_look(MirrorCell cell);
