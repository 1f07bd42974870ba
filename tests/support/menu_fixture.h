// Menu files built byte by byte for the tests of the reader and writer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

inline const std::string BANNER("Professional Orlavex  V1.0\r\nVelmora Dynamics\r\n\x1a", 47);

// The header: banner, resident program path line, second header line, word.
inline std::string header(const std::string& path = "C:\\KX\\KX.EXE",
                          const std::string& second = "Hot key: Alt-M",
                          const std::string& word = std::string("\x10\x00", 2)) {
  return BANNER + path + "\n" + second + "\n" + word;
}

struct Menu {
  std::string title = "Main menu";
  std::vector<std::pair<std::string, std::string>> items;  // text, description
  uint8_t colors[4] = {0x1f, 0x70, 0x1e, 0x30};            // background, selection, hot key, description
  uint8_t seed = 1;  // varies the bytes that the configuration program never reads
};

// The menu's 1378 stored bytes: every byte that is not an attribute or a used
// string slot holds a pattern (with zeros among it), the slots of strings
// hold non-zero values, and the text slot after the last item is zero.
inline std::string record(const Menu& menu) {
  std::string bytes(1378, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 37 + menu.seed * 11) % 251);
  bytes[16] = static_cast<char>(menu.colors[0]);
  bytes[17] = static_cast<char>(menu.colors[1]);
  bytes[18] = static_cast<char>(menu.colors[2]);
  bytes[22] = static_cast<char>(menu.colors[3]);
  bytes[24] = '\x34';
  bytes[25] = '\x12';
  size_t n = menu.items.size();
  for (size_t j = 0; j < n && j < 25; ++j) {
    bytes[28 + 54 * j] = static_cast<char>(j + 1);
    bytes[28 + 54 * j + 1] = '\x80';
    bytes[28 + 54 * j + 5] = '\x00';  // a zero low byte is fine: the slot is non-zero
    bytes[28 + 54 * j + 6] = static_cast<char>(0x40 + j);
  }
  if (n < 25) {
    bytes[28 + 54 * n] = 0;
    bytes[28 + 54 * n + 1] = 0;
  }
  return bytes;
}

// The lines that follow a record: title, item pairs, end line.
inline std::string lines(const Menu& menu) {
  std::string text = menu.title + "\n";
  for (const auto& [item, description] : menu.items) text += item + "\n" + description + "\n";
  return text + "$end$\n";
}

inline std::string block(const Menu& menu) { return record(menu) + lines(menu); }

// A small, varied menu file; with color 0 to 255, every attribute byte of
// every menu holds that value.
inline std::string sample_file(int color = -1) {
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
  return header() + block(main) + block(empty) + block(tools);
}

}  // namespace fixture
