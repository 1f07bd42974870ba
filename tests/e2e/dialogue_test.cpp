// Runs of the real program through the dialogue: confirmed saves with the
// answers applied to the menu file and the resident program's block,
// declined saves that write nothing, and the bundled example end to end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/e2e/dialogue_scene.h"

namespace {

using namespace dialogue_scene;

// ---- a confirmed save -----------------------------------------------------

TEST(Save, WithoutChangesRewritesTheMenuFileByteForByteAndWritesTheBuiltInOptions) {
  Scene scene;
  RunResult r = scene.run(EIGHT_EMPTY_ANSWERS + "y\n");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, THREE_MENU_PROMPTS + "Saved.\nConfigured.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(same_bytes(scene.menu_now(), scene.menu.bytes));
  // Whatever the resident program held, empty answers write the defaults.
  EXPECT_TRUE(same_bytes(scene.resident_now(), with_block(scene.resident, expected_block("kx.mnu", 1, 2, 4, 0))));
  EXPECT_EQ(kxtest::list_dir(scene.dir.path()), (std::vector<std::string>{"kx.mnu", "kxres.exe"}));
}

TEST(Save, AppliesEachColorAnswerToEveryMenuAndKeepsEachMenusOwnForEmptyAnswers) {
  Scene scene;
  RunResult r = scene.run("300\n\n-1\n  15abc\n12\n-3\nyes\nY\ny\n");
  ASSERT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(r.out, THREE_MENU_PROMPTS + "Saved.\nConfigured.\n");
  std::string expected = scene.menu.bytes;
  for (size_t at : scene.menu.record_offsets) {
    expected[at + BACKGROUND] = static_cast<char>(44);
    expected[at + HOTKEY] = static_cast<char>(255);
    expected[at + DESCRIPTION] = static_cast<char>(15);
  }
  EXPECT_TRUE(same_bytes(scene.menu_now(), expected));
  EXPECT_TRUE(same_bytes(scene.resident_now(), with_block(scene.resident, expected_block("kx.mnu", 1, 12, 253, 1))));
}

TEST(Save, OptionAnswersTable) {
  const struct {
    const char* answers;  // the four option lines
    int outside, updown, leftright, keep;
  } cases[] = {
      {"0\n9\nn\nN\n", 0, 0, 9, 0},
      {"x\n300\n y\nyellow\n", 0, 0, 44, 1},
      {"\n\nN\n\n", 0, 2, 4, 0},
  };
  for (const auto& c : cases) {
    Scene scene;
    RunResult r = scene.run(std::string("\n\n\n\n") + c.answers + "y\n");
    EXPECT_EQ(r.out, THREE_MENU_PROMPTS + "Saved.\nConfigured.\n") << c.answers;
    EXPECT_TRUE(same_bytes(scene.menu_now(), scene.menu.bytes)) << c.answers;
    EXPECT_EQ(scene.resident_now(),
              with_block(scene.resident, expected_block("kx.mnu", c.outside, c.updown, c.leftright, c.keep)))
        << c.answers;
  }
}

TEST(Save, CarriageReturnsInTheAnswersAreDroppedAndALastLineNeedsNoLineFeed) {
  Scene scene;
  RunResult r = scene.run("20\r\n\r\n3\r3\r\n\r\n7\r\n\r\nn\r\ny\r\ny");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, THREE_MENU_PROMPTS + "Saved.\nConfigured.\n");
  std::string expected = scene.menu.bytes;
  for (size_t at : scene.menu.record_offsets) {
    expected[at + BACKGROUND] = 20;
    expected[at + HOTKEY] = 33;
  }
  EXPECT_TRUE(same_bytes(scene.menu_now(), expected));
  EXPECT_TRUE(same_bytes(scene.resident_now(), with_block(scene.resident, expected_block("kx.mnu", 0, 7, 4, 1))));
}

TEST(Save, LongAnswerLinesAreCutAndEachQuestionStillTakesOneLine) {
  Scene scene;
  std::string input = "20" + std::string(300, 'a') + "\n" +  // background 20
                      std::string(29, ' ') + "77\n" +          // only blanks fit: 0
                      "33\n\n" +                               // hot key 33, description kept
                      std::string(8, ' ') + "12\n" +           // up/down: "        1"
                      "4" + std::string(100, '9') + "\n" +     // left/right: "499999999", 255
                      "n" + std::string(50, 'y') + "\n" +      // mouse outside: no
                      "\n" +                                   // keep last pick: unchanged
                      "y" + std::string(40, 'n') + "\n";       // save: yes
  RunResult r = scene.run(input);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, THREE_MENU_PROMPTS + "Saved.\nConfigured.\n");
  std::string expected = scene.menu.bytes;
  for (size_t at : scene.menu.record_offsets) {
    expected[at + BACKGROUND] = 20;
    expected[at + SELECTION] = 0;
    expected[at + HOTKEY] = 33;
  }
  EXPECT_TRUE(same_bytes(scene.menu_now(), expected));
  EXPECT_TRUE(same_bytes(scene.resident_now(), with_block(scene.resident, expected_block("kx.mnu", 0, 1, 255, 0))));
}

