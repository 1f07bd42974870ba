// Frames of the terminal mirror: how a display's cells become the bytes that
// bring a real terminal up to date. Pure computation over plain records:
// mirror/terminal.cpp owns the one terminal and writes what is built here,
// and the tests feed views of their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mirror/cell.h"
#include "mirror/display_view.h"
#include "mirror/settings.h"

// The largest display the mirror follows; cells beyond are not shown.
constexpr int MIRROR_MAX_ROWS = 64;
constexpr int MIRROR_MAX_COLUMNS = 132;
constexpr int MIRROR_MAX_CELLS = MIRROR_MAX_ROWS * MIRROR_MAX_COLUMNS;

// What the mirror knows of the terminal: its size and the last frame sent.
struct MirrorState {
  int terminal_rows = MIRROR_MAX_ROWS;  // as measured; the largest when unknown
  int terminal_columns = MIRROR_MAX_COLUMNS;
  bool rows_known = false;  // without, the first frame clears the terminal: its bottom row is not known
  bool painted = false;  // the first frame (which pushes the terminal's text into its scrollback) is out
  bool repaint = false;  // the terminal's picture is lost: the next frame clears it and paints all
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

// Forgets every frame sent: the next one that shows more than blanks pushes
// what the terminal showed up into its scrollback (line ends at its bottom
// row) and paints. terminal_rows or terminal_columns below 1 mean that the
// size is unknown; without the rows the first frame clears the terminal
// instead.
void mirror_state_reset(MirrorState& state, int terminal_rows, int terminal_columns);
// The terminal, now of the given size, no longer shows the last frame (a
// stop, a resize): the next frame clears it and paints every cell that fits.
// Before the first frame only the size is taken.
void mirror_state_repaint(MirrorState& state, int terminal_rows, int terminal_columns);
// Builds in frame the bytes that bring the terminal from the last frame to
// view, drawn as settings say, and records view as sent. Leaves the
// terminal's cursor where view's cursor is (clipped to what is shown) and
// its colors at those of a blank cell in attribute 07h, which the dialogue's
// text then takes. Returns the count of bytes; 0 when neither a cell nor the
// cursor changed, and 0 for a first frame whose cells are all blanks in
// attribute 07h (nothing is sent until something shows).
size_t mirror_build_frame(MirrorState& state, const MirrorSettings& settings, const DisplayView& view,
                          MirrorFrame& frame);

// The bytes that end mirroring: colors and the cursor's visibility back to
// the terminal's defaults. The text stays.
constexpr char MIRROR_END_BYTES[] = "\x1b[0m\x1b[?25h";
