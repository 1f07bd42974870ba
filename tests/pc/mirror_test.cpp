// The terminal mirror's frames: the settings taken from the environment, the
// glyphs, the looks of attributes, and the bytes of each frame, checked both
// byte for byte where the contract is exact and by replaying frames on a
// small model terminal that refuses anything a real one would get wrong.
#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/mirror_frame.h"

namespace {

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

struct ChoiceCase {
  // In the string fields nullptr stands for a variable that is not set and "" for one that is set
  // but empty. The two can give different results.
  const char* display;
  const char* colors;
  const char* no_color;
  const char* term;
  const char* colorterm;
  // Whether standard output is a terminal, which matters only while display is not set.
  bool tty;
  bool expect_enabled;
  MirrorColors expect_colors;
};

// The rows fix which setting wins. An explicit display of "terminal" overrides a missing terminal
// but not a TERM that is "dumb". An explicit colors value beats no_color, which beats colorterm,
// and an empty no_color counts as not set. The colors are given even where the mirror is off.
const ChoiceCase CHOICES[] = {
    // Whether the screen goes out at all.
    {nullptr, nullptr, nullptr, "xterm", nullptr, true, true, MIRROR_COLORS_16},
    {nullptr, nullptr, nullptr, "xterm", nullptr, false, false, MIRROR_COLORS_16},
    {"terminal", nullptr, nullptr, "xterm", nullptr, false, true, MIRROR_COLORS_16},
    {"none", nullptr, nullptr, "xterm", nullptr, true, false, MIRROR_COLORS_16},
    {nullptr, nullptr, nullptr, "dumb", nullptr, true, false, MIRROR_COLORS_16},
    {nullptr, nullptr, nullptr, nullptr, nullptr, true, false, MIRROR_COLORS_16},
    {nullptr, nullptr, nullptr, "", nullptr, true, false, MIRROR_COLORS_16},
    {"terminal", nullptr, nullptr, "dumb", nullptr, true, false, MIRROR_COLORS_16},
    // Which colors.
    {nullptr, nullptr, nullptr, "xterm-256color", "truecolor", true, true, MIRROR_COLORS_24BIT},
    {nullptr, nullptr, nullptr, "xterm-256color", "24bit", true, true, MIRROR_COLORS_24BIT},
    {nullptr, nullptr, nullptr, "xterm-direct", nullptr, true, true, MIRROR_COLORS_24BIT},
    {nullptr, nullptr, nullptr, "xterm-256color", "yes", true, true, MIRROR_COLORS_16},
    {nullptr, nullptr, "1", "xterm", "truecolor", true, true, MIRROR_COLORS_MONO},
    {nullptr, nullptr, "", "xterm", "truecolor", true, true, MIRROR_COLORS_24BIT},
    {nullptr, "16", nullptr, "xterm", "truecolor", true, true, MIRROR_COLORS_16},
    {nullptr, "24bit", nullptr, "xterm", nullptr, true, true, MIRROR_COLORS_24BIT},
    {nullptr, "mono", nullptr, "xterm", "truecolor", true, true, MIRROR_COLORS_MONO},
    {nullptr, "16", "1", "xterm", nullptr, true, true, MIRROR_COLORS_16},
};

TEST(MirrorSettings, ChoicesFollowTheEnvironment) {
  for (const ChoiceCase& c : CHOICES) {
    MirrorEnvironment env;
    env.display = c.display;
    env.colors = c.colors;
    env.no_color = c.no_color;
    env.term = c.term;
    env.colorterm = c.colorterm;
    env.stdout_is_terminal = c.tty;
    env.locale_utf8 = true;
    MirrorSettings settings;
    SCOPED_TRACE(std::string("DISPLAY=") + (c.display ? c.display : "-") + " COLORS=" +
                 (c.colors ? c.colors : "-") + " NO_COLOR=" + (c.no_color ? c.no_color : "-") +
                 " TERM=" + (c.term ? c.term : "-") + " COLORTERM=" + (c.colorterm ? c.colorterm : "-") +
                 " tty=" + (c.tty ? "yes" : "no"));
    // A null return means that the choice was accepted; otherwise it is the text of the refusal.
    ASSERT_EQ(mirror_choose(env, &settings), nullptr);
    EXPECT_EQ(settings.enabled, c.expect_enabled);
    EXPECT_EQ(settings.colors, c.expect_colors);
    EXPECT_TRUE(settings.utf8);
  }
}

// Values are matched exactly: the empty string and a capital letter are refused like any unknown
// word. The last case shows that colors is checked even when display turns the mirror off.
TEST(MirrorSettings, BadValuesAreRefusedNamingTheVariable) {
  struct Refused {
    const char* display;
    const char* colors;
    const char* variable;
    const char* accepted;
  } cases[] = {
      {"tty", nullptr, "KXCONFIG_DISPLAY", "terminal, none"},
      {"", nullptr, "KXCONFIG_DISPLAY", "terminal, none"},
      {"Terminal", nullptr, "KXCONFIG_DISPLAY", "terminal, none"},
      {nullptr, "256", "KXCONFIG_COLORS", "16, 24bit, mono"},
      {nullptr, "", "KXCONFIG_COLORS", "16, 24bit, mono"},
      {"none", "truecolor", "KXCONFIG_COLORS", "16, 24bit, mono"},
  };
  for (const Refused& c : cases) {
    MirrorEnvironment env;
    env.display = c.display;
    env.colors = c.colors;
    env.term = "xterm";
    env.stdout_is_terminal = true;
    MirrorSettings settings;
    // Set to values that a failed choice could not leave by accident, so that a refusal which
    // writes to the settings is caught below.
    settings.enabled = true;
    settings.colors = MIRROR_COLORS_24BIT;
    const char* message = mirror_choose(env, &settings);
    ASSERT_NE(message, nullptr) << c.variable;
    EXPECT_NE(std::strstr(message, c.variable), nullptr) << message;
    EXPECT_NE(std::strstr(message, c.accepted), nullptr) << message;
    EXPECT_TRUE(settings.enabled) << "settings changed on a refusal";
    EXPECT_EQ(settings.colors, MIRROR_COLORS_24BIT);
  }
}

// The first name that is set and not empty decides alone, in the order LC_ALL, LC_CTYPE, LANG. A
// plain "C" in LC_ALL therefore hides a UTF-8 LANG, while an empty LC_ALL passes the question on.
TEST(MirrorSettings, LocaleNames) {
  struct Names {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "de_DE.utf8", true},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, nullptr, false},
      {"C", nullptr, "en_US.UTF-8", false},
      {"", "fr_FR.ISO-8859-1", "en_US.UTF-8", false},
      {nullptr, "C.UTF-8", "C", true},
  };
  // Each case is checked by a plain call with the three names, so the environment of the test run
  // has no influence.
  for (const Names& c : cases) {
    EXPECT_EQ(mirror_locale_names_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

// ---------------------------------------------------------------------------
// Glyphs
// ---------------------------------------------------------------------------

std::string utf8_of(uint8_t code) {
  // Three bytes hold any 16-bit code point in UTF-8. The text is not taken to end in a zero byte:
  // the returned length gives its size.
  char bytes[3];
  return std::string(bytes, cp437_utf8(code, bytes));
}

// Uses iconv as an independent source for the glyph table. Codes below 20h and FFh stay out of the
// loop, because the display draws pictures or a blank for them where a converter gives control
// codes or a no-break space.
TEST(MirrorGlyphs, PrintableCodesMatchTheSystemsCodePage437) {
  iconv_t converter = iconv_open("UTF-8", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP437 converter on this system";
  for (int code = 0x20; code <= 0xFE; ++code) {
    if (code == 0x7F) continue;  // a control code to the converter, a house to the display
    char in = static_cast<char>(code);
    char out[8];
    // iconv moves both pointers on and counts both sizes down, so they are set up anew for each
    // code.
    char* in_pointer = &in;
    char* out_pointer = out;
    size_t in_left = 1, out_left = sizeof out;
    ASSERT_NE(iconv(converter, &in_pointer, &in_left, &out_pointer, &out_left), static_cast<size_t>(-1));
    // The distance that the output pointer has moved is the length of the converted glyph.
    EXPECT_EQ(utf8_of(static_cast<uint8_t>(code)), std::string(out, out_pointer - out))
        << "code " << std::hex << code;
  }
  iconv_close(converter);
}

TEST(MirrorGlyphs, PicturesOfTheControlCodesAndTheBlanks) {
  EXPECT_EQ(utf8_of(0x00), " ");
  EXPECT_EQ(utf8_of(0xFF), " ");
  EXPECT_EQ(utf8_of(0x01), "\u263A");
  EXPECT_EQ(utf8_of(0x0F), "\u263C");
  EXPECT_EQ(utf8_of(0x10), "\u25BA");
  EXPECT_EQ(utf8_of(0x1F), "\u25BC");
  EXPECT_EQ(utf8_of(0x7F), "\u2302");
  // Every glyph is one that a terminal draws one column wide.
  for (int code = 0; code < 256; ++code) {
    // Rejects the code points of control characters, 00h to 1Fh, 7Fh and 80h to 9Fh, which a
    // terminal would obey or drop in place of drawing.
    uint16_t point = cp437_code_point(static_cast<uint8_t>(code));
    EXPECT_TRUE(point >= 0x20 && point != 0x7F && !(point >= 0x80 && point < 0xA0)) << code;
  }
}

// Without UTF-8 one plain character must stand for each code, so that a cell still takes exactly
// one column.
TEST(MirrorGlyphs, AsciiStandInsArePrintableAndKeepAscii) {
  for (int code = 0; code < 256; ++code) {
    char c = cp437_ascii(static_cast<uint8_t>(code));
    EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "code " << code;
    if (code >= 0x20 && code <= 0x7E) {
      EXPECT_EQ(c, code);
    }
  }
  EXPECT_EQ(cp437_ascii(0x00), ' ');
  EXPECT_EQ(cp437_ascii(0xFF), ' ');
  EXPECT_EQ(cp437_ascii(0xC9), '+');  // a corner
  EXPECT_EQ(cp437_ascii(0xCD), '=');  // a double line
  EXPECT_EQ(cp437_ascii(0xB3), '|');
  EXPECT_EQ(cp437_ascii(0xDB), '#');  // the full block
}

// ---------------------------------------------------------------------------
// A model terminal: applies the bytes of frames to a grid, and records a
// fault for anything the mirror must never rely on or do.
// ---------------------------------------------------------------------------

struct Look {
  // Kept as text so that "97" and "38;2;255;255;255" fit the same field and compare exactly,
  // without a table that maps one kind of color to the other.
  std::string foreground;  // the SGR parameters in force, "" for the default
  std::string background;
  bool bold = false, underline = false, blink = false, reverse = false;
  bool operator==(const Look&) const = default;
};

std::string describe(const Look& look) {
  return "fg=" + look.foreground + " bg=" + look.background + (look.bold ? " bold" : "") +
         (look.underline ? " underline" : "") + (look.blink ? " blink" : "") + (look.reverse ? " reverse" : "");
}

// The question mark makes a cell that no frame has cleared or painted differ from an expected
// blank, so a missing clear shows up in the comparison.
struct ModelCell {
  std::string glyph = "?";  // never painted yet
  Look look;
};

struct ModelTerminal {
  int rows, columns;
  std::vector<ModelCell> cells;
  int row = 0, col = 0;
  // Set after a glyph in the last column: the cursor stays on that column and the next glyph would
  // wrap. A cursor move clears it.
  bool pending_wrap = false;
  bool cursor_visible = true;
  Look look;
  // The first thing that went wrong, empty while the frames are in order. It is never cleared, so
  // a fault in one frame also fails the comparisons after later ones.
  std::string fault;

  ModelTerminal(int r, int c) : rows(r), columns(c), cells(r * c) {}
  ModelCell& at(int r, int c) { return cells[r * columns + c]; }

  // Keeps the first fault only, since later ones are often its consequences. It does not stop the
  // caller; feed returns by itself where it cannot go on.
  void fail(const std::string& what) {
    if (fault.empty()) fault = what + " at row " + std::to_string(row) + " col " + std::to_string(col);
  }

  // Applies the parameters of one SGR sequence from left to right to the look that the next glyphs
  // will take. An empty parameter counts as 0, a reset.
  void sgr(const std::vector<std::string>& parameters) {
    std::vector<int> p;
    for (const std::string& text : parameters) p.push_back(text.empty() ? 0 : std::stoi(text));
    if (p.empty()) p.push_back(0);
    for (size_t i = 0; i < p.size(); ++i) {
      int v = p[i];
      // A reset clears the colors as well as the flags, so in "0;37;40" the colors have to follow
      // the zero.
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
        // A direct color takes five parameters: 38 or 48, then 2, then red, green and blue. It is
        // stored whole, in the form that expected_look builds.
        std::string rgb = std::to_string(v) + ";2;" + std::to_string(p[i + 2]) + ";" +
                          std::to_string(p[i + 3]) + ";" + std::to_string(p[i + 4]);
        (v == 38 ? look.foreground : look.background) = rgb;
        // Steps over the four parameters just used; the loop's own increment passes the fifth.
        // Otherwise a color value such as 7 would be taken for reverse.
        i += 4;
      } else {
        // Bright backgrounds, 100 to 107, end up here too: the mirror must not send them, as bit 7
        // of an attribute is shown as blinking.
        fail("unknown SGR " + std::to_string(v));
      }
    }
  }

  void put(const std::string& glyph) {
    // Terminals differ in what they do at the end of a line, so a glyph that would depend on
    // wrapping is a fault and is not drawn.
    if (pending_wrap) {
      fail("text that wraps");
      return;
    }
    at(row, col) = {glyph, look};
    // The cursor stays on the last column, and the wait for a wrap is noted in place of a move.
    if (col == columns - 1) pending_wrap = true;
    else ++col;
  }

  void move(int r, int c) {
    // A real terminal would quietly stop at its edge. Here that is a fault, because the sender's
    // idea of the cursor was wrong. The position is still clamped so that later glyphs index
    // inside the grid.
    if (r < 0 || r >= rows || c < 0 || c >= columns) fail("move off the terminal");
    row = r < 0 ? 0 : r >= rows ? rows - 1 : r;
    col = c < 0 ? 0 : c >= columns ? columns - 1 : c;
    pending_wrap = false;
  }

  // Reads a frame byte by byte: CSI sequences, the three cursor controls and UTF-8 glyphs.
  // Anything else is recorded as a fault. Each call has to get whole sequences, as no half-read
  // state is kept for the next one.
  void feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      unsigned char b = bytes[i];
      if (b == 0x1B) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return fail("escape that is not CSI");
        size_t j = i + 2;
        bool private_mode = j < bytes.size() && bytes[j] == '?';
        if (private_mode) ++j;
        // Starts with one empty parameter, so the list is never empty: a sequence without
        // parameters has one blank entry and each semicolon adds another.
        std::vector<std::string> parameters(1);
        while (j < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';')) {
          if (bytes[j] == ';') parameters.emplace_back();
          else parameters.back() += bytes[j];
          ++j;
        }
        if (j >= bytes.size()) return fail("cut-off CSI");
        char final_byte = bytes[j];
        // A parameter that is missing or empty counts as 1. "ESC[25H" therefore means row 25,
        // column 1, which move gets as 24 and 0, and "ESC[H" is the top left corner.
        auto count = [&](size_t k) { return k < parameters.size() && !parameters[k].empty() ? std::stoi(parameters[k]) : 1; };
        if (private_mode) {
          // Mode 25, the cursor's visibility, is the one private mode allowed.
          if (parameters[0] != "25" || (final_byte != 'h' && final_byte != 'l')) fail("unknown private mode");
          cursor_visible = final_byte == 'h';
        } else if (final_byte == 'm') {
          // A bare "ESC[m" leaves an empty list, which sgr treats as a single reset.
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
          // Erasing fills the screen with the background in force and leaves the cursor where it
          // is. A frame must therefore set its colors before it clears.
          for (ModelCell& cell : cells) cell = {" ", Look{"", look.background}};
        } else {
          fail(std::string("unknown CSI ") + final_byte);
        }
        i = j + 1;
      } else if (b == '\r') {
        move(row, 0), ++i;
      } else if (b == '\n') {
        // On the last row a line feed would scroll the picture away from the cells that the mirror
        // believes are there.
        if (row + 1 >= rows) fail("line feed that scrolls");
        move(row + 1, col), ++i;
      } else if (b == '\b') {
        move(row, col - 1), ++i;
      } else if (b < 0x20 || b == 0x7F) {
        return fail("control byte " + std::to_string(b));
      } else {
        // The lead byte gives the length: 1 below 80h, 2 below E0h, 3 below F0h, else 4. The glyph
        // is stored as one cell whatever its number of bytes.
        size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        put(bytes.substr(i, length));
        i += length;
      }
    }
  }
};

