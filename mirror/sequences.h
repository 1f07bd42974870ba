// The escape sequences of a frame: the shortest SGR from one look to
// another, and the shortest cursor move between two cells. Standard ANSI
// (ECMA-48) sequences only.
#pragma once

#include <cstddef>

#include "mirror/cell.h"
#include "mirror/settings.h"

// A short run of bytes: one escape sequence or one cursor move.
struct MirrorPiece {
  char bytes[96];
  size_t length = 0;
};

// Appends text to piece (a piece never outgrows its room: the sequences
// made here stay short).
void mirror_piece_add(MirrorPiece& piece, const char* text);
// Appends value in decimal.
void mirror_piece_add_number(MirrorPiece& piece, unsigned value);

// The shortest SGR that takes the terminal from the look of `from` (not
// known when from_known is false) to the look of `to`: the changes alone, or
// a reset and what `to` needs beyond the defaults. Empty when the looks are
// known equal.
MirrorPiece mirror_look_change(bool from_known, MirrorCell from, MirrorCell to, MirrorColors colors);

// Where the terminal's cursor stands, when known.
struct MirrorCursor {
  bool known;
  int row;
  int col;
};

// The shortest bytes that move the cursor from `from` to (row, col), both on
// the terminal: an absolute move when from is not known, else the shortest
// of relative moves, backspaces, a carriage return and line feed.
MirrorPiece mirror_cursor_move(const MirrorCursor& from, int row, int col);
