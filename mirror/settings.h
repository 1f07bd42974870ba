// How to mirror the display on the terminal: decided once, before the first
// frame, from the environment (KXCONFIG_DISPLAY, KXCONFIG_COLORS, NO_COLOR,
// TERM, COLORTERM), the locale and whether standard output is a terminal.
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
};

// The process's own environment, locale and standard output, read now. The
// program stays in the "C" locale: the user's is only asked for its codeset,
// and only when the settings read may turn the mirror on (otherwise
// locale_utf8 is false, and mirror_choose leaves the mirror off anyway).
MirrorEnvironment mirror_read_environment();
// Decides settings from env. Returns nullptr, or (settings untouched) a
// message naming the variable whose value is not one it accepts.
const char* mirror_choose(const MirrorEnvironment& env, MirrorSettings* settings);
// Whether locale names (LC_ALL, LC_CTYPE, LANG: the first one set and not
// empty decides; nullptr for unset) ask for UTF-8. For locales that the
// system cannot load, whose codeset it cannot tell.
bool mirror_locale_names_utf8(const char* lc_all, const char* lc_ctype, const char* lang);