// What a cell in an attribute must look like: written from the PC's and the
// terminals' documentation, apart from the code that is tested.
const int ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Indexed by the four color bits of an attribute and written as SGR parameters. Entry 6 has half
// the green of a dark yellow, which makes it brown.
const char* VGA_RGB[16] = {"0;0;0",    "0;0;170",    "0;170;0",    "0;170;170",
                           "170;0;0",  "170;0;170",  "170;85;0",   "170;170;170",
                           "85;85;85", "85;85;255",  "85;255;85",  "85;255;255",
                           "255;85;85", "255;85;255", "255;255;85", "255;255;255"};

// Works out from the attribute alone what the terminal should show, as a second opinion on the
// mirror. The monochrome rules apply to a monochrome display on any terminal and to any display on
// a terminal without color.
Look expected_look(uint8_t attribute, MirrorColors colors, bool monochrome) {
  Look look;
  if (monochrome || colors == MIRROR_COLORS_MONO) {
    // Bits 3 and 7 are left out of the mask, so 08h, 80h and 88h are as invisible as 00h and get
    // neither bold nor blink.
    if ((attribute & 0x77) == 0) return look;
    look.reverse = (attribute & 0x77) == 0x70;
    // Underline depends on the low three bits alone: 01h, 11h and 71h have it. Reverse needs
    // exactly 70h under the mask, so the two never occur together.
    look.underline = !look.reverse && (attribute & 0x07) == 0x01;
    look.bold = attribute & 0x08;
    look.blink = attribute & 0x80;
    return look;
  }
  // The background has three bits because bit 7 is the blink: F8h gives foreground 8 on background
  // 7.
  int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
  if (colors == MIRROR_COLORS_24BIT) {
    look.foreground = std::string("38;2;") + VGA_RGB[fg];
    look.background = std::string("48;2;") + VGA_RGB[bg];
  } else {
    // The PC numbers blue 1 and red 4, ANSI the other way round, hence the table. For 0Eh, bit 3
    // picks the base 90 and ANSI[6] is 3, giving 93; for 01h it is 30 + 4 = 34.
    look.foreground = std::to_string((fg & 8 ? 90 : 30) + ANSI[fg & 7]);
    look.background = std::to_string(40 + ANSI[bg]);
  }
  look.blink = attribute & 0x80;
  return look;
}

