#include "pc/mirror_frame.h"

#include <cstdio>
#include <cstring>

#include "pc/cp437.h"

// ---------------------------------------------------------------------------
// Choosing how to mirror
// ---------------------------------------------------------------------------

namespace {

bool is_set(const char* value) { return value != nullptr && value[0] != '\0'; }

bool ends_with(const char* text, const char* tail) {
  size_t text_length = std::strlen(text);
  size_t tail_length = std::strlen(tail);
  return text_length >= tail_length && std::strcmp(text + text_length - tail_length, tail) == 0;
}

bool contains_ignoring_case(const char* text, const char* part) {
  size_t part_length = std::strlen(part);
  for (; *text != '\0'; ++text) {
    size_t i = 0;
    while (i < part_length && text[i] != '\0' &&
           (text[i] | 0x20) == (part[i] | 0x20)) ++i;
    if (i == part_length) return true;
  }
  return false;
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

bool mirror_locale_names_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  const char* name = is_set(lc_all) ? lc_all : is_set(lc_ctype) ? lc_ctype : lang;
  if (!is_set(name)) return false;
  return contains_ignoring_case(name, "utf-8") || contains_ignoring_case(name, "utf8");
}

// ---------------------------------------------------------------------------
// The look of a cell
// ---------------------------------------------------------------------------

namespace {

constexpr int GLYPH_BITS = 8;
constexpr int FOREGROUND_SHIFT = 8;
constexpr int BACKGROUND_SHIFT = 13;
constexpr int FLAGS_SHIFT = 17;

// A look: colors as PC color numbers (-1 for the terminal's default) and the
// MIRROR_STYLE_ flags.
struct Look {
  int foreground;
  int background;
  uint32_t flags;
};

MirrorCell pack(uint8_t glyph, int foreground, int background, uint32_t flags) {
  return glyph | static_cast<uint32_t>(foreground + 1) << FOREGROUND_SHIFT |
         static_cast<uint32_t>(background + 1) << BACKGROUND_SHIFT | flags << FLAGS_SHIFT;
}

uint8_t glyph_of(MirrorCell cell) { return static_cast<uint8_t>(cell & ((1u << GLYPH_BITS) - 1)); }

uint32_t look_key(MirrorCell cell) { return cell >> GLYPH_BITS; }

Look look_of(MirrorCell cell) {
  return {static_cast<int>((cell >> FOREGROUND_SHIFT) & 0x1F) - 1,
          static_cast<int>((cell >> BACKGROUND_SHIFT) & 0x0F) - 1, (cell >> FLAGS_SHIFT) & 0x0F};
}

}  // namespace

MirrorCell mirror_cell(uint8_t character, uint8_t attribute, bool mda_rules) {
  // The display draws 00h and FFh as blanks; so does the terminal.
  uint8_t glyph = (character == 0x00 || character == 0xFF) ? 0x20 : character;
  if (!mda_rules) {
    uint32_t flags = (attribute & 0x80) ? MIRROR_STYLE_BLINK : 0;
    return pack(glyph, attribute & 0x0F, (attribute >> 4) & 0x07, flags);
  }
  if ((attribute & 0x77) == 0x00) return pack(0x20, -1, -1, 0);  // nothing shows
  uint32_t flags = 0;
  if ((attribute & 0x77) == 0x70) flags |= MIRROR_STYLE_REVERSE;
  else if ((attribute & 0x07) == 0x01) flags |= MIRROR_STYLE_UNDERLINE;
  if (attribute & 0x08) flags |= MIRROR_STYLE_BOLD;
  if (attribute & 0x80) flags |= MIRROR_STYLE_BLINK;
  return pack(glyph, -1, -1, flags);
}

// ---------------------------------------------------------------------------
// Writing a frame
// ---------------------------------------------------------------------------

namespace {

// PC color numbers run blue-green-red in bits 0-2; ANSI runs red-green-blue.
constexpr int ANSI_OF_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA's default palette, the colors a real display shows.
constexpr uint32_t VGA_PALETTE[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// A short text being put together (one escape sequence, one cursor move).
struct Piece {
  char bytes[96];
  size_t length = 0;
};

void piece_add(Piece& piece, const char* text) {
  size_t n = std::strlen(text);
  if (piece.length + n > sizeof piece.bytes) return;  // cannot happen: pieces stay short
  std::memcpy(piece.bytes + piece.length, text, n);
  piece.length += n;
}

void piece_add_number(Piece& piece, unsigned value) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char text[12];
  for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
  text[count] = '\0';
  piece_add(piece, text);
}

void frame_add(MirrorFrame& frame, const char* bytes, size_t count) {
  // The capacity covers the worst frame; never write past it regardless.
  if (frame.length + count > MIRROR_FRAME_CAPACITY) return;
  std::memcpy(frame.bytes + frame.length, bytes, count);
  frame.length += count;
}

void frame_add(MirrorFrame& frame, const Piece& piece) { frame_add(frame, piece.bytes, piece.length); }

// --- attributes (SGR) ---

void add_parameter(Piece& piece, bool& first, const char* text) {
  if (!first) piece_add(piece, ";");
  piece_add(piece, text);
  first = false;
}

void add_color(Piece& piece, bool& first, int color, bool background, MirrorColors colors) {
  Piece number;
  if (color < 0) {
    piece_add(number, background ? "49" : "39");
  } else if (colors == MIRROR_COLORS_24BIT) {
    uint32_t rgb = VGA_PALETTE[color & 0x0F];
    piece_add(number, background ? "48;2;" : "38;2;");
    piece_add_number(number, (rgb >> 16) & 0xFF);
    piece_add(number, ";");
    piece_add_number(number, (rgb >> 8) & 0xFF);
    piece_add(number, ";");
    piece_add_number(number, rgb & 0xFF);
  } else {
    int base = background ? 40 : (color & 0x08) ? 90 : 30;
    piece_add_number(number, static_cast<unsigned>(base + ANSI_OF_PC[color & 0x07]));
  }
  number.bytes[number.length] = '\0';
  add_parameter(piece, first, number.bytes);
}

struct FlagCodes {
  uint32_t flag;
  const char* on;
  const char* off;
};
constexpr FlagCodes FLAG_CODES[] = {
    {MIRROR_STYLE_BOLD, "1", "22"},
    {MIRROR_STYLE_UNDERLINE, "4", "24"},
    {MIRROR_STYLE_BLINK, "5", "25"},
    {MIRROR_STYLE_REVERSE, "7", "27"},
};

// The parameters that turn look `from` into `to`: only what differs.
void add_changes(Piece& piece, bool& first, const Look& from, const Look& to, MirrorColors colors) {
  for (const FlagCodes& code : FLAG_CODES) {
    bool was = from.flags & code.flag, is = to.flags & code.flag;
    if (was != is) add_parameter(piece, first, is ? code.on : code.off);
  }
  if (from.foreground != to.foreground) add_color(piece, first, to.foreground, false, colors);
  if (from.background != to.background) add_color(piece, first, to.background, true, colors);
}

// The shortest SGR that takes the terminal from `from` (unknown when
// from_known is false) to `to`: the changes alone, or a reset and what `to`
// needs beyond the defaults.
void add_look(MirrorFrame& frame, bool from_known, MirrorCell from, MirrorCell to, MirrorColors colors) {
  if (from_known && look_key(from) == look_key(to)) return;
  Look target = look_of(to);
  Look plain = {-1, -1, 0};

  Piece reset;
  piece_add(reset, "\x1b[");
  bool first = false;
  piece_add(reset, "0");
  add_changes(reset, first, plain, target, colors);
  piece_add(reset, "m");
  if (reset.length == 4) reset.length = 0, piece_add(reset, "\x1b[m");

  if (from_known) {
    Piece change;
    piece_add(change, "\x1b[");
    bool change_first = true;
    add_changes(change, change_first, look_of(from), target, colors);
    piece_add(change, "m");
    if (change.length < reset.length) {
      frame_add(frame, change);
      return;
    }
  }
  frame_add(frame, reset);
}

// --- the cursor ---

struct TerminalCursor {
  bool known;
  int row;
  int col;
};

void add_csi_count(Piece& piece, int count, char final_byte) {
  piece_add(piece, "\x1b[");
  if (count != 1) piece_add_number(piece, static_cast<unsigned>(count));
  char tail[2] = {final_byte, '\0'};
  piece_add(piece, tail);
}

// Keeps vertical + across in best when that is shorter.
void consider_move(Piece& best, const Piece& vertical, const Piece& across) {
  if (vertical.length + across.length >= best.length) return;
  std::memcpy(best.bytes, vertical.bytes, vertical.length);
  std::memcpy(best.bytes + vertical.length, across.bytes, across.length);
  best.length = vertical.length + across.length;
}

// The shortest bytes that move the cursor from `from` to (row, col).
Piece shortest_move(const TerminalCursor& from, int row, int col) {
  Piece best;
  piece_add(best, "\x1b[");
  if (row != 0 || col != 0) piece_add_number(best, static_cast<unsigned>(row + 1));
  if (col != 0) {
    piece_add(best, ";");
    piece_add_number(best, static_cast<unsigned>(col + 1));
  }
  piece_add(best, "H");
  if (!from.known) return best;

  Piece vertical;
  int down = row - from.row;
  if (down > 0) add_csi_count(vertical, down, 'B');
  if (down < 0) add_csi_count(vertical, -down, 'A');

  int right = col - from.col;
  if (right == 0) {
    consider_move(best, vertical, Piece{});
  } else {
    Piece across;
    if (right > 0) add_csi_count(across, right, 'C');
    else add_csi_count(across, -right, 'D');
    consider_move(best, vertical, across);
    if (right < 0 && right >= -3) {
      Piece back;
      for (int i = 0; i < -right; ++i) piece_add(back, "\b");
      consider_move(best, vertical, back);
    }
    // A carriage return reaches column 0 in one byte, and goes on from there.
    Piece from_left;
    piece_add(from_left, "\r");
    if (col > 0) add_csi_count(from_left, col, 'C');
    consider_move(best, vertical, from_left);
  }
  // Down one line to column 0: carriage return and line feed. The line feed
  // never scrolls here, since the target row is on the screen.
  if (down == 1 && col == 0 && best.length > 2) {
    best.length = 0;
    piece_add(best, "\r\n");
  }
  return best;
}

}  // namespace

void mirror_state_reset(MirrorState& state, const MirrorSettings& settings, int terminal_rows,
                        int terminal_columns) {
  state.settings = settings;
  state.terminal_rows = terminal_rows >= 1 ? terminal_rows : MIRROR_MAX_ROWS;
  state.terminal_columns = terminal_columns >= 1 ? terminal_columns : MIRROR_MAX_COLUMNS;
  state.painted = false;
  state.shown_rows = 0;
  state.shown_columns = 0;
  state.shown_cursor_row = 0;
  state.shown_cursor_col = 0;
  state.shown_cursor_hidden = false;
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

size_t mirror_build_frame(MirrorState& state, const DisplayView& view, MirrorFrame& frame) {
  frame.length = 0;
  if (view.cells == nullptr || view.rows < 1 || view.columns < 1) return 0;
  const MirrorSettings& settings = state.settings;
  bool mda_rules = view.monochrome || settings.colors == MIRROR_COLORS_MONO;
  int rows = smallest(smallest(view.rows, state.terminal_rows), MIRROR_MAX_ROWS);
  int columns = smallest(smallest(view.columns, state.terminal_columns), MIRROR_MAX_COLUMNS);
  MirrorCell blank = mirror_cell(' ', 0x07, mda_rules);

  // Between frames the dialogue writes on the terminal, so where its cursor
  // stands is not known; its colors are, since the last frame left them.
  TerminalCursor cursor = {false, 0, 0};
  MirrorCell look = blank;
  bool look_known = state.painted;
  bool changed = false;

  if (!state.painted || rows != state.shown_rows || columns != state.shown_columns) {
    // Clear the whole terminal once, in the colors of a blank cell; from then
    // on only cells that differ from a blank need painting.
    add_look(frame, false, look, blank, settings.colors);
    frame_add(frame, "\x1b[H\x1b[2J", 7);
    cursor = {true, 0, 0};
    look = blank;
    look_known = true;
    for (int i = 0; i < rows * columns; ++i) state.shown[i] = blank;
    state.painted = true;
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
        Piece move = shortest_move(cursor, row, col);
        // A short gap on the same row costs less written over again, when
        // its cells already have the current look.
        bool refill = cursor.known && cursor.row == row && cursor.col < col;
        size_t refill_length = 0;
        for (int gap = cursor.col; refill && gap < col; ++gap) {
          refill = look_key(shown[gap]) == look_key(look);
          refill_length += glyph_length(glyph_of(shown[gap]), settings.utf8);
          if (refill_length >= move.length) refill = false;
        }
        if (refill) {
          for (int gap = cursor.col; gap < col; ++gap) add_glyph(frame, glyph_of(shown[gap]), settings.utf8);
        } else {
          frame_add(frame, move);
        }
      }
      add_look(frame, look_known, look, cell, settings.colors);
      look = cell;
      look_known = true;
      add_glyph(frame, glyph_of(cell), settings.utf8);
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
    frame_add(frame, shortest_move(cursor, cursor_row, cursor_col));
  }
  if (hidden != state.shown_cursor_hidden) frame_add(frame, hidden ? "\x1b[?25l" : "\x1b[?25h", 6);
  add_look(frame, look_known, look, blank, settings.colors);

  state.shown_cursor_row = cursor_row;
  state.shown_cursor_col = cursor_col;
  state.shown_cursor_hidden = hidden;
  return frame.length;
}
