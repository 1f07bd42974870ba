// A model terminal for the mirror's tests: applies the bytes of frames to a
// grid and records a fault for anything the mirror must never rely on or do;
// with the look a cell in an attribute must take, written from the PC's and
// the terminals' documentation apart from the code under test, a display of
// the tests' own, and a mirror over it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "text/cp437.h"
#include "mirror/frame.h"

namespace mirror_test {

inline std::string utf8_of(uint8_t code) {
  char bytes[3];
  return std::string(bytes, cp437_utf8(code, bytes));
}


struct Look {
  std::string foreground;  // the SGR parameters in force, "" for the default
  std::string background;
  bool bold = false, underline = false, blink = false, reverse = false;
  bool operator==(const Look&) const = default;
};

inline std::string describe(const Look& look) {
  return "fg=" + look.foreground + " bg=" + look.background + (look.bold ? " bold" : "") +
         (look.underline ? " underline" : "") + (look.blink ? " blink" : "") + (look.reverse ? " reverse" : "");
}

struct ModelCell {
  std::string glyph = "?";  // never painted yet
  Look look;
};

struct ModelTerminal {
  int rows, columns;
  std::vector<ModelCell> cells;
  int row = 0, col = 0;
  bool pending_wrap = false;
  bool cursor_visible = true;
  Look look;
  std::string fault;
  // What scrolled off the top, row by row. A fresh terminal shows the
  // user's earlier text; the mirror's first frame may push that into the
  // scrollback, its rows and no more: pushes_left line feeds may scroll.
  std::vector<std::string> scrollback;
  int pushes_left;

  ModelTerminal(int r, int c) : rows(r), columns(c), cells(r * c), pushes_left(r) {}

  std::string row_text(int r) {
    std::string text;
    for (int c = 0; c < columns; ++c) text += at(r, c).glyph;
    return text;
  }

  // The user's earlier text on every row: "row R", padded.
  void fill_with_earlier_text() {
    for (int r = 0; r < rows; ++r) {
      std::string text = "row " + std::to_string(r);
      for (int c = 0; c < columns; ++c) at(r, c) = {c < static_cast<int>(text.size()) ? text.substr(c, 1) : " ", Look{}};
    }
  }

  void scroll() {
    if (pushes_left-- <= 0) return fail("line feed that scrolls");
    scrollback.push_back(row_text(0));
    cells.erase(cells.begin(), cells.begin() + columns);
    // A new row takes the current background, as terminals with
    // background color erase do.
    cells.resize(static_cast<size_t>(rows) * columns, ModelCell{" ", Look{"", look.background}});
  }
  ModelCell& at(int r, int c) { return cells[r * columns + c]; }

  void fail(const std::string& what) {
    if (fault.empty()) fault = what + " at row " + std::to_string(row) + " col " + std::to_string(col);
  }