// Cells that a monochrome screen leaves dark whatever character they hold, so the comparison
// expects a space there.
bool invisible(uint8_t attribute, MirrorColors colors, bool monochrome) {
  return (monochrome || colors == MIRROR_COLORS_MONO) && (attribute & 0x77) == 0;
}

// A display of its own for the tests.
struct TestDisplay {
  int rows, columns;
  std::vector<uint8_t> cells;
  // Points into the vector above, so a copy of this struct would still show the original's cells.
  // The tests change the cursor directly in the view.
  DisplayView view;

  TestDisplay(int r, int c, bool monochrome = false) : rows(r), columns(c), cells(r * c * 2) {
    // Starts as blanks in 07h, with the cursor below on the last row in the shape 0607h.
    for (int i = 0; i < r * c; ++i) cells[i * 2] = ' ', cells[i * 2 + 1] = 0x07;
    view = {cells.data(), r, c, monochrome, r - 1, 0, 0x0607};
  }
  // Does not check the position: the caller has to stay within the rows and columns.
  void set(int r, int c, uint8_t character, uint8_t attribute) {
    cells[(r * columns + c) * 2] = character;
    cells[(r * columns + c) * 2 + 1] = attribute;
  }
  void print(int r, int c, const char* text, uint8_t attribute) {
    for (; *text != '\0'; ++text, ++c) set(r, c, static_cast<uint8_t>(*text), attribute);
  }
};

