// The mirror of a display on the user's terminal. The machine (pc/) drives
// it and hands it the view to draw; the rest of the program asks through
// pc_display_refresh (pc/machine.h).
#pragma once

#include <cstddef>

#include "mirror/display_view.h"

// Reads the settings of the mirror from the environment (KXCONFIG_DISPLAY,
// KXCONFIG_COLORS, NO_COLOR, TERM, COLORTERM, the locale) and decides whether
// and how to mirror. Touches no terminal. Returns nullptr, or a message
// naming the variable and the values it accepts.
const char* mirror_configure();
// Starts mirroring, if mirror_configure chose to: the first frame that shows
// more than blanks pushes the terminal's text into its scrollback and paints
// every cell. Registers the terminal's restore for the signals that end the
// run, and the handling of stop, continue and resize (os/signals.h); on a
// terminal without the mirror, only the fresh line at the end.
void mirror_start();
// Sends the cells of view that changed since the last frame, in one write,
// and puts the terminal's cursor where view's is. Sends nothing when nothing
// changed, when not mirroring, or while the job is in the background. After
// a continue or a resize the frame repaints every cell that fits the
// terminal and the dialogue's text follows it again; an answer half typed
// on the terminal, whose echo the repaint wiped, is dropped. view's cells
// must stay as they are until the next refresh: a repaint while the program
// waits for an answer draws them.
void mirror_refresh(const DisplayView& view);
// The dialogue wrote text to standard output (after a refresh).
void mirror_console_wrote(const char* text, size_t length);
// The program waits for an answer now: a continue or a resize repaints at
// once (the last refresh's view, then the dialogue's text).
void mirror_wait_begin();
// The wait is over: answer (without its line end) was read, ended by a line
// end or by the end of input. On a terminal its echo is part of the
// dialogue's text.
void mirror_wait_end(const char* answer, bool line_ended);
// A message that ends its line follows (the one that ends the run).
void mirror_line_ends();
// At the end of the run: colors and the cursor's visibility back, the text
// stays; and on a terminal an open line is ended, so that the shell's
// prompt starts a line of its own. Safe to call more than once.
void mirror_end();
