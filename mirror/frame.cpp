// Building frames: the cells that changed since the last frame, each
// reached by the shortest move and drawn in the shortest change of look.
#include "mirror/frame.h"

#include <cstring>

#include "text/cp437.h"
#include "mirror/sequences.h"

namespace {

void frame_add(MirrorFrame& frame, const char* bytes, size_t count) {
  // The capacity covers the worst frame; never write past it regardless.
  if (frame.length + count > MIRROR_FRAME_CAPACITY) return;
  std::memcpy(frame.bytes + frame.length, bytes, count);
  frame.length += count;
}

void frame_add(MirrorFrame& frame, const MirrorPiece& piece) { frame_add(frame, piece.bytes, piece.length); }

}  // namespace

void mirror_state_reset(MirrorState& state, int terminal_rows, int terminal_columns) {
  state.terminal_rows = terminal_rows >= 1 ? terminal_rows : MIRROR_MAX_ROWS;
  state.rows_known = terminal_rows >= 1;
  state.terminal_columns = terminal_columns >= 1 ? terminal_columns : MIRROR_MAX_COLUMNS;
  state.painted = false;
  state.repaint = false;
  state.shown_rows = 0;
  state.shown_columns = 0;
  state.shown_cursor_row = 0;
  state.shown_cursor_col = 0;
  state.shown_cursor_hidden = false;
}

void mirror_state_repaint(MirrorState& state, int terminal_rows, int terminal_columns) {
  if (terminal_rows >= 1) state.terminal_rows = terminal_rows, state.rows_known = true;
  if (terminal_columns >= 1) state.terminal_columns = terminal_columns;
  if (state.painted) state.repaint = true;
}

