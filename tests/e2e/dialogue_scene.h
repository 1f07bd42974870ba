// What the dialogue's end-to-end tests share: a scratch folder with a menu
// file of three menus and a resident program, runs of the real program in
// it, and the bytes those files must hold afterwards.
#pragma once

#include <string>
#include <vector>

#include "tests/support/menu_fixture.h"
#include "tests/support/resident_fixture.h"
#include "tests/support/test_support.h"

namespace dialogue_scene {

using fixture::BACKGROUND;
using fixture::DESCRIPTION;
using fixture::HOTKEY;
using fixture::SELECTION;
using kxtest::RunOptions;
using kxtest::RunResult;
using kxtest::same_bytes;
using kxtest::TempDir;

// A menu of the scene: its colors, title and items; seed varies the bytes
// that only the menu program reads.
inline fixture::Menu scene_menu(std::vector<uint8_t> colors, const std::string& title,
                                std::vector<std::pair<std::string, std::string>> items, uint8_t seed) {
  fixture::Menu menu;
  for (size_t i = 0; i < 4; ++i) menu.colors[i] = colors[i];
  menu.title = title;
  menu.items = std::move(items);
  menu.seed = seed;
  return menu;
}

inline const std::vector<fixture::Menu> THREE_MENUS = {
    scene_menu({0x1F, 0x70, 0x1E, 0x17}, "Main", {{"Edit", "Change a file"}, {"Run", ""}, {"Quit\r", "CR kept\r"}}, 1),
    scene_menu({0x30, 0x0F, 0x34, 0x3F}, "Tools", {{"Disk", "Check the disk"}}, 2),
    scene_menu({0x4E, 0x2F, 0x4F, 0x47}, "Empty", {}, 3),
};

// A well-formed menu file of menus whose resident program is `resident`.
// The bytes that only the menu program reads hold a pattern (NUL, 0Ah and
// 1Ah among them), so that a save which loses or moves any of them shows.
inline fixture::MenuFile menu_file(const std::vector<fixture::Menu>& menus,
                                   const std::string& resident = "kxres.exe") {
  return fixture::menu_file(fixture::header(resident, "second line", std::string("\x07\x00", 2)), menus);
}

constexpr size_t BLOCK_OFFSET = 700;
using fixture::BLOCK_SIZE;

// A resident program with its block at BLOCK_OFFSET, holding options and a
// menu_path that differ from what kxconfig writes.
inline std::string resident_file() {
  return fixture::filler(BLOCK_OFFSET) + fixture::resident_block("old.mnu", {0, 9, 9, 1}) +
         fixture::filler(300, BLOCK_OFFSET + BLOCK_SIZE);
}

// The block kxconfig writes for menu_path and the four option bytes.
inline std::string expected_block(const std::string& menu_path, int outside, int updown, int leftright, int keep) {
  return fixture::resident_block(menu_path, {outside, updown, leftright, keep});
}

inline std::string with_block(const std::string& resident, const std::string& block) {
  return fixture::with_bytes_at(resident, BLOCK_OFFSET, block);
}

using kxtest::prompts;
inline const std::string THREE_MENU_PROMPTS = prompts(0x1F, 0x70, 0x1E, 0x17);
inline const std::string EIGHT_EMPTY_ANSWERS = "\n\n\n\n\n\n\n\n";

// A scratch folder holding kx.mnu and kxres.exe.
struct Scene {
  TempDir dir;
  fixture::MenuFile menu;
  std::string resident = resident_file();

  explicit Scene(const std::vector<fixture::Menu>& menus = THREE_MENUS) : menu(menu_file(menus)) {
    kxtest::write_file(dir.file("kx.mnu"), menu.bytes);
    kxtest::write_file(dir.file("kxres.exe"), resident);
  }
  RunResult run(const std::string& input, RunOptions options = {}, std::vector<std::string> args = {"kx.mnu"}) {
    options.cwd = dir.path();
    return kxtest::run_kxconfig(args, input, options);
  }
  std::string menu_now() const { return kxtest::read_file(dir.file("kx.mnu")); }
  std::string resident_now() const { return kxtest::read_file(dir.file("kxres.exe")); }
  // Both files exactly as made, and nothing else in the folder.
  void expect_untouched() const {
    EXPECT_TRUE(same_bytes(menu_now(), menu.bytes)) << "the menu file changed";
    EXPECT_TRUE(same_bytes(resident_now(), resident)) << "the resident program changed";
    EXPECT_EQ(kxtest::list_dir(dir.path()), (std::vector<std::string>{"kx.mnu", "kxres.exe"}));
  }
};

}  // namespace dialogue_scene
