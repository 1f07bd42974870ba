// What the option and DOS-setup tests share: the bundled examples, a menu
// file recording another resident program, and the block read back from a
// patched resident program.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/support/resident_fixture.h"
#include "tests/support/test_support.h"

namespace example_scene {

using fixture::BLOCK_SIZE;
using fixture::MENU_PATH_AT;
using fixture::MENU_PATH_SIZE;
using fixture::OPTIONS_AT;
using kxtest::RunOptions;
using kxtest::RunResult;
using kxtest::TempDir;

inline const char ALL_EMPTY_AND_SAVE[] = "\n\n\n\n\n\n\n\ny\n";

using kxtest::example;

// The example menu file with another resident program path line.
inline std::string menu_recording(const std::string& resident) {
  std::string bytes = example("kx.mnu");
  size_t start = bytes.find('\x1a') + 1;
  size_t end = bytes.find('\n', start);
  return bytes.substr(0, start) + resident + bytes.substr(end);
}

// The 130 bytes at the stand-in's block, found by its signature.
inline std::string block_of(const std::string& resident_file) {
  std::string bytes = kxtest::read_file(resident_file);
  size_t at = bytes.find(fixture::SIGNATURE);
  if (at == std::string::npos) return "";
  return bytes.substr(at, BLOCK_SIZE);
}

inline std::string menu_path_of(const std::string& block) {
  std::string field = block.substr(MENU_PATH_AT, MENU_PATH_SIZE);
  return field.substr(0, field.find('\0'));
}

inline void make_folder(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }

using kxtest::in_folder;

}  // namespace example_scene
