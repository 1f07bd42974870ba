// --dry-run through the real program: the whole dialogue, then at a "y" the
// changes a save would make and "Nothing written (dry run).", with both files
// left byte for byte and inode for inode; what it lists is what a real save
// then does; in a pipe the dialogue's standard output stays as it was.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/e2e/json_value.h"
#include "tests/support/menu_fixture.h"
#include "tests/support/resident_fixture.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::RunOptions;
using kxtest::RunResult;
using kxtest::TempDir;

using kxtest::example;
using kxtest::in_folder;

// A file's bytes and where and when it stands.
struct FileState {
  std::string bytes;
  ino_t inode;
  struct timespec modified;
};

FileState state_of(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return {kxtest::read_file(path), info.st_ino, info.st_mtim};
}

void expect_unchanged(const FileState& before, const std::string& path) {
  FileState now = state_of(path);
  EXPECT_TRUE(kxtest::same_bytes(now.bytes, before.bytes)) << path;
  EXPECT_EQ(now.inode, before.inode) << path;
  EXPECT_EQ(now.modified.tv_sec, before.modified.tv_sec) << path;
  EXPECT_EQ(now.modified.tv_nsec, before.modified.tv_nsec) << path;
}

const std::string EXAMPLE_PROMPTS = kxtest::prompts(31, 112, 30, 23);

// kxtest::SAVE_CHANGES: background 0 for every menu, up/down damping 3, the
// others empty (the built-in 4, 1, 0), then a "y" to the save.
const std::string& ANSWERS = kxtest::SAVE_CHANGES;

const char ANSWERS_CHANGES[] =
    "menu 1: Main Menu\n  background: 31 -> 0\n"
    "menu 2: Utilities\n  background: 48 -> 0\n"
    "menu 3: Games\n  background: 78 -> 0\n"
    "menu 4: About\n  background: 7 -> 0\n"
    "resident program: kxres.exe\n"
    "  host file: kxres.exe\n"
    "  mouse movement outside the menu: no -> yes\n"
    "  up/down damping: 5 -> 3\n"
    "  left/right damping: 5 -> 4\n"
    "  keep last pick: yes -> no\n"
    "Nothing written (dry run).\n";

class DryRun : public ::testing::Test {
 protected:
  void SetUp() override {
    kxtest::write_example(dir);
  }
  TempDir dir;
};

TEST_F(DryRun, ListsExactlyTheChangesAndWritesNothing) {
  FileState menu = state_of(dir.file("kx.mnu"));
  FileState resident = state_of(dir.file("kxres.exe"));
  for (const char* option : {"--dry-run", "-n"}) {
    SCOPED_TRACE(option);
    RunResult r = kxtest::run_kxconfig({option, "kx.mnu"}, ANSWERS, in_folder(dir));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, EXAMPLE_PROMPTS + ANSWERS_CHANGES);
    expect_unchanged(menu, dir.file("kx.mnu"));
    expect_unchanged(resident, dir.file("kxres.exe"));
    EXPECT_EQ(kxtest::list_dir(dir.path()), (std::vector<std::string>{"kx.mnu", "kxres.exe"}));
  }
}

// The real save, in a pipe: standard output as it always was, and the files
// then hold the new values that the dry run listed.
TEST_F(DryRun, WhatItListsIsWhatTheSaveDoes) {
  RunResult r = kxtest::run_kxconfig({"kx.mnu"}, ANSWERS, in_folder(dir));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, EXAMPLE_PROMPTS + "Saved.\nConfigured.\n");
  RunResult shown = kxtest::run_kxconfig({"--show", "--json"}, "", in_folder(dir));
  json::Value v = json::parse(shown.out);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(v["menus"][i]["background"].number, 0) << i;
  EXPECT_EQ(v["menus"][0]["selection"].number, 112);
  const json::Value& block = v["resident_program"]["block"];
  EXPECT_EQ(block["allow_mouse_outside"].number, 1);
  EXPECT_EQ(block["updown_damping"].number, 3);
  EXPECT_EQ(block["leftright_damping"].number, 4);
  EXPECT_EQ(block["keep_last_pick"].number, 0);
  // A second dry run with the same answers has nothing left to change.
  RunResult again = kxtest::run_kxconfig({"-n", "kx.mnu"}, "0\n\n\n\n3\n\ny\n\ny\n", in_folder(dir));
  EXPECT_EQ(again.out, kxtest::prompts(0, 112, 30, 23) + "Nothing written (dry run).\n");
}

