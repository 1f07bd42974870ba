// The menu file's bytes built from its layout: header, record, lines, files.
#include "tests/support/menu_fixture.h"

namespace fixture {

namespace {

// Stores value low byte first: 1234h becomes 34h, then 12h.
void put_slot(std::string& bytes, size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

std::string header(const std::string& path, const std::string& second, const std::string& word) {
  return BANNER + path + "\n" + second + "\n" + word;
}

// Fills the whole record first and then writes colors and slots over the filler, so the order
// matters.
std::string record(const Menu& menu) {
  std::string bytes(RECORD_SIZE, '\0');
  // With seed 1, byte 0 is 12 and byte 1 is 49. The factor 37 is odd, so 256 bytes in a row hold
  // each value once.
  if (menu.filler == Filler::PATTERN)
    for (size_t k = 0; k < RECORD_SIZE; ++k) bytes[k] = static_cast<char>((k * 37 + menu.seed * 11u + 1) & 0xFF);
  bytes[BACKGROUND] = static_cast<char>(menu.colors[0]);
  bytes[SELECTION] = static_cast<char>(menu.colors[1]);
  bytes[HOTKEY] = static_cast<char>(menu.colors[2]);
  bytes[DESCRIPTION] = static_cast<char>(menu.colors[3]);
  size_t n = menu.items.size();
  if (menu.slots == Slots::MIXED) {
    put_slot(bytes, TITLE_SLOT, 0x1234);
    for (size_t j = 0; j < n && j < MAX_ITEMS; ++j) {
      // Item 0 starts at 28: its text slot gets 8001h, its description slot at 33 gets 4000h.
      size_t item = ITEMS_AT + ITEM_SIZE * j;
      put_slot(bytes, item, 0x8000u + static_cast<unsigned>(j + 1));
      put_slot(bytes, item + DESCRIPTION_SLOT, (0x40u + static_cast<unsigned>(j)) << 8);
    }
    // A full menu has no slot left for the zero: 28 + 54 x 25 is 1378, just past the record.
    if (n < MAX_ITEMS) put_slot(bytes, ITEMS_AT + ITEM_SIZE * n, 0);
  } else {
    // Two items give title 1, texts 2 and 4, descriptions 3 and 5. The loop runs over all 25 slots
    // so that pattern filler cannot remain in an unused one.
    unsigned string_number = 1;
    put_slot(bytes, TITLE_SLOT, string_number++);
    for (size_t j = 0; j < MAX_ITEMS; ++j) {
      size_t item = ITEMS_AT + ITEM_SIZE * j;
      put_slot(bytes, item, j < n ? string_number++ : 0);
      put_slot(bytes, item + DESCRIPTION_SLOT, j < n ? string_number++ : 0);
    }
  }
  return bytes;
}

// Texts go in as they are, so a title or an item may itself read "$end$" or end in a carriage
// return.
std::string lines(const Menu& menu) {
  std::string text = menu.title + "\n";
  for (const auto& [item, description] : menu.items) text += item + "\n" + description + "\n";
  return text + "$end$\n";
}

std::string block(const Menu& menu) { return record(menu) + lines(menu); }

MenuFile menu_file(const std::string& header_bytes, const std::vector<Menu>& menus) {
  MenuFile file;
  file.bytes = header_bytes;
  for (const Menu& menu : menus) {
    // Taken before the block is appended, while the size is still the place where this record will
    // start.
    file.record_offsets.push_back(file.bytes.size());
    file.bytes += block(menu);
  }
  return file;
}

// Covers the awkward cases: an empty description, a menu with neither title nor items, texts equal
// to the end line, carriage returns before the line end, and bytes 1Ah and above 7Fh inside a
// text.
std::string sample_file(int color) {
  Menu main;
  main.items = {{"~E~ditor", "Edit a text file"}, {"~C~ommand", ""}, {"~Q~uit\r", "Back to DOS\r"}};
  Menu empty;
  empty.title = "";
  empty.seed = 2;
  Menu tools;
  tools.title = "$end$";
  tools.seed = 3;
  tools.colors[0] = 0x4e;
  tools.items = {{"Disk \x1a\xb0\xdb", "Free space"}, {"$end$\r", "not an end line"}};
  if (color >= 0)
    for (Menu* menu : {&main, &empty, &tools})
      for (uint8_t& attribute : menu->colors) attribute = static_cast<uint8_t>(color);
  return menu_file(header(), {main, empty, tools}).bytes;
}

std::string many_menus(long count) {
  std::string bytes = header("kxres.exe", "second", std::string("\x07\x00", 2));
  Menu menu;
  menu.filler = Filler::ZEROS;
  menu.slots = Slots::NUMBERED;
  menu.colors[0] = 0x17;
  menu.colors[1] = menu.colors[2] = menu.colors[3] = 0;
  menu.items = {{"Item", "Description"}};
  // Built once and patched for each menu, which keeps large counts quick.
  std::string record_bytes = record(menu);
  bytes.reserve(static_cast<size_t>(count) * (RECORD_SIZE + 48) + bytes.size());
  for (long i = 0; i < count; ++i) {
    // Bytes 0 to 2 lie before the first attribute byte at 16, so the index disturbs no color or
    // slot. Index 70000 (11170h) is stored as 70h, 11h, 01h.
    record_bytes[0] = static_cast<char>(i & 0xFF);
    record_bytes[1] = static_cast<char>((i >> 8) & 0xFF);
    record_bytes[2] = static_cast<char>((i >> 16) & 0xFF);
    std::string number = std::to_string(i);
    bytes += record_bytes;
    bytes += "Menu " + number + "\nItem " + number + "\nWhat item " + number + " does\n$end$\n";
  }
  return bytes;
}

}  // namespace fixture
