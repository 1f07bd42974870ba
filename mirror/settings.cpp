// The mirror's settings: the environment and the locale read once, and the
// choice of whether and how to mirror made from them.
#include "mirror/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mirror/terminal_host.h"
#include "os/std_streams.h"

namespace {

bool is_set(const char* value) { return value != nullptr && value[0] != '\0'; }

bool ends_with(const char* text, const char* tail) {
  size_t text_length = std::strlen(text);
  size_t tail_length = std::strlen(tail);
  return text_length >= tail_length && std::strcmp(text + text_length - tail_length, tail) == 0;
}

}  // namespace

const char* mirror_choose(const MirrorEnvironment& env, MirrorSettings* settings) {
  static char message[160];
  bool forced_on = false, forced_off = false;
  if (env.display != nullptr) {
    if (std::strcmp(env.display, "terminal") == 0) forced_on = true;
    else if (std::strcmp(env.display, "none") == 0) forced_off = true;
    else {
      std::snprintf(message, sizeof message, "KXCONFIG_DISPLAY must be one of terminal, none (not '%.40s')",
                    env.display);
      return message;
    }
  }
  bool colors_forced = false;
  MirrorColors forced_colors = MIRROR_COLORS_16;
  if (env.colors != nullptr) {
    colors_forced = true;
    if (std::strcmp(env.colors, "16") == 0) forced_colors = MIRROR_COLORS_16;
    else if (std::strcmp(env.colors, "24bit") == 0) forced_colors = MIRROR_COLORS_24BIT;
    else if (std::strcmp(env.colors, "mono") == 0) forced_colors = MIRROR_COLORS_MONO;
    else {
      std::snprintf(message, sizeof message, "KXCONFIG_COLORS must be one of 16, 24bit, mono (not '%.40s')",
                    env.colors);
      return message;
    }
  }

  MirrorSettings chosen;
  // A dumb terminal (or none named) cannot place the cursor: no screen then,
  // even when asked for.
  bool term_usable = is_set(env.term) && std::strcmp(env.term, "dumb") != 0;
  chosen.enabled = term_usable && !forced_off && (forced_on || env.stdout_is_terminal);
  if (colors_forced) {
    chosen.colors = forced_colors;
  } else if (is_set(env.no_color)) {
    chosen.colors = MIRROR_COLORS_MONO;
  } else if (env.terminfo_colors >= 0 && env.terminfo_colors < 8) {
    // The terminal's own description says it shows no colors.
    chosen.colors = MIRROR_COLORS_MONO;
  } else if ((is_set(env.colorterm) && (std::strcmp(env.colorterm, "truecolor") == 0 ||
                                        std::strcmp(env.colorterm, "24bit") == 0)) ||
             (is_set(env.term) && ends_with(env.term, "-direct"))) {
    chosen.colors = MIRROR_COLORS_24BIT;
  } else {
    chosen.colors = MIRROR_COLORS_16;
  }
  chosen.utf8 = env.locale_utf8;
  *settings = chosen;
  return nullptr;
}

MirrorEnvironment mirror_read_environment() {
  MirrorEnvironment env;
  env.display = std::getenv("KXCONFIG_DISPLAY");
  env.colors = std::getenv("KXCONFIG_COLORS");
  env.no_color = std::getenv("NO_COLOR");
  env.term = terminal_host_term();
  env.colorterm = std::getenv("COLORTERM");
  env.stdout_is_terminal = os_stdout_is_terminal();
  // Loading the user's locale and the terminal's terminfo entry costs a run
  // several files; they are asked only when the screen may be mirrored at
  // all (locale_utf8 stays false and terminfo_colors -1, unread, otherwise).
  bool off = env.display != nullptr && std::strcmp(env.display, "none") == 0;
  bool on = env.display != nullptr && std::strcmp(env.display, "terminal") == 0;
  bool term_usable = is_set(env.term) && std::strcmp(env.term, "dumb") != 0;
  if (!off && term_usable && (on || env.stdout_is_terminal)) {
    env.locale_utf8 = terminal_host_utf8();
    env.terminfo_colors = mirror_terminfo_colors(env.term);
  }
  return env;
}
