// The mirror's frames, checked byte for byte where the contract is exact and
// by replaying them on the model terminal, which refuses anything a real one
// would get wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "mirror/frame.h"
#include "tests/mirror/model_terminal.h"

namespace {

using namespace mirror_test;

// ---------------------------------------------------------------------------
// Frames, byte for byte
// ---------------------------------------------------------------------------

const std::string PUSH_25 = "\x1b[25H" + std::string(25, '\n');

TEST(MirrorFrames, FirstFramePushesTheTerminalsTextIntoItsScrollbackAndPaintsOnlyWhatIsNotBlank) {
  TestDisplay display(25, 80);
  Mirror mirror(MIRROR_COLORS_16, 25, 80);
  // The blank screen of a fresh PC shows nothing: no frame at all, however
  // often it is asked for, until something other than blanks shows.
  EXPECT_EQ(mirror.build(display.view), "");
  display.set(0, 31, 0x00, 0x07);  // shown as a blank: nothing to paint
  display.set(0, 32, 0xFF, 0x07);
  display.view.cursor_row = 14;
  EXPECT_EQ(mirror.build(display.view), "");

  // Line ends at the bottom row, one a row, in the colors of a blank; then
  // only the cells that are not blank, and the cursor.
  display.print(0, 29, "KX", 0x07);
  std::string bytes = mirror.build(display.view);
  EXPECT_EQ(bytes, "\x1b[0;37;40m" + PUSH_25 + "\x1b[1;30HKX\x1b[15H");

  // On a terminal that showed the user's text, all of it is in the
  // scrollback, in its order, and the screen is the display's.
  ModelTerminal terminal(25, 80);
  terminal.fill_with_earlier_text();
  terminal.feed(bytes);
  EXPECT_EQ(compare(terminal, display, MIRROR_COLORS_16), "");
  ASSERT_EQ(terminal.scrollback.size(), 25u);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(terminal.scrollback[r].rfind("row " + std::to_string(r) + " ", 0), 0u);

  // Later frames never push again.
  display.print(20, 0, "more", 0x1F);
  terminal.feed(mirror.build(display.view));
  EXPECT_EQ(compare(terminal, display, MIRROR_COLORS_16), "");
  EXPECT_EQ(terminal.scrollback.size(), 25u);
}

TEST(MirrorFrames, RepaintClearsAndPaintsEveryCellThatFitsTheNewSize) {
  TestDisplay display(25, 80);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) display.set(r, c, static_cast<uint8_t>('a' + (r + c) % 26), static_cast<uint8_t>(0x10 + r));
  display.view.cursor_row = 14;
  display.view.cursor_col = 70;
  Mirror mirror(MIRROR_COLORS_16, 25, 80);
  ASSERT_FALSE(mirror.build(display.view).empty());
  EXPECT_EQ(mirror.build(display.view), "") << "nothing changed";

  // The terminal lost the picture (a stop and continue) or changed its size:
  // a repaint starts from a cleared terminal, whatever it shows, never
  // pushes again and never writes past the terminal's last column.
  struct Size {
    int rows, columns;
  } sizes[] = {{25, 80}, {20, 60}, {25, 80}, {30, 100}, {1, 1}};
  for (const Size& size : sizes) {
    mirror_state_repaint(*mirror.state, size.rows, size.columns);
    std::string bytes = mirror.build(display.view);
    EXPECT_NE(bytes.find("\x1b[H\x1b[2J"), std::string::npos) << size.rows << "x" << size.columns;
    ModelTerminal terminal(size.rows, size.columns);
    terminal.pushes_left = 0;
    terminal.fill_with_earlier_text();
    terminal.feed(bytes);
    EXPECT_EQ(compare(terminal, display, MIRROR_COLORS_16), "") << size.rows << "x" << size.columns;
    EXPECT_EQ(mirror.build(display.view), "") << "the repaint is sent once";
  }

  // Before the first frame a new size is only taken.
  Mirror fresh(MIRROR_COLORS_16, 25, 80);
  mirror_state_repaint(*fresh.state, 20, 60);
  std::string bytes = fresh.build(display.view);
  EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(bytes.rfind("\x1b[0;37;40m\x1b[20H" + std::string(20, '\n'), 0), 0u);
  ModelTerminal terminal(20, 60);
  terminal.feed(bytes);
  EXPECT_EQ(compare(terminal, display, MIRROR_COLORS_16), "");
  EXPECT_EQ(terminal.scrollback.size(), 20u);
}

TEST(MirrorFrames, NothingChangedSendsNothing) {
  TestDisplay display(25, 80);
  display.print(0, 29, "KX Menu Configuration", 0x07);
  Mirror mirror(MIRROR_COLORS_16, 25, 80);
  ASSERT_FALSE(mirror.build(display.view).empty());
  // The dialogue moves the terminal's cursor between frames; a frame with
  // no change must not drag it back.
  EXPECT_EQ(mirror.build(display.view), "");
  EXPECT_EQ(mirror.build(display.view), "");
  // The bytes behind a blank may change without a visible change.
  display.set(5, 5, 0x00, 0x07);
  EXPECT_EQ(mirror.build(display.view), "");
}

