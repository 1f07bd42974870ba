// Names shown, never obeyed: the bytes put_shown writes for control bytes
// and for the letters around them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/messages.h"

namespace {

std::string shown(const std::string& text) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  put_shown(stream, text.data(), text.size());
  std::fclose(stream);
  std::string result(buffer, size);
  std::free(buffer);
  return result;
}

TEST(ShownText, ControlBytesAreShownAndLettersKept) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"C:\\MENU\\KXRES.EXE", "C:\\MENU\\KXRES.EXE"},                    // backslashes are names' own
      {"X\x1b[2K\rConfigured.", "X\\x1b[2K\\x0dConfigured."},            // clear the line, back to its start
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},                         // OSC: the terminal's title
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\nline", "tab\\x09here\\x0aline"},
      {"del\x7f", "del\\x7f"},
      {"\x9b" "2J", "\\x9b2J"},                                           // the one-byte CSI
      {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},                                  // the CSI written in UTF-8
      {"\xc2\x85", "\\xc2\\x85"},                                         // NEL, a C1 control, in UTF-8
      {"caf\xc3\xa9 \xc4\x9b \xd1\x9b \xe3\x81\x9b", "caf\xc3\xa9 \xc4\x9b \xd1\x9b \xe3\x81\x9b"},  // letters whose UTF-8 holds 9Bh
      {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
      {"KX\x82" "ME.MNU \x9a", "KX\x82" "ME.MNU \x9a"},                   // code-page letters stay raw
      {"\xc4\x1b", "\xc4\\x1b"},                                          // a broken sequence: the control still shown
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.text), c.expected) << c.expected;
}

}  // namespace
