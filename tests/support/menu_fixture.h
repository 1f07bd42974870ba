// The menu file's bytes, built from its layout for tests, benchmarks, fuzz
// seeds and the bundled examples: the header, the 1378-byte record of a
// menu, the lines that follow it, and whole files. Independent of the
// program's own records, so that a test compares the program's bytes with
// bytes made from the format, not from the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

// The record's layout: its size, the four attribute bytes, the title's slot
// and the 25 item slots (text slot, then the description slot 5 bytes on).
constexpr size_t RECORD_SIZE = 1378;
constexpr size_t BACKGROUND = 16, SELECTION = 17, HOTKEY = 18, DESCRIPTION = 22;
constexpr size_t TITLE_SLOT = 24;
constexpr size_t ITEMS_AT = 28, ITEM_SIZE = 54, DESCRIPTION_SLOT = 5, MAX_ITEMS = 25;

inline const std::string BANNER("Professional Orlavex  V1.0\r\nVelmora Dynamics\r\n\x1a", 47);

// The header: banner, resident program path line, second header line, word.
std::string header(const std::string& path = "C:\\KX\\KX.EXE", const std::string& second = "Hot key: Alt-M",
                   const std::string& word = std::string("\x10\x00", 2));

// What fills the bytes of a record that the configuration program never
// reads (everything but the attributes and the string slots).
enum class Filler {
  PATTERN,  // byte k is (37 k + 11 seed + 1) mod 256: every value, NUL, 0Ah and 1Ah among them
  ZEROS,
};

// How the string slots are filled.
enum class Slots {
  // Values of any kind that a reader must keep: the title 1234h, item j's
  // text 80h:(j + 1), its description (40h + j):00h (a zero low byte). Only
  // the text slot after the last item is zero; later slots keep the filler.
  MIXED,
  // The strings numbered in file order from 1 (title 1, then each item's
  // text and description), every unused slot zero: as a tool writes them.
  NUMBERED,
};

struct Menu {
  std::string title = "Main menu";
  std::vector<std::pair<std::string, std::string>> items;  // text, description
  uint8_t colors[4] = {0x1f, 0x70, 0x1e, 0x30};            // background, selection, hot key, description
  uint8_t seed = 1;                                        // varies the pattern from menu to menu
  Filler filler = Filler::PATTERN;
  Slots slots = Slots::MIXED;
};

// The menu's 1378 stored bytes.
std::string record(const Menu& menu);

// The lines that follow a record: title, item pairs, end line.
std::string lines(const Menu& menu);

// record followed by lines.
std::string block(const Menu& menu);

// A whole file: header_bytes, then each menu's block; record_offsets says
// where each record starts, for tests that change or read its bytes.
struct MenuFile {
  std::string bytes;
  std::vector<size_t> record_offsets;
};
MenuFile menu_file(const std::string& header_bytes, const std::vector<Menu>& menus);

// A small, varied menu file; with color 0 to 255, every attribute byte of
// every menu holds that value.
std::string sample_file(int color = -1);

// A file of count menus for the large-file runs: each a title and one item
// with a description, zeros but for background 17h and the slots, the
// menu's index in the record's first three bytes (so that a reordered or
// lost menu shows), and the menu's index in its lines.
std::string many_menus(long count);

}  // namespace fixture
