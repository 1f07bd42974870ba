// How to mirror the display on the terminal: decided once, before the first
// frame, from the environment (KXCONFIG_DISPLAY, KXCONFIG_COLORS, NO_COLOR,
// TERM, COLORTERM), the terminal's terminfo entry, the locale and whether
// standard output is a terminal.
// The frames only take the settings chosen here.
#pragma once

#include <cstdint>

enum MirrorColors : uint8_t {
  MIRROR_COLORS_16,     // the 16 ANSI colors
  MIRROR_COLORS_24BIT,  // the VGA palette as 24-bit colors
  MIRROR_COLORS_MONO,   // no color at all: every attribute as the MDA shows it
};

// How to mirror.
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
  int terminfo_colors = -1;         // colors in TERM's terminfo entry; -1 without an entry
};

// The number of colors in the terminfo entry of term (0 when it names none),
// or -1 when there is no entry for it (or term is unset or empty).
int mirror_terminfo_colors(const char* term);

// The process's own environment, locale and standard output, read now. The
// program stays in the "C" locale: the user's is only asked for its codeset,
// and only when the settings read may turn the mirror on (otherwise
// locale_utf8 is false, and mirror_choose leaves the mirror off anyway).
MirrorEnvironment mirror_read_environment();
// Decides settings from env: KXCONFIG_COLORS, then NO_COLOR (mono), then a
// terminfo entry of fewer than 8 colors (mono), then COLORTERM truecolor or
// 24bit or a TERM ending in -direct (24-bit), else 16 colors. Returns
// nullptr, or (settings untouched) a message naming the variable whose value
// is not one it accepts.
const char* mirror_choose(const MirrorEnvironment& env, MirrorSettings* settings);
