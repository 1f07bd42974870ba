// What the tests of --set and --apply share: a setup of three menus with
// colors of their own and a resident program whose block holds options of
// its own, the bytes a run must leave, and a file's state down to its inode
// and modification time.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "tests/support/menu_fixture.h"
#include "tests/support/resident_fixture.h"
#include "tests/support/test_support.h"

namespace script_scene {

using kxtest::RunOptions;
using kxtest::RunResult;
using kxtest::TempDir;

// The block's option bytes, at their offsets in the block.
constexpr size_t ALLOW_MOUSE_OUTSIDE = 93, UPDOWN_DAMPING = 94, LEFTRIGHT_DAMPING = 95, KEEP_LAST_PICK = 96;

inline std::vector<fixture::Menu> three_menus() {
  std::vector<fixture::Menu> menus(3);
  const uint8_t colors[3][4] = {{0x1f, 0x70, 0x1e, 0x30}, {0x30, 0x0f, 0x34, 0x3f}, {0x4e, 0x2f, 0x4f, 0x47}};
  const char* titles[3] = {"Main", "Utilities", "Games \x82t\xe9"};  // CP437: é, then Θ
  for (int m = 0; m < 3; ++m) {
    menus[m].title = titles[m];
    menus[m].items = {{"Item", "Its description"}};
    menus[m].seed = static_cast<uint8_t>(m + 1);
    for (int c = 0; c < 4; ++c) menus[m].colors[c] = colors[m][c];
  }
  return menus;
}

// The setup: kx.mnu (three menus, recording kxres.exe) and kxres.exe (the
// stand-in, its block for block_menu_path with options 0, 5, 5, 1).
struct Scene {
  fixture::MenuFile menu;
  std::string resident;
};

inline Scene write_setup(const TempDir& dir, const std::string& block_menu_path = "kx.mnu") {
  Scene setup{fixture::menu_file(fixture::header("kxres.exe"), three_menus()), fixture::stand_in(block_menu_path)};
  kxtest::write_file(dir.file("kx.mnu"), setup.menu.bytes);
  kxtest::write_file(dir.file("kxres.exe"), setup.resident);
  return setup;
}

// The bytes the setup's files must hold after a run: the menu file with the
// given attribute bytes set, the resident program with the given bytes of
// its block set.
struct Expected {
  std::vector<std::pair<size_t, size_t>> menu_bytes;  // (menu index, offset in the record)
  std::vector<uint8_t> menu_values;
  std::vector<std::pair<size_t, uint8_t>> block_bytes;  // (offset in the block, value)
};

inline std::string expected_menu_file(const Scene& setup, const Expected& expected) {
  std::string bytes = setup.menu.bytes;
  for (size_t i = 0; i < expected.menu_bytes.size(); ++i)
    bytes[setup.menu.record_offsets[expected.menu_bytes[i].first] + expected.menu_bytes[i].second] =
        static_cast<char>(expected.menu_values[i]);
  return bytes;
}

inline std::string expected_resident(const Scene& setup, const Expected& expected) {
  std::string bytes = setup.resident;
  for (const auto& [offset, value] : expected.block_bytes)
    bytes[fixture::STAND_IN_BLOCK_AT + offset] = static_cast<char>(value);
  return bytes;
}

// A file's bytes and where and when it stands.
struct FileState {
  std::string bytes;
  ino_t inode;
  struct timespec modified;
};

inline FileState state_of(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return {kxtest::read_file(path), info.st_ino, info.st_mtim};
}

inline ::testing::AssertionResult unchanged(const FileState& before, const std::string& path) {
  FileState now = state_of(path);
  if (!kxtest::same_bytes(now.bytes, before.bytes)) return ::testing::AssertionFailure() << path << ": other bytes";
  if (now.inode != before.inode) return ::testing::AssertionFailure() << path << ": another inode";
  if (now.modified.tv_sec != before.modified.tv_sec || now.modified.tv_nsec != before.modified.tv_nsec)
    return ::testing::AssertionFailure() << path << ": modified";
  return ::testing::AssertionSuccess();
}

}  // namespace script_scene
