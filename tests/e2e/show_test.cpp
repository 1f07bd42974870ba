// --show and --show --json through the real program: the bundled examples,
// a file without menus, resident programs without a block, missing or
// unreadable, and runs that cannot load the menu file. The JSON is parsed
// (strictly) and checked against the documented fields, and --show never
// changes a file.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/e2e/show_scene.h"

namespace {

using namespace show_scene;

// The example's text form, as the README shows it.
const char EXAMPLE_TEXT[] =
    "menu file: kx.mnu\n"
    "menus: 4\n"
    "menu 1: Main Menu\n  background: 31\n  selection: 112\n  hot key: 30\n  description line: 23\n"
    "menu 2: Utilities\n  background: 48\n  selection: 15\n  hot key: 52\n  description line: 63\n"
    "menu 3: Games\n  background: 78\n  selection: 47\n  hot key: 79\n  description line: 71\n"
    "menu 4: About\n  background: 7\n  selection: 112\n  hot key: 15\n  description line: 7\n"
    "resident program: kxres.exe\n"
    "  host file: kxres.exe\n"
    "  block at offset: 4093\n"
    "  mouse movement outside the menu: no\n"
    "  up/down damping: 5\n"
    "  left/right damping: 5\n"
    "  keep last pick: yes\n"
    "  menu file: kx.mnu\n";

// GoogleTest builds a new fixture object for each TEST_F, so every test starts with its own
// scratch folder holding a fresh copy of the bundled example, and nothing one test writes can
// reach another.
class ShowExample : public ::testing::Test {
 protected:
  void SetUp() override {
    kxtest::write_example(dir);
  }
  TempDir dir;
};

TEST_F(ShowExample, TextFormShowsEveryMenuAndTheBlockAndChangesNothing) {
  struct stat menu_before, resident_before, menu_after, resident_after;
  ASSERT_EQ(stat(dir.file("kx.mnu").c_str(), &menu_before), 0);
  ASSERT_EQ(stat(dir.file("kxres.exe").c_str(), &resident_before), 0);
  // No menu file is named here, so the run has to settle on kx.mnu in its working folder by
  // itself; the first line of EXAMPLE_TEXT checks that it did.
  RunResult r = kxtest::run_kxconfig({"--show"}, "", in_folder(dir));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, EXAMPLE_TEXT);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kx.mnu")), example("kx.mnu")));
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kxres.exe")), example("kxres.exe")));
  ASSERT_EQ(stat(dir.file("kx.mnu").c_str(), &menu_after), 0);
  ASSERT_EQ(stat(dir.file("kxres.exe").c_str(), &resident_after), 0);
  // Equal bytes alone would not reveal a file rewritten with the same content. A new file renamed
  // over the old one shows as another inode, and a write in place shows in the modification time.
  EXPECT_EQ(menu_before.st_ino, menu_after.st_ino);
  EXPECT_EQ(menu_before.st_mtim.tv_nsec, menu_after.st_mtim.tv_nsec);
  EXPECT_EQ(resident_before.st_mtim.tv_nsec, resident_after.st_mtim.tv_nsec);
  // The list must match exactly, so a backup or temporary file left in the folder fails the test
  // too.
  EXPECT_EQ(kxtest::list_dir(dir.path()), (std::vector<std::string>{"kx.mnu", "kxres.exe"}));
}

TEST_F(ShowExample, JsonHoldsTheSameValues) {
  RunResult r = kxtest::run_kxconfig({"--show", "--json", "kx.mnu"}, "", in_folder(dir));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  json::Value v = valid_show_json(r.out);
  EXPECT_EQ(v["menu_file"].text, "kx.mnu");
  // This has to be an ASSERT, because the checks below index the menus up to 3.
  ASSERT_EQ(v["menus"].items.size(), 4u);
  EXPECT_EQ(v["menus"][0]["title"].text, "Main Menu");
  EXPECT_EQ(v["menus"][0]["background"].number, 31);
  EXPECT_EQ(v["menus"][0]["selection"].number, 112);
  EXPECT_EQ(v["menus"][0]["hot_key"].number, 30);
  EXPECT_EQ(v["menus"][0]["description_line"].number, 23);
  EXPECT_EQ(v["menus"][3]["title"].text, "About");
  const json::Value& resident = v["resident_program"];
  EXPECT_EQ(resident["path"].text, "kxres.exe");
  EXPECT_EQ(resident["host_file"].text, "kxres.exe");
  EXPECT_EQ(resident["block_status"].text, "found");
  const json::Value& block = resident["block"];
  // The same offset appears in the text form as 4093, so the fixture's constant and EXAMPLE_TEXT
  // must change together.
  EXPECT_EQ(block["offset"].number, fixture::STAND_IN_BLOCK_AT);
  EXPECT_EQ(block["length"].number, 130);
  // The JSON carries the stored byte where the text form puts a word: 0 here is "no" there, and 1
  // for keep_last_pick is "yes".
  EXPECT_EQ(block["allow_mouse_outside"].number, 0);
  EXPECT_EQ(block["updown_damping"].number, 5);
  EXPECT_EQ(block["leftright_damping"].number, 5);
  EXPECT_EQ(block["keep_last_pick"].number, 1);
  EXPECT_EQ(block["menu_file"].text, "kx.mnu");
}


TEST(Show, AFileWithoutMenus) {
  TempDir dir;
  ShowSetup setup{"no menus", {}, fixture::stand_in("kx.mnu")};
  RunResult text = show(dir, setup, false);
  EXPECT_EQ(text.exit_status, 0) << text.err;
  // Only the part before the resident program is compared, which proves that nothing is printed
  // between the count of 0 and that section.
  EXPECT_EQ(text.out.substr(0, text.out.find("resident program")), "menu file: kx.mnu\nmenus: 0\n");
  RunResult r = show(dir, setup, true);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  json::Value v = valid_show_json(r.out);
  EXPECT_TRUE(v["menus"].items.empty());
  EXPECT_EQ(v["resident_program"]["block_status"].text, "found");
}