// Owns the state that is carried from frame to frame and the buffer of the frame. Both are freed
// by the destructor, so an object must not be copied.
struct Mirror {
  MirrorState* state = new MirrorState;
  MirrorFrame* frame = new MirrorFrame;
  Mirror(MirrorColors colors, int terminal_rows, int terminal_columns, bool utf8 = true) {
    MirrorSettings settings;
    settings.enabled = true;
    settings.colors = colors;
    settings.utf8 = utf8;
    // Gives the state its settings and the terminal's size; the first frame built after it clears
    // the screen.
    mirror_state_reset(*state, settings, terminal_rows, terminal_columns);
  }
  ~Mirror() {
    delete state;
    delete frame;
  }
  std::string build(const DisplayView& view) {
    // Compares the display with what the state says was sent before and writes the difference to
    // the frame. Each call moves the state on, so the bytes it returns must reach the model
    // terminal, or the two no longer agree.
    size_t length = mirror_build_frame(*state, view, *frame);
    EXPECT_EQ(length, frame->length);
    return std::string(frame->bytes, frame->length);
  }
};

// Checks every cell of the model terminal that the display covers against
// the display, and the cursor; returns "" or the first difference.
std::string compare(ModelTerminal& terminal, const TestDisplay& display, MirrorColors colors) {
  // A fault comes first, since the grid cannot be relied on after one.
  if (!terminal.fault.empty()) return terminal.fault;
  // Only the part that display and terminal share is compared, from the top left corner.
  int rows = std::min(display.rows, terminal.rows), columns = std::min(display.columns, terminal.columns);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      uint8_t character = display.cells[(r * display.columns + c) * 2];
      uint8_t attribute = display.cells[(r * display.columns + c) * 2 + 1];
      bool blank = invisible(attribute, colors, display.view.monochrome);
      std::string glyph = blank ? " " : utf8_of(character);
      Look look = expected_look(attribute, colors, display.view.monochrome);
      const ModelCell& shown = terminal.at(r, c);
      // The glyph is compared as UTF-8 text, so the comparison suits frames built with utf8 on.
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
  // A cursor outside the visible part is expected at its edge: row 24 on a terminal of 10 rows
  // becomes row 9.
  int want_row = std::clamp(display.view.cursor_row, 0, rows - 1);
  int want_col = std::clamp(display.view.cursor_col, 0, columns - 1);
  // Being on the right cell is not enough. If the cursor got there by writing the last column, the
  // next text would wrap, so a move must have ended the frame's output.
  if (terminal.row != want_row || terminal.col != want_col || terminal.pending_wrap)
    return "cursor at " + std::to_string(terminal.row) + "," + std::to_string(terminal.col) + ", expected " +
           std::to_string(want_row) + "," + std::to_string(want_col);
  // Bit 2000h of the shape means hidden, so the terminal's cursor must be visible exactly when the
  // bit is clear.
  if (terminal.cursor_visible != !(display.view.cursor_shape & 0x2000)) return "cursor visibility";
  // The dialogue writes after the frame: it must find the look of a blank in 07h.
  if (!(terminal.look == expected_look(0x07, colors, display.view.monochrome))) {
    return "frame ends in " + describe(terminal.look);
  }
  return "";
}

