// The helpers of the tests that every host builds alike: whole-file reads
// and writes, byte comparisons, and the dialogue's prompts.
#include "tests/support/test_support.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kxtest {

// Binary mode keeps carriage returns and 1Ah as they are on every host. A file that cannot be
// opened throws, so it is not mistaken for an empty one, which gives "".
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Creates the file or replaces its whole content; nothing of a longer old file remains.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // Stops at the end of the shorter string when it begins the longer one: "ab" against "abc"
  // reports offset 2, "end instead of 99".
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  // The cast to unsigned char makes byte FFh read 255 rather than a negative number.
  auto byte_at = [](const std::string& s, size_t i) {
    return i < s.size() ? std::to_string(static_cast<unsigned char>(s[i])) : std::string("end");
  };
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected; first difference at offset " << at << ": "
                                       << byte_at(actual, at) << " instead of " << byte_at(expected, at);
}

// The questions run together because the answers come through a pipe and are not echoed into the
// output.
std::string prompts(int background, int selection, int hotkey, int description) {
  // Large enough for any values: the fixed text takes 154 characters and four 32-bit numbers at
  // most 44 more.
  char colors[256];
  std::snprintf(colors, sizeof colors,
                "Enter the background color number [%d]: "
                "Enter the selection color number [%d]: "
                "Enter the hot key color number [%d]: "
                "Enter the description line color number [%d]: ",
                background, selection, hotkey, description);
  return std::string(colors) +
         "\nEnter up/down mouse damping factor (0-9): "
         "Enter left/right mouse damping factor (0-9): "
         "Allow mouse movement external to the menu? (Y/N): "
         "Keep last picked option when menu is re-activated? (Y/N): "
         "Save the new menu file (y/n)? ";
}

}  // namespace kxtest