namespace {

int smallest(int a, int b) { return a < b ? a : b; }

int clip(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

size_t glyph_length(uint8_t glyph, bool utf8) {
  char ignored[3];
  return utf8 ? cp437_utf8(glyph, ignored) : 1;
}

void add_glyph(MirrorFrame& frame, uint8_t glyph, bool utf8) {
  char bytes[3];
  if (utf8) {
    frame_add(frame, bytes, cp437_utf8(glyph, bytes));
  } else {
    bytes[0] = cp437_ascii(glyph);
    frame_add(frame, bytes, 1);
  }
}

}  // namespace

size_t mirror_build_frame(MirrorState& state, const MirrorSettings& settings, const DisplayView& view,
                          MirrorFrame& frame) {
  frame.length = 0;
  if (view.cells == nullptr || view.rows < 1 || view.columns < 1) return 0;
  bool mda_rules = view.monochrome || settings.colors == MIRROR_COLORS_MONO;
  int rows = smallest(smallest(view.rows, state.terminal_rows), MIRROR_MAX_ROWS);
  int columns = smallest(smallest(view.columns, state.terminal_columns), MIRROR_MAX_COLUMNS);
  MirrorCell blank = mirror_cell(' ', 0x07, mda_rules);

  // Between frames the dialogue writes on the terminal, so where its cursor
  // stands is not known; its colors are, since the last frame left them.
  MirrorCursor cursor = {false, 0, 0};
  MirrorCell look = blank;
  bool look_known = state.painted;
  bool changed = false;
  bool start_blank = false;

  if (!state.painted) {
    // Nothing is sent while only blanks would show: a run that ends before
    // it draws leaves the terminal as it was.
    bool blank_only = true;
    for (int row = 0; row < rows && blank_only; ++row) {
      const uint8_t* source = view.cells + static_cast<size_t>(row) * view.columns * 2;
      for (int col = 0; col < columns && blank_only; ++col)
        blank_only = mirror_cell(source[col * 2], source[col * 2 + 1], mda_rules) == blank;
    }
    if (blank_only) return 0;
  }
  if (!state.painted && state.rows_known) {
    // Line ends at the bottom row push what the terminal showed up into its
    // scrollback, a row each, and leave every row blank in the colors of a
    // blank cell.
    frame_add(frame, mirror_look_change(false, look, blank, settings.colors));
    frame_add(frame, mirror_cursor_move(cursor, state.terminal_rows - 1, 0));
    for (int i = 0; i < state.terminal_rows; ++i) frame_add(frame, "\n", 1);
    cursor = {true, state.terminal_rows - 1, 0};
    start_blank = true;
  } else if (!state.painted || state.repaint || rows != state.shown_rows || columns != state.shown_columns) {
    // Clear the whole terminal once, in the colors of a blank cell.
    frame_add(frame, mirror_look_change(false, look, blank, settings.colors));
    frame_add(frame, "\x1b[H\x1b[2J", 7);
    cursor = {true, 0, 0};
    start_blank = true;
  }
  if (start_blank) {
    // From here on only cells that differ from a blank need painting.
    look = blank;
    look_known = true;
    for (int i = 0; i < rows * columns; ++i) state.shown[i] = blank;
    state.painted = true;
    state.repaint = false;
    state.shown_rows = rows;
    state.shown_columns = columns;
    changed = true;
  }

  for (int row = 0; row < rows; ++row) {
    const uint8_t* source = view.cells + static_cast<size_t>(row) * view.columns * 2;
    MirrorCell* shown = state.shown + row * columns;
    for (int col = 0; col < columns; ++col) {
      MirrorCell cell = mirror_cell(source[col * 2], source[col * 2 + 1], mda_rules);
      if (cell == shown[col]) continue;
      changed = true;
      if (!cursor.known || cursor.row != row || cursor.col != col) {
        MirrorPiece move = mirror_cursor_move(cursor, row, col);
        // A short gap on the same row costs less written over again, when
        // its cells already have the current look.
        bool refill = cursor.known && cursor.row == row && cursor.col < col;
        size_t refill_length = 0;
        for (int gap = cursor.col; refill && gap < col; ++gap) {
          refill = mirror_cell_look_key(shown[gap]) == mirror_cell_look_key(look);
          refill_length += glyph_length(mirror_cell_glyph(shown[gap]), settings.utf8);
          if (refill_length >= move.length) refill = false;
        }
        if (refill) {
          for (int gap = cursor.col; gap < col; ++gap) add_glyph(frame, mirror_cell_glyph(shown[gap]), settings.utf8);
        } else {
          frame_add(frame, move);
        }
      }
      frame_add(frame, mirror_look_change(look_known, look, cell, settings.colors));
      look = cell;
      look_known = true;
      add_glyph(frame, mirror_cell_glyph(cell), settings.utf8);
      shown[col] = cell;
      // After the terminal's last column the cursor waits to wrap; where it
      // then stands differs between terminals, so it counts as unknown.
      cursor = {col + 1 < state.terminal_columns, row, col + 1};
    }
  }

  int cursor_row = clip(view.cursor_row, 0, rows - 1);
  int cursor_col = clip(view.cursor_col, 0, columns - 1);
  bool hidden = (view.cursor_shape & 0x2000) != 0;
  bool cursor_moved = cursor_row != state.shown_cursor_row || cursor_col != state.shown_cursor_col;
  if (!changed && !cursor_moved && hidden == state.shown_cursor_hidden) return 0;

  if ((changed || cursor_moved) &&
      (!cursor.known || cursor.row != cursor_row || cursor.col != cursor_col)) {
    frame_add(frame, mirror_cursor_move(cursor, cursor_row, cursor_col));
  }
  if (hidden != state.shown_cursor_hidden) frame_add(frame, hidden ? "\x1b[?25l" : "\x1b[?25h", 6);
  frame_add(frame, mirror_look_change(look_known, look, blank, settings.colors));

  state.shown_cursor_row = cursor_row;
  state.shown_cursor_col = cursor_col;
  state.shown_cursor_hidden = hidden;
  return frame.length;
}