// ---------------------------------------------------------------------------
// Frames, byte for byte
// ---------------------------------------------------------------------------

TEST(MirrorFrames, FirstFrameClearsOnceAndPaintsOnlyWhatIsNotBlank) {
  // The colors go out before the clear because erasing uses the background in force. After that
  // the blank cells are already right and cost no bytes.
  TestDisplay display(25, 80);
  Mirror mirror(MIRROR_COLORS_16, 25, 80);
  // The blank screen of a fresh PC: the clear alone, then the cursor.
  EXPECT_EQ(mirror.build(display.view), "\x1b[0;37;40m\x1b[H\x1b[2J\x1b[25H");

  // A second mirror with its own state, so this is again a first frame. The clear leaves the
  // cursor at the top left corner, and "ESC[29C" carries it to column 29, where the text starts.
  Mirror titled(MIRROR_COLORS_16, 25, 80);
  display.print(0, 29, "KX", 0x07);
  display.set(0, 31, 0x00, 0x07);  // shown as a blank: nothing to paint
  display.set(0, 32, 0xFF, 0x07);
  display.view.cursor_row = 14;
  EXPECT_EQ(titled.build(display.view), "\x1b[0;37;40m\x1b[H\x1b[2J\x1b[29CKX\x1b[15H");
}