// Values answered as they already are are not listed (background 31 is the
// first menu's already, the options are the block's); a menu file under
// another name changes the block's menu file name.
TEST_F(DryRun, UnchangedValuesAreNotListed) {
  kxtest::write_file(dir.file("other.mnu"), example("kx.mnu"));
  RunResult r = kxtest::run_kxconfig({"-n", "other.mnu"}, "31\n5\n\n\n5\n5\nn\ny\ny\n", in_folder(dir));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, EXAMPLE_PROMPTS +
                       "menu 1: Main Menu\n  selection: 112 -> 5\n"
                       "menu 2: Utilities\n  background: 48 -> 31\n  selection: 15 -> 5\n"
                       "menu 3: Games\n  background: 78 -> 31\n  selection: 47 -> 5\n"
                       "menu 4: About\n  background: 7 -> 31\n  selection: 112 -> 5\n"
                       "resident program: kxres.exe\n"
                       "  host file: kxres.exe\n"
                       "  menu file: kx.mnu -> other.mnu\n"
                       "Nothing written (dry run).\n");
}

TEST_F(DryRun, ADeclinedSavePrintsNothingMore) {
  FileState menu = state_of(dir.file("kx.mnu"));
  RunResult r = kxtest::run_kxconfig({"-n"}, "0\n\n\n\n\n\n\n\nn\n", in_folder(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, EXAMPLE_PROMPTS);
  expect_unchanged(menu, dir.file("kx.mnu"));
}

// A resident program that could not be patched: the dry run says why, and
// with --strict ends as the saving run would, with status 3.
TEST(DryRunStatus, AResidentProgramThatCannotBePatched) {
  TempDir dir;
  kxtest::write_file(dir.file("kx.mnu"), fixture::menu_file(fixture::header("kxres.exe"), {fixture::Menu{}}).bytes);
  kxtest::write_file(dir.file("kxres.exe"), fixture::filler(3000));
  const std::string changes =
      "resident program: kxres.exe\n"
      "  host file: kxres.exe\n"
      "  cannot be configured: block not found (the file holds no signature)\n"
      "Nothing written (dry run).\n";
  RunResult r = kxtest::run_kxconfig({"-n"}, "\n\n\n\n\n\n\n\ny\n", in_folder(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, kxtest::prompts(0x1f, 0x70, 0x1e, 0x30) + changes);
  RunResult strict = kxtest::run_kxconfig({"-n", "--strict"}, "\n\n\n\n\n\n\n\ny\n", in_folder(dir));
  EXPECT_EQ(strict.exit_status, 3);
  EXPECT_EQ(strict.out, r.out);

  // The real run ends the same way.
  RunResult real = kxtest::run_kxconfig({"--strict"}, "\n\n\n\n\n\n\n\ny\n", in_folder(dir));
  EXPECT_EQ(real.exit_status, 3);

  TempDir other;
  kxtest::write_file(other.file("kx.mnu"), kxtest::read_file(dir.file("kx.mnu")));
  RunResult missing = kxtest::run_kxconfig({"-n", "--strict"}, "\n\n\n\n\n\n\n\ny\n", in_folder(other));
  EXPECT_EQ(missing.exit_status, 3);
  EXPECT_NE(missing.out.find("  host file: none, not found: "), std::string::npos) << missing.out;
  EXPECT_NE(missing.out.find("  cannot be configured: no host file\nNothing written (dry run).\n"),
            std::string::npos);
}

// A save that would be refused: the dry run ends as the save would, with
// its message and status 1, and writes nothing. Root may write anywhere, so
// as root the run is made as the unprivileged user 65534.
TEST(DryRunStatus, ASaveThatWouldBeRefused) {
  TempDir dir;
  kxtest::write_example(dir);
  chmod(dir.file("kx.mnu").c_str(), 0644);
  chmod(dir.path().c_str(), 0555);
  RunOptions options = in_folder(dir);
  if (geteuid() == 0) options.run_as_uid = 65534;
  RunResult r = kxtest::run_kxconfig({"-n"}, ANSWERS, options);
  chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, EXAMPLE_PROMPTS + "Unable to create new menu file.\n");
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kx.mnu")), example("kx.mnu")));
}

}  // namespace
