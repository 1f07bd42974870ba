// The least a terminal must receive to show a screen: the baseline that the
// mirror's bytes for a whole run are set beside (bench/terminal_bench.sh).
//
//   terminal_baseline DUMP ROWS COLUMNS 16|24bit
//
// DUMP is a screen dump (rows x columns cells of character and attribute).
// The baseline is the sum of
//   - the UTF-8 length of every cell that is not a blank (space, 00h or FFh)
//     in attribute 07h, which the cleared terminal already shows;
//   - the shortest SGR sequence for each run of equal attributes among those
//     cells, from the attribute of the run before (07h before the first);
//   - one shortest cursor move for each gap of blank cells between them.
// Written apart from the mirror on purpose: only the glyph table is shared.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "text/cp437.h"

namespace {

const int ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
const char* RGB[16] = {"0;0;0",     "0;0;170",    "0;170;0",    "0;170;170",  "170;0;0",   "170;0;170",
                       "170;85;0",  "170;170;170", "85;85;85",  "85;85;255",  "85;255;85", "85;255;255",
                       "255;85;85", "255;85;255", "255;255;85", "255;255;255"};

std::string color(int value, bool background, bool truecolor) {
  if (truecolor) return std::string(background ? "48;2;" : "38;2;") + RGB[value];
  int code = background ? 40 + ANSI[value & 7] : ((value & 8) ? 90 : 30) + ANSI[value & 7];
  return std::to_string(code);
}

// The shorter of: what changes from `from` to `to`, and a reset with all of `to`.
size_t sgr_length(int from, int to, bool truecolor) {
  auto join = [](const std::vector<std::string>& parts) {
    size_t length = 3;  // ESC [ ... m
    for (size_t i = 0; i < parts.size(); ++i) length += parts[i].size() + (i ? 1 : 0);
    return length;
  };
  std::vector<std::string> change, reset = {"0"};
  if ((from ^ to) & 0x80) change.push_back((to & 0x80) ? "5" : "25");
  if ((from & 0x0F) != (to & 0x0F)) change.push_back(color(to & 0x0F, false, truecolor));
  if ((from & 0x70) != (to & 0x70)) change.push_back(color((to >> 4) & 7, true, truecolor));
  if (to & 0x80) reset.push_back("5");
  reset.push_back(color(to & 0x0F, false, truecolor));
  reset.push_back(color((to >> 4) & 7, true, truecolor));
  size_t a = join(change), b = join(reset);
  return a < b ? a : b;
}

size_t digits(int n) { return std::to_string(n).size(); }

// From just after (row, col - 1) to (to_row, to_col).
size_t move_length(int row, int col, int to_row, int to_col) {
  size_t absolute = 3 + digits(to_row + 1) + (to_col ? 1 + digits(to_col + 1) : 0);
  size_t best = absolute;
  auto count = [](int n) { return 3 + (n == 1 ? 0 : digits(n)); };
  size_t vertical = to_row == row ? 0 : count(to_row > row ? to_row - row : row - to_row);
  size_t across = to_col == col ? 0 : count(to_col > col ? to_col - col : col - to_col);
  size_t from_left = 1 + (to_col ? count(to_col) : 0);
  if (vertical + across < best) best = vertical + across;
  if (vertical + from_left < best) best = vertical + from_left;
  if (to_row == row + 1 && to_col == 0 && best > 2) best = 2;
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: terminal_baseline DUMP ROWS COLUMNS 16|24bit\n");
    return 2;
  }
  int rows = std::atoi(argv[2]), columns = std::atoi(argv[3]);
  bool truecolor = std::strcmp(argv[4], "24bit") == 0;
  std::vector<unsigned char> cells(static_cast<size_t>(rows) * columns * 2);
  FILE* dump = std::fopen(argv[1], "rb");
  if (dump == nullptr || std::fread(cells.data(), 1, cells.size(), dump) != cells.size()) {
    std::fprintf(stderr, "terminal_baseline: cannot read %s\n", argv[1]);
    return 1;
  }
  std::fclose(dump);

  size_t total = 0;
  int attribute = 0x07;
  int row = 0, col = 0;  // where the terminal's cursor stands
  bool in_gap = true;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      unsigned char ch = cells[(r * columns + c) * 2], at = cells[(r * columns + c) * 2 + 1];
      bool blank = (ch == 0x20 || ch == 0x00 || ch == 0xFF) && at == 0x07;
      if (blank) {
        in_gap = true;
        continue;
      }
      if (in_gap && (r != row || c != col)) total += move_length(row, col, r, c);
      in_gap = false;
      if (at != attribute) total += sgr_length(attribute, at, truecolor);
      attribute = at;
      char glyph[3];
      total += cp437_utf8(ch, glyph);
      row = r;
      col = c + 1;
    }
  }
  std::printf("%zu\n", total);
  return 0;
}