TEST(MirrorFrames, NothingChangedSendsNothing) {
  TestDisplay display(25, 80);
  display.print(0, 29, "KX Menu Configuration", 0x07);
  Mirror mirror(MIRROR_COLORS_16, 25, 80);
  // Takes the first frame out of the way and makes sure that there was something to send, without
  // which the empty frames below would prove nothing.
  ASSERT_FALSE(mirror.build(display.view).empty());
  // The dialogue moves the terminal's cursor between frames; a frame with
  // no change must not drag it back.
  EXPECT_EQ(mirror.build(display.view), "");
  EXPECT_EQ(mirror.build(display.view), "");
  // The bytes behind a blank may change without a visible change.
  display.set(5, 5, 0x00, 0x07);
  // Codes 00h and 20h look the same, so the mirror has to compare what cells show and not the
  // bytes in video memory.
  EXPECT_EQ(mirror.build(display.view), "");
}

TEST(MirrorFrames, LaterFramesSendOnlyTheChangedCellsFromAnUnknownCursor) {
  TestDisplay display(25, 80);
  display.view.cursor_row = 14;
  Mirror mirror(MIRROR_COLORS_16, 25, 80);
  // Uses up the first frame, so that the next one carries changes only.
  mirror.build(display.view);
  // Row 3, column 10 becomes "4;11" in the one-based sequence, and 1Fh, bright white on blue,
  // becomes "97;44".
  display.set(3, 10, 'A', 0x1F);
  display.set(3, 11, 'B', 0x1F);
  // Absolute move (the dialogue has moved the cursor), one attribute change
  // for the pair, the cursor back, the colors of a blank back.
  EXPECT_EQ(mirror.build(display.view), "\x1b[4;11H\x1b[97;44mAB\x1b[15H\x1b[37;40m");
  // The cursor alone.
  display.view.cursor_row = 15;
  // Row 15, column 4 is sent as "16;5". No cell changed, so the frame has neither colors nor text.
  display.view.cursor_col = 4;
  EXPECT_EQ(mirror.build(display.view), "\x1b[16;5H");
  display.view.cursor_shape = 0x2000;
  // A change of shape alone sends the visibility and no position. Going back to a visible shape
  // does the same the other way round.
  EXPECT_EQ(mirror.build(display.view), "\x1b[?25l");
  display.view.cursor_shape = 0x0607;
  EXPECT_EQ(mirror.build(display.view), "\x1b[?25h");
}

TEST(MirrorFrames, ColorsOfTheAttributes) {
  struct Case {
    MirrorColors colors;
    bool monochrome;
    uint8_t attribute;
    // Holds only the parameters that differ: 0Eh keeps the black background of 07h, so "93" goes
    // out without a "40".
    const char* sgr;  // the change from the look of a blank in 07h
  } cases[] = {
      {MIRROR_COLORS_16, false, 0x14, "\x1b[31;44m"},  // red on blue: PC and ANSI swap 1 and 4
      {MIRROR_COLORS_16, false, 0x41, "\x1b[34;41m"},  // blue on red
      {MIRROR_COLORS_16, false, 0x0E, "\x1b[93m"},     // yellow: bit 3 brightens
      {MIRROR_COLORS_16, false, 0x06, "\x1b[33m"},     // brown
      {MIRROR_COLORS_16, false, 0xF8, "\x1b[5;90;47m"},  // blink; background from bits 4-6 only
      {MIRROR_COLORS_24BIT, false, 0x06, "\x1b[38;2;170;85;0m"},  // brown, not dark yellow
      {MIRROR_COLORS_24BIT, false, 0x9F, "\x1b[5;38;2;255;255;255;48;2;0;0;170m"},
      {MIRROR_COLORS_MONO, false, 0x70, "\x1b[7m"},
      {MIRROR_COLORS_MONO, false, 0x01, "\x1b[4m"},
      {MIRROR_COLORS_MONO, false, 0x89, "\x1b[1;4;5m"},
      {MIRROR_COLORS_MONO, false, 0xF8, "\x1b[1;5;7m"},
      {MIRROR_COLORS_16, true, 0x1F, "\x1b[1m"},  // mode 7 shows no color, whatever the terminal
      {MIRROR_COLORS_24BIT, true, 0x71, "\x1b[4m"},
  };
  for (const Case& c : cases) {
    char label[48];
    std::snprintf(label, sizeof label, "colors %d mono %d attr %02X", c.colors, c.monochrome, c.attribute);
    TestDisplay display(25, 80, c.monochrome);
    display.set(0, 0, 'x', c.attribute);
    // Puts the cursor right behind the one painted cell.
    display.view.cursor_row = 0;
    display.view.cursor_col = 1;
    Mirror mirror(c.colors, 25, 80);
    std::string bytes = mirror.build(display.view);
    // The cell is the first on the screen, so no move comes between the clear and its colors, and
    // the three parts can be searched for as one string.
    EXPECT_NE(bytes.find(std::string("\x1b[2J") + c.sgr + "x"), std::string::npos) << label;
    ModelTerminal terminal(25, 80);
    // Replays the same bytes, which also checks the cursor and that the frame ends in the look of
    // a blank.
    terminal.feed(bytes);
    EXPECT_EQ(compare(terminal, display, c.colors), "") << label;
  }
}

