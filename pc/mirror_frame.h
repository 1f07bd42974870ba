// Frames of the terminal mirror: how the emulated display's cells become the
// bytes that bring a real terminal up to date. Pure computation over plain
// records; pc/mirror.cpp owns the one terminal and writes what is built here,
// and the tests feed views of their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/display.h"

enum MirrorColors : uint8_t {
  MIRROR_COLORS_16,     // the 16 ANSI colors
  MIRROR_COLORS_24BIT,  // the VGA palette as 24-bit colors
  MIRROR_COLORS_MONO,   // no color at all: every attribute as the MDA shows it
};

// How to mirror, decided once from the environment.
struct MirrorSettings {
  bool enabled = false;
  MirrorColors colors = MIRROR_COLORS_16;
  bool utf8 = true;  // false: ASCII stand-ins for the glyphs
};

// The environment as mirror_choose reads it; a variable that is not set is
// nullptr.
struct MirrorEnvironment {
  const char* display = nullptr;    // KXCONFIG_DISPLAY
  const char* colors = nullptr;     // KXCONFIG_COLORS
  const char* no_color = nullptr;   // NO_COLOR
  const char* term = nullptr;       // TERM
  const char* colorterm = nullptr;  // COLORTERM
  bool stdout_is_terminal = false;
  bool locale_utf8 = false;
};

// Decides settings from env. Returns nullptr, or (settings untouched) a
// message naming the variable whose value is not one it accepts.
const char* mirror_choose(const MirrorEnvironment& env, MirrorSettings* settings);
// Whether locale names (LC_ALL, LC_CTYPE, LANG: the first one set and not
// empty decides; nullptr for unset) ask for UTF-8. For locales that the
// system cannot load, whose codeset it cannot tell.
bool mirror_locale_names_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

// The largest display the mirror follows; cells beyond are not shown.
constexpr int MIRROR_MAX_ROWS = 64;
constexpr int MIRROR_MAX_COLUMNS = 132;
constexpr int MIRROR_MAX_CELLS = MIRROR_MAX_ROWS * MIRROR_MAX_COLUMNS;

// A cell as the terminal shows it: the glyph's code (blank glyphs as 20h)
// and the look of its attribute, packed so that equal looks compare equal.
// Bits 0-7 glyph, 8-12 foreground + 1 (0: the terminal's default), 13-16
// background + 1, 17-20 the MIRROR_STYLE_ flags.
using MirrorCell = uint32_t;
constexpr uint32_t MIRROR_STYLE_BOLD = 1;
constexpr uint32_t MIRROR_STYLE_UNDERLINE = 2;
constexpr uint32_t MIRROR_STYLE_BLINK = 4;
constexpr uint32_t MIRROR_STYLE_REVERSE = 8;

// The look of a character in an attribute: colors from the attribute's bits
// (mda_rules false), or the MDA's rules (invisible, reverse, underline, high
// intensity, blink).
MirrorCell mirror_cell(uint8_t character, uint8_t attribute, bool mda_rules);

// What the mirror knows of the terminal: its size and the last frame sent.
struct MirrorState {
  MirrorSettings settings;
  int terminal_rows = MIRROR_MAX_ROWS;  // as measured at start; the largest when unknown
  int terminal_columns = MIRROR_MAX_COLUMNS;
  bool painted = false;  // the first frame (which clears the terminal) has been sent
  int shown_rows = 0;    // the part of the display the last frame covered
  int shown_columns = 0;
  MirrorCell shown[MIRROR_MAX_CELLS] = {};  // row by row, shown_columns a row
  int shown_cursor_row = 0;  // the emulated cursor at the last frame, clipped
  int shown_cursor_col = 0;
  bool shown_cursor_hidden = false;  // whether the terminal's cursor is hidden now
};

// Room for any frame: every cell with a full cursor move, a full 24-bit
// attribute change and a 3-byte glyph, plus the clearing and the cursor.
constexpr size_t MIRROR_FRAME_CAPACITY = MIRROR_MAX_CELLS * 64 + 256;

struct MirrorFrame {
  char bytes[MIRROR_FRAME_CAPACITY];
  size_t length = 0;
};

// Forgets every frame sent: the next one clears the terminal and paints it.
// terminal_rows or terminal_columns below 1 mean that the size is unknown.
void mirror_state_reset(MirrorState& state, const MirrorSettings& settings, int terminal_rows,
                        int terminal_columns);
// Builds in frame the bytes that bring the terminal from the last frame to
// view, and records view as sent. Leaves the terminal's cursor where view's
// cursor is (clipped to what is shown) and its colors at those of a blank
// cell in attribute 07h, which the dialogue's text then takes. Returns the
// count of bytes; 0 when neither a cell nor the cursor changed.
size_t mirror_build_frame(MirrorState& state, const DisplayView& view, MirrorFrame& frame);

// The bytes that end mirroring: colors and the cursor's visibility back to
// the terminal's defaults. The text stays.
constexpr char MIRROR_END_BYTES[] = "\x1b[0m\x1b[?25h";
