// The assembly of long names from their slots: whole names in their pieces,
// and every slot that breaks the rules leaving the short name alone, with
// no unit stored outside the name's buffer (the sanitizer build watches).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fat/fat_directory.h"
#include "fat/fat_long_name.h"

namespace {

const uint8_t SHORT_NAME[12] = "KX      MNU";
const uint8_t OTHER_NAME[12] = "OTHER   TXT";

// One slot: its sequence byte, 13 units of text from `from` (a 0 after the
// text's end, then FFFFh), and the checksum of `of`.
struct Slot {
  uint8_t sequence;
  size_t from;
  const uint8_t* of = SHORT_NAME;
};

std::vector<unsigned char> slot_bytes(const Slot& slot, const std::u16string& text) {
  static constexpr int PLACES[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  std::vector<unsigned char> bytes(32, 0);
  bytes[0] = slot.sequence;
  bytes[11] = FAT_ATTR_LONG_NAME;
  bytes[13] = fat_short_name_checksum(slot.of);
  for (int k = 0; k < 13; ++k) {
    size_t at = slot.from + k;
    char16_t unit = at < text.size() ? text[at] : at == text.size() ? u'\0' : u'\xFFFF';
    bytes[PLACES[k]] = static_cast<unsigned char>(unit & 0xFF);
    bytes[PLACES[k] + 1] = static_cast<unsigned char>(unit >> 8);
  }
  return bytes;
}

std::string gathered(const std::vector<Slot>& slots, const std::u16string& text) {
  FatLongName name;
  for (const Slot& slot : slots) fat_long_name_take(&name, slot_bytes(slot, text).data());
  char out[FAT_LONG_NAME_SIZE];
  std::memset(out, 'x', sizeof out);
  fat_long_name_finish(&name, SHORT_NAME, out);
  return out;
}

// Slots of a whole name of `pieces` pieces, last piece first.
std::vector<Slot> whole(int pieces) {
  std::vector<Slot> slots;
  for (int n = pieces; n >= 1; --n)
    slots.push_back(Slot{static_cast<uint8_t>(n == pieces ? 0x40 | n : n), static_cast<size_t>(13 * (n - 1))});
  return slots;
}

std::u16string units(size_t count) {
  std::u16string text;
  for (size_t i = 0; i < count; ++i) text += static_cast<char16_t>(u'a' + i % 26);
  return text;
}

std::string ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }

TEST(FatLongName, SlotsThatBreakTheRulesLeaveNoLongName) {
  const std::u16string two_pieces = u"A Long Name For Kx.mnu";  // 22 units: pieces 1 and 2
  std::vector<Slot> crossed = whole(2);
  crossed[1].of = OTHER_NAME;
  struct Case {
    const char* what;
    std::vector<Slot> slots;
    std::u16string text;
    std::string expected;
  } cases[] = {
      {"one piece", {{0x41, 0}}, u"kx.mnu", "kx.mnu"},
      {"two pieces", whole(2), two_pieces, ascii(two_pieces)},
      {"20 pieces, 255 units", whole(20), units(255), ascii(units(255))},
      {"20 pieces, 256 units", whole(20), units(256), ""},
      {"20 pieces, 260 units and no end", whole(20), units(260), ""},
      {"a piece numbered 0 after piece 1", {{0x41, 0}, {0x20, 0}}, u"kx.mnu", ""},
      {"a piece numbered 0 flagged first", {{0x40, 0}}, u"kx.mnu", ""},
      {"a piece numbered 0 (00h) after piece 1", {{0x41, 0}, {0x00, 0}}, u"kx.mnu", ""},
      {"sequence 21", {{0x55, 0}}, u"kx.mnu", ""},
      {"sequence 31", {{0x5F, 0}}, u"kx.mnu", ""},
      {"80h set", {{0xC1, 0}}, u"kx.mnu", ""},
      {"the first piece missing", {{0x01, 0}}, u"kx.mnu", ""},
      {"the first of two pieces missing", {{0x01, 0}}, two_pieces, ""},
      {"pieces out of order", {{0x42, 13}, {0x02, 13}, {0x01, 0}}, two_pieces, ""},
      {"a piece too many", {{0x42, 13}, {0x01, 0}, {0x01, 0}}, two_pieces, ""},
      {"a piece short", {{0x43, 26}, {0x02, 13}}, two_pieces, ""},
      {"mixed checksums", crossed, two_pieces, ""},
      {"a new name restarts the gathering", {{0x55, 0}, {0x42, 13}, {0x01, 0}}, two_pieces, ascii(two_pieces)},
  };
  for (const Case& c : cases) EXPECT_EQ(gathered(c.slots, c.text), c.expected) << c.what;
}

TEST(FatLongName, ANameOfAnotherShortNameIsNotTaken) {
  FatLongName name;
  fat_long_name_take(&name, slot_bytes(Slot{0x41, 0, OTHER_NAME}, u"other.txt").data());
  char out[FAT_LONG_NAME_SIZE];
  fat_long_name_finish(&name, SHORT_NAME, out);
  EXPECT_STREQ(out, "");
  // The name is forgotten once finished.
  fat_long_name_finish(&name, OTHER_NAME, out);
  EXPECT_STREQ(out, "");
}

TEST(FatLongName, UnitsBeyondAsciiBecomeUtf8) {
  EXPECT_EQ(gathered({{0x41, 0}}, u"caf\u00e9 \u20ac \U0001F600"), "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
  // 255 units of three bytes each fit the buffer.
  std::u16string wide(255, u'\u20ac');
  std::string expected;
  for (int i = 0; i < 255; ++i) expected += "\xE2\x82\xAC";
  EXPECT_EQ(gathered(whole(20), wide), expected);
}

}  // namespace