TEST(MirrorFrames, MonochromeRulesOfTheMda) {
  struct Case {
    uint8_t attribute;
    bool shows;
    // The style bits alone, without color. Where shows is false they must be 0 even if the
    // attribute asks for bold or blink.
    uint32_t flags;
  } cases[] = {
      {0x00, false, 0}, {0x08, false, 0}, {0x80, false, 0}, {0x88, false, 0},
      {0x07, true, 0},  {0x0F, true, MIRROR_STYLE_BOLD},
      {0x87, true, MIRROR_STYLE_BLINK},
      {0x01, true, MIRROR_STYLE_UNDERLINE}, {0x09, true, MIRROR_STYLE_UNDERLINE | MIRROR_STYLE_BOLD},
      {0x11, true, MIRROR_STYLE_UNDERLINE}, {0x71, true, MIRROR_STYLE_UNDERLINE},
      {0x70, true, MIRROR_STYLE_REVERSE},   {0x78, true, MIRROR_STYLE_REVERSE | MIRROR_STYLE_BOLD},
      {0xF0, true, MIRROR_STYLE_REVERSE | MIRROR_STYLE_BLINK},
      {0x77, true, 0}, {0x17, true, 0}, {0x07 | 0x40, true, 0},
  };
  for (const Case& c : cases) {
    // Calls the conversion of a single cell directly, with monochrome on, so that the packed value
    // can be taken apart.
    MirrorCell cell = mirror_cell('A', c.attribute, true);
    EXPECT_EQ(cell & 0xFF, c.shows ? 'A' : ' ') << std::hex << int(c.attribute);
    // A cell is packed as the character in bits 0 to 7, nine bits of color from bit 8 and four
    // style bits from bit 17.
    EXPECT_EQ((cell >> 17) & 0x0F, c.flags) << std::hex << int(c.attribute);
    EXPECT_EQ((cell >> 8) & 0x1FF, 0u) << "no color on the MDA";
  }
}

TEST(MirrorFrames, GlyphsInUtf8OrAscii) {
  TestDisplay display(25, 80);
  // Corner, double line, corner, a control code's picture and a small block: one of each kind that
  // has no ASCII form of its own.
  display.print(1, 0, "\xC9\xCD\xBB\x01\xFE", 0x07);
  Mirror utf8(MIRROR_COLORS_16, 25, 80, true);
  std::string bytes = utf8.build(display.view);
  EXPECT_NE(bytes.find("\u2554\u2550\u2557\u263A\u25A0"), std::string::npos);
  Mirror ascii(MIRROR_COLORS_16, 25, 80, false);
  bytes = ascii.build(display.view);
  EXPECT_NE(bytes.find("+=+o#"), std::string::npos);
  // Covers the whole frame and not just the five glyphs, since one byte above 7Fh would be garbage
  // on a terminal without UTF-8.
  for (unsigned char b : bytes) EXPECT_LT(b, 0x80);
}

// ---------------------------------------------------------------------------
// Frames replayed on the model terminal
// ---------------------------------------------------------------------------

TEST(MirrorFrames, SmallerTerminalGetsThePartThatFitsNeverWrapped) {
  struct Size {
    // Fewer rows, fewer columns, both, a larger terminal, and a single cell, where the first glyph
    // is already in the last column.
    int rows, columns;
  } sizes[] = {{25, 80}, {24, 80}, {25, 40}, {10, 30}, {30, 100}, {1, 1}};
  for (const Size& size : sizes) {
    TestDisplay display(25, 80);
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) display.set(r, c, static_cast<uint8_t>('A' + (r + c) % 26), static_cast<uint8_t>(r * 5 + c));
    // The display's last cell, which is outside the smaller terminals, so the mirror has to bring
    // the cursor back to their edge.
    display.view.cursor_row = 24;
    display.view.cursor_col = 79;
    Mirror mirror(MIRROR_COLORS_16, size.rows, size.columns);
    ModelTerminal terminal(size.rows, size.columns);
    // The letters leave no blank to skip, so the last column of each row gets a glyph. Any text
    // that counts on wrapping is then recorded as a fault.
    terminal.feed(mirror.build(display.view));
    EXPECT_EQ(compare(terminal, display, MIRROR_COLORS_16), "") << size.rows << "x" << size.columns;
    // Outside the display the larger terminal is cleared.
    if (size.columns > 80) {
      EXPECT_EQ(terminal.at(0, 85).glyph, " ");
    }
  }
}

