// The dialogue's text kept for a repaint, and whether the terminal's line
// is open.
#include <gtest/gtest.h>

#include <string>

#include "mirror/console.h"

namespace {

std::string text_of(const MirrorConsole& console) { return std::string(console.text, console.length); }

TEST(MirrorConsole, KeepsTheTextSinceTheLastFrameAndTellsAnOpenLine) {
  MirrorConsole console;
  mirror_console_restart(console, 0);
  EXPECT_FALSE(console.line_open);
  mirror_console_add(console, "Enter the background color number [31]: ", 40);
  EXPECT_TRUE(console.line_open);
  mirror_console_add(console, "", 0);
  EXPECT_TRUE(console.line_open) << "nothing written changes nothing";
  mirror_console_add(console, "12\n", 3);
  EXPECT_FALSE(console.line_open);
  mirror_console_add(console, "Enter", 5);
  EXPECT_EQ(text_of(console), "Enter the background color number [31]: 12\nEnter");

  // A frame moves the cursor: the text so far is left where it stands.
  mirror_console_restart(console, 7);
  EXPECT_EQ(text_of(console), "");
  EXPECT_TRUE(console.line_open);
}

TEST(MirrorConsole, WhenTheStoreIsFullTheLineBeingWrittenIsKept) {
  MirrorConsole console;
  std::string line(100, 'x');
  line += '\n';
  while (console.length + line.size() <= MIRROR_CONSOLE_SIZE) mirror_console_add(console, line.data(), line.size());
  mirror_console_add(console, "Save the new", 12);
  mirror_console_add(console, line.data(), line.size());
  mirror_console_add(console, "Save the new menu file (y/n)? ", 30);
  EXPECT_EQ(text_of(console), "Save the new menu file (y/n)? ");
  EXPECT_TRUE(console.line_open);

  // A line that goes on past the store keeps its own start.
  console = MirrorConsole{};
  mirror_console_add(console, "first\n", 6);
  mirror_console_add(console, "start ", 6);
  std::string rest(MIRROR_CONSOLE_SIZE - 8, 'y');
  mirror_console_add(console, rest.data(), rest.size());
  EXPECT_EQ(text_of(console), "start " + rest);

  // One longer than the whole store: its end.
  std::string huge(MIRROR_CONSOLE_SIZE + 10, 'z');
  huge[0] = 'a';
  mirror_console_add(console, "\n", 1);
  mirror_console_add(console, huge.data(), huge.size());
  EXPECT_EQ(console.length, MIRROR_CONSOLE_SIZE);
  EXPECT_EQ(console.text[0], 'z');
}

}  // namespace