TEST(MirrorFrames, LaterFramesSendOnlyTheChangedCellsFromAnUnknownCursor) {
  TestDisplay display(25, 80);
  display.view.cursor_row = 14;
  display.print(0, 29, "KX", 0x07);
  Mirror mirror(MIRROR_COLORS_16, 25, 80);
  ASSERT_FALSE(mirror.build(display.view).empty());
  display.set(3, 10, 'A', 0x1F);
  display.set(3, 11, 'B', 0x1F);
  // Absolute move (the dialogue has moved the cursor), one attribute change
  // for the pair, the cursor back, the colors of a blank back.
  EXPECT_EQ(mirror.build(display.view), "\x1b[4;11H\x1b[97;44mAB\x1b[15H\x1b[37;40m");
  // The cursor alone.
  display.view.cursor_row = 15;
  display.view.cursor_col = 4;
  EXPECT_EQ(mirror.build(display.view), "\x1b[16;5H");
  display.view.cursor_shape = 0x2000;
  EXPECT_EQ(mirror.build(display.view), "\x1b[?25l");
  display.view.cursor_shape = 0x0607;
  EXPECT_EQ(mirror.build(display.view), "\x1b[?25h");
}

TEST(MirrorFrames, ColorsOfTheAttributes) {
  struct Case {
    MirrorColors colors;
    bool monochrome;
    uint8_t attribute;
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
    display.view.cursor_row = 0;
    display.view.cursor_col = 1;
    Mirror mirror(c.colors, 25, 80);
    std::string bytes = mirror.build(display.view);
    EXPECT_NE(bytes.find(std::string("\n\x1b[H") + c.sgr + "x"), std::string::npos) << label;
    ModelTerminal terminal(25, 80);
    terminal.feed(bytes);
    EXPECT_EQ(compare(terminal, display, c.colors), "") << label;
  }
}

TEST(MirrorFrames, MonochromeRulesOfTheMda) {
  struct Case {
    uint8_t attribute;
    bool shows;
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
    MirrorCell cell = mirror_cell('A', c.attribute, true);
    EXPECT_EQ(cell & 0xFF, c.shows ? 'A' : ' ') << std::hex << int(c.attribute);
    EXPECT_EQ((cell >> 17) & 0x0F, c.flags) << std::hex << int(c.attribute);
    EXPECT_EQ((cell >> 8) & 0x1FF, 0u) << "no color on the MDA";
  }
}

TEST(MirrorFrames, GlyphsInUtf8OrAscii) {
  TestDisplay display(25, 80);
  display.print(1, 0, "\xC9\xCD\xBB\x01\xFE", 0x07);
  Mirror utf8(MIRROR_COLORS_16, 25, 80, true);
  std::string bytes = utf8.build(display.view);
  EXPECT_NE(bytes.find("\u2554\u2550\u2557\u263A\u25A0"), std::string::npos);
  Mirror ascii(MIRROR_COLORS_16, 25, 80, false);
  bytes = ascii.build(display.view);
  EXPECT_NE(bytes.find("+=+o#"), std::string::npos);
  for (unsigned char b : bytes) EXPECT_LT(b, 0x80);
}

// ---------------------------------------------------------------------------
// Frames replayed on the model terminal
// ---------------------------------------------------------------------------

TEST(MirrorFrames, SmallerTerminalGetsThePartThatFitsNeverWrapped) {
  struct Size {
    int rows, columns;
  } sizes[] = {{25, 80}, {24, 80}, {25, 40}, {10, 30}, {30, 100}, {1, 1}};
  for (const Size& size : sizes) {
    TestDisplay display(25, 80);
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) display.set(r, c, static_cast<uint8_t>('A' + (r + c) % 26), static_cast<uint8_t>(r * 5 + c));
    display.view.cursor_row = 24;
    display.view.cursor_col = 79;
    Mirror mirror(MIRROR_COLORS_16, size.rows, size.columns);
    ModelTerminal terminal(size.rows, size.columns);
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
  display.set(49, 79, 'Z', 0x4E);
  display.view.cursor_row = 14;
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
  std::mt19937 random(1988);
  for (const Setup& setup : setups) {
    TestDisplay display(setup.display_rows, setup.display_columns, setup.monochrome);
    Mirror mirror(setup.colors, setup.display_rows, setup.display_columns, setup.utf8);
    ModelTerminal terminal(setup.display_rows, setup.display_columns);
    for (int round = 0; round < 60; ++round) {
      // Runs of text in one attribute, single cells, blanks: what windows and
      // the chart write.
      int changes = static_cast<int>(random() % 12);
      for (int k = 0; k < changes; ++k) {
        int r = static_cast<int>(random() % display.rows), c = static_cast<int>(random() % display.columns);
        int length = 1 + static_cast<int>(random() % 20);
        uint8_t attribute = static_cast<uint8_t>(random() % 4 == 0 ? 0x07 : random());
        for (int i = 0; i < length && c + i < display.columns; ++i) {
          uint8_t character = static_cast<uint8_t>(random() % 3 == 0 ? ' ' : random());
          display.set(r, c + i, character, attribute);
        }
      }
      display.view.cursor_row = static_cast<int>(random() % display.rows);
      display.view.cursor_col = static_cast<int>(random() % display.columns);
      display.view.cursor_shape = random() % 5 == 0 ? 0x2000 : 0x0607;
      terminal.feed(mirror.build(display.view));
      std::string difference = compare(terminal, display, setup.colors);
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
  display.print(0, 29, "KX", 0x07);
  Mirror mirror(MIRROR_COLORS_16, 25, 80);
  ASSERT_FALSE(mirror.build(display.view).empty());
  // A gap of one blank on the row: written over in place of a move.
  display.print(2, 0, "A B", 0x07);
  // The start of the next row: carriage return and line feed.
  display.print(3, 0, "C", 0x07);
  // Further along the row.
  display.print(3, 40, "D", 0x07);
  display.view.cursor_row = 24;
  EXPECT_EQ(mirror.build(display.view), "\x1b[3HA B\r\nC\x1b[39CD\x1b[25H");
}

}  // namespace