TEST(MirrorFrames, UnknownTerminalSizeTakesTheWholeDisplay) {
  TestDisplay display(50, 80);
  // The far corner, which would be lost if the mirror took an unknown size for 25 rows.
  display.set(49, 79, 'Z', 0x4E);
  display.view.cursor_row = 14;
  // Zero rows and columns mean that the size is not known. The model terminal is made as large as
  // the display, so that nothing has to be cut off.
  Mirror mirror(MIRROR_COLORS_16, 0, 0);
  ModelTerminal terminal(50, 80);
  terminal.feed(mirror.build(display.view));
  EXPECT_EQ(compare(terminal, display, MIRROR_COLORS_16), "");
}

TEST(MirrorFrames, RandomChangesKeepTheTerminalEqualToTheDisplay) {
  struct Setup {
    MirrorColors colors;
    bool monochrome;
    bool utf8;
    int display_rows, display_columns;
  } setups[] = {
      {MIRROR_COLORS_16, false, true, 25, 80},    {MIRROR_COLORS_24BIT, false, true, 25, 80},
      {MIRROR_COLORS_MONO, false, true, 25, 80},  {MIRROR_COLORS_16, true, true, 25, 80},
      {MIRROR_COLORS_16, false, true, 50, 80},    {MIRROR_COLORS_24BIT, false, true, 25, 40},
  };
  // A fixed seed makes each run draw the same changes, so a failing round can be repeated.
  std::mt19937 random(1988);
  for (const Setup& setup : setups) {
    TestDisplay display(setup.display_rows, setup.display_columns, setup.monochrome);
    Mirror mirror(setup.colors, setup.display_rows, setup.display_columns, setup.utf8);
    ModelTerminal terminal(setup.display_rows, setup.display_columns);
    // State, display and terminal live on through the rounds, so an error in what the mirror
    // remembers shows up in a later round even if its own frame looked right.
    for (int round = 0; round < 60; ++round) {
      // Runs of text in one attribute, single cells, blanks: what windows and
      // the chart write.
      int changes = static_cast<int>(random() % 12);
      for (int k = 0; k < changes; ++k) {
        int r = static_cast<int>(random() % display.rows), c = static_cast<int>(random() % display.columns);
        int length = 1 + static_cast<int>(random() % 20);
        // About a quarter of the runs are in plain 07h and the rest take any attribute, blinking
        // and invisible ones included.
        uint8_t attribute = static_cast<uint8_t>(random() % 4 == 0 ? 0x07 : random());
        // Stops at the row's end: a run that starts at column 75 of 80 writes five cells at most.
        for (int i = 0; i < length && c + i < display.columns; ++i) {
          uint8_t character = static_cast<uint8_t>(random() % 3 == 0 ? ' ' : random());
          display.set(r, c + i, character, attribute);
        }
      }
      display.view.cursor_row = static_cast<int>(random() % display.rows);
      display.view.cursor_col = static_cast<int>(random() % display.columns);
      // Hides the cursor in about one round of five, so that it is often switched both ways.
      display.view.cursor_shape = random() % 5 == 0 ? 0x2000 : 0x0607;
      terminal.feed(mirror.build(display.view));
      std::string difference = compare(terminal, display, setup.colors);
      // Stops at the first difference, because the rounds after it would start from a terminal
      // that is already wrong.
      ASSERT_EQ(difference, "") << "colors " << setup.colors << " mono " << setup.monochrome << " "
                                << setup.display_rows << "x" << setup.display_columns << " round " << round;
      // The dialogue writes a line between frames: the cursor is then
      // elsewhere, and the next frame must not count on where.
      terminal.move(static_cast<int>(random() % display.rows), 0);
    }
  }
}

TEST(MirrorFrames, ShortMovesBetweenNearbyCells) {
  TestDisplay display(25, 80);
  Mirror mirror(MIRROR_COLORS_16, 25, 80);
  // Sends the clear, so that the frame below holds nothing but the moves and the new text.
  mirror.build(display.view);
  // A gap of one blank on the row: written over in place of a move.
  display.print(2, 0, "A B", 0x07);
  // The start of the next row: carriage return and line feed.
  display.print(3, 0, "C", 0x07);
  // Further along the row.
  display.print(3, 40, "D", 0x07);
  display.view.cursor_row = 24;
  // "ESC[3H" goes to row 2, column 0. After "A B" the two control bytes reach column 0 of row 3.
  // "C" leaves the cursor in column 1, and 39 further is column 40 for "D". The last move returns
  // it to row 24.
  EXPECT_EQ(mirror.build(display.view), "\x1b[3HA B\r\nC\x1b[39CD\x1b[25H");
}

}  // namespace
