// Escape sequences: SGR parameters for colors and styles, and cursor moves,
// each the shortest of the forms a terminal takes.
#include "mirror/sequences.h"

#include <cstring>

// ---------------------------------------------------------------------------
// Pieces
// ---------------------------------------------------------------------------

void mirror_piece_add(MirrorPiece& piece, const char* text) {
  // The length leaves out the terminator, so bytes is not a C string after this call. A caller
  // that needs one writes the zero itself.
  size_t n = std::strlen(text);
  if (piece.length + n > sizeof piece.bytes) return;  // cannot happen: pieces stay short
  std::memcpy(piece.bytes + piece.length, text, n);
  piece.length += n;
}

void mirror_piece_add_number(MirrorPiece& piece, unsigned value) {
  // Ten digits are the most a 32-bit unsigned needs, which leaves room for the terminator in text.
  char digits[12];
  int count = 0;
  // The test comes last so that 0 still gives one digit. Digits come out lowest first: 170 is
  // stored as 0, 7, 1, and the loop below turns it round.
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char text[12];
  for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
  text[count] = '\0';
  mirror_piece_add(piece, text);
}

// ---------------------------------------------------------------------------
// Attributes (SGR)
// ---------------------------------------------------------------------------

namespace {

// PC color numbers run blue-green-red in bits 0-2; ANSI runs red-green-blue.
constexpr int ANSI_OF_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA's default palette, the colors a real display shows.
constexpr uint32_t VGA_PALETTE[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The caller keeps first across a whole sequence, so semicolons fall only between parameters.
void add_parameter(MirrorPiece& piece, bool& first, const char* text) {
  if (!first) mirror_piece_add(piece, ";");
  mirror_piece_add(piece, text);
  first = false;
}

// A negative color means the terminal's own default, which has codes of its own (39 and 49).
void add_color(MirrorPiece& piece, bool& first, int color, bool background, MirrorColors colors) {
  MirrorPiece number;
  if (color < 0) {
    mirror_piece_add(number, background ? "49" : "39");
  } else if (colors == MIRROR_COLORS_24BIT) {
    // Color 6 is 0xAA5500 here, so as a foreground it becomes 38;2;170;85;0.
    uint32_t rgb = VGA_PALETTE[color & 0x0F];
    mirror_piece_add(number, background ? "48;2;" : "38;2;");
    mirror_piece_add_number(number, (rgb >> 16) & 0xFF);
    mirror_piece_add(number, ";");
    mirror_piece_add_number(number, (rgb >> 8) & 0xFF);
    mirror_piece_add(number, ";");
    mirror_piece_add_number(number, rgb & 0xFF);
  } else {
    // Foreground 12 has bit 3 set, so its base is 90; its low bits, 4, map to ANSI 1, giving 91.
    // Background 1 maps to ANSI 4, giving 44.
    int base = background ? 40 : (color & 0x08) ? 90 : 30;
    mirror_piece_add_number(number, static_cast<unsigned>(base + ANSI_OF_PC[color & 0x07]));
  }
  // add_parameter takes a C string, and appending wrote no terminator. The longest color,
  // 48;2;255;255;255, leaves ample room for it.
  number.bytes[number.length] = '\0';
  add_parameter(piece, first, number.bytes);
}

struct FlagCodes {
  uint32_t flag;
  const char* on;
  const char* off;
};
// Each style has its own off code, so one can be dropped without disturbing the others or the
// colors.
constexpr FlagCodes FLAG_CODES[] = {
    {MIRROR_STYLE_BOLD, "1", "22"},
    {MIRROR_STYLE_UNDERLINE, "4", "24"},
    {MIRROR_STYLE_BLINK, "5", "25"},
    {MIRROR_STYLE_REVERSE, "7", "27"},
};

// The parameters that turn look `from` into `to`: only what differs.
void add_changes(MirrorPiece& piece, bool& first, const MirrorLook& from, const MirrorLook& to,
                 MirrorColors colors) {
  for (const FlagCodes& code : FLAG_CODES) {
    bool was = from.flags & code.flag, is = to.flags & code.flag;
    if (was != is) add_parameter(piece, first, is ? code.on : code.off);
  }
  if (from.foreground != to.foreground) add_color(piece, first, to.foreground, false, colors);
  if (from.background != to.background) add_color(piece, first, to.background, true, colors);
}

}  // namespace

// Builds up to two candidates, a reset followed by all that the target needs and the bare changes,
// and returns the shorter; a tie goes to the reset.
MirrorPiece mirror_look_change(bool from_known, MirrorCell from, MirrorCell to, MirrorColors colors) {
  if (from_known && mirror_cell_look_key(from) == mirror_cell_look_key(to)) return MirrorPiece{};
  MirrorLook target = mirror_cell_look(to);
  MirrorLook plain = {-1, -1, 0};

  MirrorPiece reset;
  mirror_piece_add(reset, "\x1b[");
  // The 0 below is already a parameter, so whatever follows must start with a semicolon.
  bool first = false;
  mirror_piece_add(reset, "0");
  add_changes(reset, first, plain, target, colors);
  mirror_piece_add(reset, "m");
  // Four bytes mean that nothing followed the 0. A missing parameter counts as 0, so the digit can
  // go.
  if (reset.length == 4) reset.length = 0, mirror_piece_add(reset, "\x1b[m");

  if (from_known) {
    MirrorPiece change;
    mirror_piece_add(change, "\x1b[");
    bool change_first = true;
    // Relies on unequal keys meaning that some color or flag differs: with no parameters the
    // sequence would be a full reset.
    add_changes(change, change_first, mirror_cell_look(from), target, colors);
    mirror_piece_add(change, "m");
    if (change.length < reset.length) return change;
  }
  return reset;
}

// ---------------------------------------------------------------------------
// The cursor
// ---------------------------------------------------------------------------

namespace {

void add_csi_count(MirrorPiece& piece, int count, char final_byte) {
  mirror_piece_add(piece, "\x1b[");
  // A missing count means 1, so a step of one cell takes three bytes. Callers pass positive counts
  // only.
  if (count != 1) mirror_piece_add_number(piece, static_cast<unsigned>(count));
  char tail[2] = {final_byte, '\0'};
  mirror_piece_add(piece, tail);
}

// Keeps vertical + across in best when that is shorter.
void consider_move(MirrorPiece& best, const MirrorPiece& vertical, const MirrorPiece& across) {
  // best must already hold a complete move. On a tie the earlier candidate stays.
  if (vertical.length + across.length >= best.length) return;
  std::memcpy(best.bytes, vertical.bytes, vertical.length);
  std::memcpy(best.bytes + vertical.length, across.bytes, across.length);
  best.length = vertical.length + across.length;
}

}  // namespace

MirrorPiece mirror_cursor_move(const MirrorCursor& from, int row, int col) {
  MirrorPiece best;
  mirror_piece_add(best, "\x1b[");
  // Rows and columns count from 0 here but from 1 in the sequence, and trailing ones are left out:
  // (0, 0) is ESC[H, (4, 0) is ESC[5H, (4, 9) is ESC[5;10H.
  if (row != 0 || col != 0) mirror_piece_add_number(best, static_cast<unsigned>(row + 1));
  if (col != 0) {
    mirror_piece_add(best, ";");
    mirror_piece_add_number(best, static_cast<unsigned>(col + 1));
  }
  mirror_piece_add(best, "H");
  // Every form below counts from the present position, so none works without it.
  if (!from.known) return best;

  MirrorPiece vertical;
  int down = row - from.row;
  if (down > 0) add_csi_count(vertical, down, 'B');
  if (down < 0) add_csi_count(vertical, -down, 'A');

  int right = col - from.col;
  if (right == 0) {
    // With the row unchanged too, both pieces are empty and the result has no bytes.
    consider_move(best, vertical, MirrorPiece{});
  } else {
    MirrorPiece across;
    if (right > 0) add_csi_count(across, right, 'C');
    else add_csi_count(across, -right, 'D');
    consider_move(best, vertical, across);
    // Three backspaces beat the four bytes of ESC[3D; four would only equal ESC[4D.
    if (right < 0 && right >= -3) {
      MirrorPiece back;
      for (int i = 0; i < -right; ++i) mirror_piece_add(back, "\b");
      consider_move(best, vertical, back);
    }
    // A carriage return reaches column 0 in one byte, and goes on from there.
    MirrorPiece from_left;
    mirror_piece_add(from_left, "\r");
    // From column 70 to column 1 this makes four bytes, against five for ESC[69D.
    if (col > 0) add_csi_count(from_left, col, 'C');
    consider_move(best, vertical, from_left);
  }
  // Down one line to column 0: carriage return and line feed. The line feed
  // never scrolls here, since the target row is on the screen.
  if (down == 1 && col == 0 && best.length > 2) {
    // Drops the move chosen so far: even ESC[B, enough when the cursor is already in column 0,
    // takes three bytes against two.
    best.length = 0;
    mirror_piece_add(best, "\r\n");
  }
  return best;
}