TEST(Save, WithoutTheResidentProgramSavesAndPrintsTheErrorLineWithStatus0) {
  Scene scene;
  ASSERT_EQ(unlink(scene.dir.file("kxres.exe").c_str()), 0);
  RunResult r = scene.run("1\n" + std::string(7, '\n') + "y\n");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, THREE_MENU_PROMPTS + "Saved.\nError - Unable to configure: kxres.exe\n");
  std::string expected = scene.menu.bytes;
  for (size_t at : scene.menu.record_offsets) expected[at + BACKGROUND] = 1;
  EXPECT_TRUE(same_bytes(scene.menu_now(), expected));
  EXPECT_EQ(kxtest::list_dir(scene.dir.path()), (std::vector<std::string>{"kx.mnu"})) << "nothing created";
}

TEST(Save, ResidentProgramWithoutTheSignatureIsLeftAsItWas) {
  Scene scene;
  std::string no_signature = scene.resident;
  no_signature[BLOCK_OFFSET + 5] = '!';  // "Qov10!" is no signature
  kxtest::write_file(scene.dir.file("kxres.exe"), no_signature);
  RunResult r = scene.run(EIGHT_EMPTY_ANSWERS + "y\n");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, THREE_MENU_PROMPTS + "Saved.\nError - Unable to configure: kxres.exe\n");
  EXPECT_TRUE(same_bytes(scene.resident_now(), no_signature));
}

TEST(Save, TheMenuFileNameDefaultsToKxMnuAndASecondArgumentIsIgnored) {
  {
    Scene scene;
    RunResult r = scene.run(EIGHT_EMPTY_ANSWERS + "y\n", {}, {});
    EXPECT_EQ(r.out, THREE_MENU_PROMPTS + "Saved.\nConfigured.\n");
    EXPECT_TRUE(same_bytes(scene.resident_now(), with_block(scene.resident, expected_block("kx.mnu", 1, 2, 4, 0))));
  }
  {
    Scene scene;
    ASSERT_EQ(rename(scene.dir.file("kx.mnu").c_str(), scene.dir.file("a.mnu").c_str()), 0);
    RunResult r = scene.run("5\n" + std::string(7, '\n') + "y\n", {}, {"a.mnu", "kx.mnu"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, THREE_MENU_PROMPTS + "Saved.\nConfigured.\n");
    std::string expected = scene.menu.bytes;
    for (size_t at : scene.menu.record_offsets) expected[at + BACKGROUND] = 5;
    EXPECT_TRUE(same_bytes(kxtest::read_file(scene.dir.file("a.mnu")), expected));
    EXPECT_FALSE(kxtest::file_exists(scene.dir.file("kx.mnu"))) << "the second argument is no file of the run";
    EXPECT_TRUE(same_bytes(scene.resident_now(), with_block(scene.resident, expected_block("a.mnu", 1, 2, 4, 0))));
  }
}

TEST(Save, AMenuFileWithoutMenusShowsZeroInTheBracketsAndSavesItsHeader) {
  Scene scene(std::vector<fixture::Menu>{});
  RunResult r = scene.run("9\n9\n9\n9\n\n\n\n\ny\n");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, prompts(0, 0, 0, 0) + "Saved.\nConfigured.\n");
  EXPECT_TRUE(same_bytes(scene.menu_now(), scene.menu.bytes));
}

// ---- declined saves -------------------------------------------------------

TEST(DeclinedSave, WritesNothingAndPrintsNothingMore) {
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"n", "1\n2\n3\n4\n5\n6\ny\ny\nn\n"},
      {"N", "1\n2\n3\n4\n5\n6\ny\ny\nN\n"},
      {"a blank", "1\n2\n3\n4\n5\n6\ny\ny\n \n"},
      {"an empty line", "1\n2\n3\n4\n5\n6\ny\ny\n\n"},
      {"a CR LF line", "1\n2\n3\n4\n5\n6\ny\ny\n\r\n"},
      {"a word not starting with y", "1\n2\n3\n4\n5\n6\ny\ny\nno yes\n"},
      {"the end of input at the save question", "1\n2\n3\n4\n5\n6\ny\ny\n"},
      {"the end of input after three answers", "1\n2\n3\n"},
      {"no input at all", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    RunResult r = scene.run(c.input);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, THREE_MENU_PROMPTS);
    scene.expect_untouched();
  }
}

// ---- the bundled example --------------------------------------------------

TEST(Example, IsConfiguredEndToEnd) {
  TempDir dir;
  std::string menu = kxtest::example("kx.mnu");
  std::string resident = kxtest::example("kxres.exe");
  kxtest::write_file(dir.file("kx.mnu"), menu);
  kxtest::write_file(dir.file("kxres.exe"), resident);
  RunOptions options;
  options.cwd = dir.path();
  RunResult r = kxtest::run_kxconfig({"kx.mnu"}, EIGHT_EMPTY_ANSWERS + "y\n", options);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, prompts(31, 112, 30, 23) + "Saved.\nConfigured.\n");
  EXPECT_TRUE(same_bytes(kxtest::read_file(dir.file("kx.mnu")), menu));
  // The block straddles the first 4096 bytes; the near misses before it stay.
  const size_t at = 4093;
  std::string patched = kxtest::read_file(dir.file("kxres.exe"));
  ASSERT_EQ(patched.size(), resident.size());
  EXPECT_TRUE(same_bytes(patched.substr(0, at), resident.substr(0, at)));
  EXPECT_TRUE(same_bytes(patched.substr(at, BLOCK_SIZE), expected_block("kx.mnu", 1, 2, 4, 0)));
  EXPECT_TRUE(same_bytes(patched.substr(at + BLOCK_SIZE), resident.substr(at + BLOCK_SIZE)));
}

}  // namespace