// Neither case is an error for the run: both exit with 0 and differ only in the statuses. A file
// that was searched in vain gives "no_signature", while a file that is not there gives "not_read".
TEST(Show, AResidentProgramWithoutABlockOrNotThere) {
  TempDir dir;
  fixture::Menu menu;
  ShowSetup no_block{"no block", {menu}, fixture::filler(5000)};
  RunResult text = show(dir, no_block, false);
  EXPECT_EQ(text.exit_status, 0) << text.err;
  EXPECT_NE(text.out.find("  host file: kxres.exe\n  block: not found (the file holds no signature)\n"),
            std::string::npos)
      << text.out;
  RunResult r = show(dir, no_block, true);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  json::Value v = valid_show_json(r.out);
  EXPECT_EQ(v["resident_program"]["block_status"].text, "no_signature");
  EXPECT_TRUE(v["resident_program"]["block"].is_null());

  // A second folder is needed because show() writes kxres.exe only when the setup has one and does
  // not delete an earlier one; in the first folder the filler file would still be found.
  TempDir other;
  ShowSetup missing{"no file", {menu}, "", false};
  text = show(other, missing, false);
  EXPECT_EQ(text.exit_status, 0) << text.err;
  EXPECT_NE(text.out.find("  host file: none, not found: "), std::string::npos) << text.out;
  r = show(other, missing, true);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  v = valid_show_json(r.out);
  EXPECT_EQ(v["resident_program"]["host_file_status"].text, "not_found");
  EXPECT_FALSE(v["resident_program"]["host_file_detail"].text.empty());
  EXPECT_EQ(v["resident_program"]["block_status"].text, "not_read");
}

// Root reads a file whatever its permission bits say, so as root the run is
// made as the unprivileged user 65534 in a folder that user may enter.
TEST(Show, AResidentProgramThatCannotBeRead) {
  TempDir dir;
  kxtest::write_file(dir.file("kx.mnu"), fixture::menu_file(fixture::header("kxres.exe"), {fixture::Menu{}}).bytes);
  kxtest::write_file(dir.file("kxres.exe"), fixture::stand_in("kx.mnu"));
  // Mode 0 takes the read permission from the owner as well, so an ordinary user running the tests
  // is refused without a change of user.
  ASSERT_EQ(chmod(dir.file("kxres.exe").c_str(), 0), 0);
  // The menu file must stay readable for user 65534, or the run would end with status 1 before it
  // reported on the resident program.
  ASSERT_EQ(chmod(dir.file("kx.mnu").c_str(), 0644), 0);
  RunOptions options = in_folder(dir);
  if (geteuid() == 0) {
    options.run_as_uid = 65534;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  }
  RunResult r = kxtest::run_kxconfig({"--show", "--json"}, "", options);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  json::Value v = valid_show_json(r.out);
  EXPECT_EQ(v["resident_program"]["block_status"].text, "unreadable");
  // This is the system's text for EACCES, so the detail passes on the actual cause of the failed
  // open or read.
  EXPECT_EQ(v["resident_program"]["block_detail"].text, "Permission denied");
}


// A menu file that cannot be loaded: status 1 as for a run; the message on
// standard output in text form, on standard error with --json.
TEST(Show, AMenuFileThatCannotBeLoaded) {
  TempDir dir;
  RunResult text = kxtest::run_kxconfig({"--show", "none.mnu"}, "", in_folder(dir));
  EXPECT_EQ(text.exit_status, 1);
  EXPECT_EQ(text.out, "Unable to open menu file: none.mnu\n");
  RunResult r = kxtest::run_kxconfig({"--show", "--json", "none.mnu"}, "", in_folder(dir));
  EXPECT_EQ(r.exit_status, 1);
  // Standard output stays empty on failure, so a script that parses it as JSON does not meet a
  // plain message there.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Unable to open menu file: none.mnu"), std::string::npos) << r.err;

  // This file opens but its content is not recognised, which must give a message of its own and
  // not the one for a file that cannot be opened.
  kxtest::write_file(dir.file("bad.mnu"), "not a menu file\n");
  text = kxtest::run_kxconfig({"--show", "bad.mnu"}, "", in_folder(dir));
  EXPECT_EQ(text.exit_status, 1);
  EXPECT_EQ(text.out, "'bad.mnu' is not an Orlavex file.\n");
}

// Output that cannot be written whole (a full device) ends with status 1
// and says so, so that a script never takes a cut report for the whole.
TEST_F(ShowExample, AFullDeviceIsAFailure) {
  // Writes to /dev/full fail with ENOSPC, as on a disk without space. Systems that lack the device
  // skip the test.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  RunOptions options = in_folder(dir);
  options.stdout_file = "/dev/full";
  // The first element spells out its type because the loop's list type cannot be deduced from bare
  // braces; the second is then converted to it.
  for (std::vector<std::string> args : {std::vector<std::string>{"--show"}, {"--show", "--json"}}) {
    RunResult r = kxtest::run_kxconfig(args, "", options);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("write error"), std::string::npos) << r.err;
  }
}

// The folder is empty, so a run that went on to load a menu file would end with status 1, as
// above. Status 2 shows that the options themselves were refused.
TEST(Show, JsonWithoutShowIsRefused) {
  TempDir dir;
  RunResult r = kxtest::run_kxconfig({"--json"}, "", in_folder(dir));
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("--json"), std::string::npos);
}

}  // namespace
