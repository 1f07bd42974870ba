// The mirror of a display on the user's terminal. The machine (pc/) drives
// it and hands it the view to draw; the rest of the program asks through
// pc_display_refresh (pc/machine.h).
#pragma once

#include "mirror/display_view.h"

// Reads the settings of the mirror from the environment (KXCONFIG_DISPLAY,
// KXCONFIG_COLORS, NO_COLOR, TERM, COLORTERM, the locale) and decides whether
// and how to mirror. Touches no terminal. Returns nullptr, or a message
// naming the variable and the values it accepts.
const char* mirror_configure();
// Starts mirroring, if mirror_configure chose to: the first frame will paint
// every cell. Registers the terminal's restore for the end of the run and
// for SIGINT, SIGTERM and SIGHUP.
void mirror_start();
// Sends the cells of view that changed since the last frame, in one write,
// and puts the terminal's cursor where view's is. Sends nothing when nothing
// changed or when not mirroring.
void mirror_refresh(const DisplayView& view);
// Resets colors and the cursor's visibility; the text stays. Safe to call
// more than once, and from a signal handler.
void mirror_end();