  void sgr(const std::vector<std::string>& parameters) {
    std::vector<int> p;
    for (const std::string& text : parameters) p.push_back(text.empty() ? 0 : std::stoi(text));
    if (p.empty()) p.push_back(0);
    for (size_t i = 0; i < p.size(); ++i) {
      int v = p[i];
      if (v == 0) look = Look{};
      else if (v == 1) look.bold = true;
      else if (v == 22) look.bold = false;
      else if (v == 4) look.underline = true;
      else if (v == 24) look.underline = false;
      else if (v == 5) look.blink = true;
      else if (v == 25) look.blink = false;
      else if (v == 7) look.reverse = true;
      else if (v == 27) look.reverse = false;
      else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) look.foreground = std::to_string(v);
      else if (v == 39) look.foreground = "";
      else if (v >= 40 && v <= 47) look.background = std::to_string(v);
      else if (v == 49) look.background = "";
      else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
        std::string rgb = std::to_string(v) + ";2;" + std::to_string(p[i + 2]) + ";" +
                          std::to_string(p[i + 3]) + ";" + std::to_string(p[i + 4]);
        (v == 38 ? look.foreground : look.background) = rgb;
        i += 4;
      } else {
        fail("unknown SGR " + std::to_string(v));
      }
    }
  }

  void put(const std::string& glyph) {
    if (pending_wrap) {
      fail("text that wraps");
      return;
    }
    at(row, col) = {glyph, look};
    if (col == columns - 1) pending_wrap = true;
    else ++col;
  }

  void move(int r, int c) {
    if (r < 0 || r >= rows || c < 0 || c >= columns) fail("move off the terminal");
    row = r < 0 ? 0 : r >= rows ? rows - 1 : r;
    col = c < 0 ? 0 : c >= columns ? columns - 1 : c;
    pending_wrap = false;
  }

  void feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      unsigned char b = bytes[i];
      if (b == 0x1B) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return fail("escape that is not CSI");
        size_t j = i + 2;
        bool private_mode = j < bytes.size() && bytes[j] == '?';
        if (private_mode) ++j;
        std::vector<std::string> parameters(1);
        while (j < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';')) {
          if (bytes[j] == ';') parameters.emplace_back();
          else parameters.back() += bytes[j];
          ++j;
        }
        if (j >= bytes.size()) return fail("cut-off CSI");
        char final_byte = bytes[j];
        auto count = [&](size_t k) { return k < parameters.size() && !parameters[k].empty() ? std::stoi(parameters[k]) : 1; };
        if (private_mode) {
          if (parameters[0] != "25" || (final_byte != 'h' && final_byte != 'l')) fail("unknown private mode");
          cursor_visible = final_byte == 'h';
        } else if (final_byte == 'm') {
          if (parameters.size() == 1 && parameters[0].empty()) parameters.clear();
          sgr(parameters);
        } else if (final_byte == 'H') {
          move(count(0) - 1, count(1) - 1);
        } else if (final_byte == 'A') {
          move(row - count(0), col);
        } else if (final_byte == 'B') {
          move(row + count(0), col);
        } else if (final_byte == 'C') {
          move(row, col + count(0));
        } else if (final_byte == 'D') {
          move(row, col - count(0));
        } else if (final_byte == 'J' && parameters[0] == "2") {
          for (ModelCell& cell : cells) cell = {" ", Look{"", look.background}};
        } else {
          fail(std::string("unknown CSI ") + final_byte);
        }
        i = j + 1;
      } else if (b == '\r') {
        move(row, 0), ++i;
      } else if (b == '\n') {
        if (row + 1 >= rows) scroll(), move(row, col), ++i;
        else move(row + 1, col), ++i;
      } else if (b == '\b') {
        move(row, col - 1), ++i;
      } else if (b < 0x20 || b == 0x7F) {
        return fail("control byte " + std::to_string(b));
      } else {
        size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        put(bytes.substr(i, length));
        i += length;
      }
    }
  }
};

// What a cell in an attribute must look like: written from the PC's and the
// terminals' documentation, apart from the code that is tested.
inline const int ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
inline const char* VGA_RGB[16] = {"0;0;0",    "0;0;170",    "0;170;0",    "0;170;170",
                           "170;0;0",  "170;0;170",  "170;85;0",   "170;170;170",
                           "85;85;85", "85;85;255",  "85;255;85",  "85;255;255",
                           "255;85;85", "255;85;255", "255;255;85", "255;255;255"};

inline Look expected_look(uint8_t attribute, MirrorColors colors, bool monochrome) {
  Look look;
  if (monochrome || colors == MIRROR_COLORS_MONO) {
    if ((attribute & 0x77) == 0) return look;
    look.reverse = (attribute & 0x77) == 0x70;
    look.underline = !look.reverse && (attribute & 0x07) == 0x01;
    look.bold = attribute & 0x08;
    look.blink = attribute & 0x80;
    return look;
  }
  int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
  if (colors == MIRROR_COLORS_24BIT) {
    look.foreground = std::string("38;2;") + VGA_RGB[fg];
    look.background = std::string("48;2;") + VGA_RGB[bg];
  } else {
    look.foreground = std::to_string((fg & 8 ? 90 : 30) + ANSI[fg & 7]);
    look.background = std::to_string(40 + ANSI[bg]);
  }
  look.blink = attribute & 0x80;
  return look;
}

