// The looks of cells: PC attributes as terminal colors and styles, packed.
#include "mirror/cell.h"

namespace {

constexpr int GLYPH_BITS = 8;
constexpr int FOREGROUND_SHIFT = 8;
constexpr int BACKGROUND_SHIFT = 13;
constexpr int FLAGS_SHIFT = 17;

// Colors go in one higher, so that -1, the terminal's default, becomes 0 and sets no bits of the
// other fields. Character 41h in attribute 1Fh: foreground 15 gives 1000h, background 1 gives
// 4000h, and the cell is 5041h.
MirrorCell pack(uint8_t glyph, int foreground, int background, uint32_t flags) {
  return glyph | static_cast<uint32_t>(foreground + 1) << FOREGROUND_SHIFT |
         static_cast<uint32_t>(background + 1) << BACKGROUND_SHIFT | flags << FLAGS_SHIFT;
}

}  // namespace

uint8_t mirror_cell_glyph(MirrorCell cell) { return static_cast<uint8_t>(cell & ((1u << GLYPH_BITS) - 1)); }

uint32_t mirror_cell_look_key(MirrorCell cell) { return cell >> GLYPH_BITS; }

MirrorLook mirror_cell_look(MirrorCell cell) {
  return {static_cast<int>((cell >> FOREGROUND_SHIFT) & 0x1F) - 1,
          static_cast<int>((cell >> BACKGROUND_SHIFT) & 0x0F) - 1, (cell >> FLAGS_SHIFT) & 0x0F};
}

MirrorCell mirror_cell(uint8_t character, uint8_t attribute, bool mda_rules) {
  // The display draws 00h and FFh as blanks; so does the terminal.
  uint8_t glyph = (character == 0x00 || character == 0xFF) ? 0x20 : character;
  if (!mda_rules) {
    // Bit 7 is blink, which leaves the background 0 to 7.
    uint32_t flags = (attribute & 0x80) ? MIRROR_STYLE_BLINK : 0;
    return pack(glyph, attribute & 0x0F, (attribute >> 4) & 0x07, flags);
  }
  // The mask skips intensity and blink, so 08h, 80h and 88h vanish like 00h, all as one equal
  // cell.
  if ((attribute & 0x77) == 0x00) return pack(0x20, -1, -1, 0);  // nothing shows
  uint32_t flags = 0;
  // F0h comes out reversed and blinking, 09h underlined and bold.
  if ((attribute & 0x77) == 0x70) flags |= MIRROR_STYLE_REVERSE;
  else if ((attribute & 0x07) == 0x01) flags |= MIRROR_STYLE_UNDERLINE;
  if (attribute & 0x08) flags |= MIRROR_STYLE_BOLD;
  if (attribute & 0x80) flags |= MIRROR_STYLE_BLINK;
  return pack(glyph, -1, -1, flags);
}