inline bool invisible(uint8_t attribute, MirrorColors colors, bool monochrome) {
  return (monochrome || colors == MIRROR_COLORS_MONO) && (attribute & 0x77) == 0;
}

// A display of its own for the tests.
struct TestDisplay {
  int rows, columns;
  std::vector<uint8_t> cells;
  DisplayView view;

  TestDisplay(int r, int c, bool monochrome = false) : rows(r), columns(c), cells(r * c * 2) {
    for (int i = 0; i < r * c; ++i) cells[i * 2] = ' ', cells[i * 2 + 1] = 0x07;
    view = {cells.data(), r, c, monochrome, r - 1, 0, 0x0607};
  }
  void set(int r, int c, uint8_t character, uint8_t attribute) {
    cells[(r * columns + c) * 2] = character;
    cells[(r * columns + c) * 2 + 1] = attribute;
  }
  void print(int r, int c, const char* text, uint8_t attribute) {
    for (; *text != '\0'; ++text, ++c) set(r, c, static_cast<uint8_t>(*text), attribute);
  }
};

struct Mirror {
  MirrorSettings settings;
  MirrorState* state = new MirrorState;
  MirrorFrame* frame = new MirrorFrame;
  Mirror(MirrorColors colors, int terminal_rows, int terminal_columns, bool utf8 = true) {
    settings.enabled = true;
    settings.colors = colors;
    settings.utf8 = utf8;
    mirror_state_reset(*state, terminal_rows, terminal_columns);
  }
  ~Mirror() {
    delete state;
    delete frame;
  }
  std::string build(const DisplayView& view) {
    size_t length = mirror_build_frame(*state, settings, view, *frame);
    EXPECT_EQ(length, frame->length);
    return std::string(frame->bytes, frame->length);
  }
};

// Checks every cell of the model terminal that the display covers against
// the display, and the cursor; returns "" or the first difference.
inline std::string compare(ModelTerminal& terminal, const TestDisplay& display, MirrorColors colors) {
  if (!terminal.fault.empty()) return terminal.fault;
  int rows = std::min(display.rows, terminal.rows), columns = std::min(display.columns, terminal.columns);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      uint8_t character = display.cells[(r * display.columns + c) * 2];
      uint8_t attribute = display.cells[(r * display.columns + c) * 2 + 1];
      bool blank = invisible(attribute, colors, display.view.monochrome);
      std::string glyph = blank ? " " : utf8_of(character);
      Look look = expected_look(attribute, colors, display.view.monochrome);
      const ModelCell& shown = terminal.at(r, c);
      bool glyph_ok = shown.glyph == glyph;
      // A blank shows no foreground: only what is behind it must match.
      bool look_ok = glyph == " " && !look.underline && !look.reverse
                         ? shown.look.background == look.background && !shown.look.underline && !shown.look.reverse
                         : shown.look == look;
      if (!glyph_ok || !look_ok) {
        char where[64];
        std::snprintf(where, sizeof where, "row %d col %d (char %02X attr %02X): ", r, c, character, attribute);
        return where + ("shows '" + shown.glyph + "' " + describe(shown.look) + ", expected '" + glyph + "' " +
                        describe(look));
      }
    }
  }
  int want_row = std::clamp(display.view.cursor_row, 0, rows - 1);
  int want_col = std::clamp(display.view.cursor_col, 0, columns - 1);
  if (terminal.row != want_row || terminal.col != want_col || terminal.pending_wrap)
    return "cursor at " + std::to_string(terminal.row) + "," + std::to_string(terminal.col) + ", expected " +
           std::to_string(want_row) + "," + std::to_string(want_col);
  if (terminal.cursor_visible != !(display.view.cursor_shape & 0x2000)) return "cursor visibility";
  // The dialogue writes after the frame: it must find the look of a blank in 07h.
  if (!(terminal.look == expected_look(0x07, colors, display.view.monochrome))) {
    return "frame ends in " + describe(terminal.look);
  }
  return "";
}

}  // namespace mirror_test
