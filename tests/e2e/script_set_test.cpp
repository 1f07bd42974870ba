// --set through the real program: each key alone changes its own bytes and
// no other, of every menu or of one; bad keys and values are refused before
// anything is written; a run that changes nothing writes nothing; and
// --backup, drive folders and images with DOS paths written with '/'.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/e2e/script_scene.h"
#include "tests/support/fat_images.h"

namespace {

using namespace script_scene;
using kxtest::in_folder;

// A case gives --set arguments to the program in a temporary folder and compares the files it
// leaves with the setup. For a run that should write, expected_menu_file and expected_resident
// compute the result from the Scene that write_setup returned. For one that should not, unchanged
// compares with a FileState, which has to be taken after the last preparation of the file and
// before the run. Standard output tells of the save and the patch, standard error of refusals and
// of runs with nothing to do. The last test repeats a change on a drive folder and on a FAT image
// and expects equal files.
constexpr size_t BACKGROUND = fixture::BACKGROUND, SELECTION = fixture::SELECTION, HOTKEY = fixture::HOTKEY,
                 DESCRIPTION = fixture::DESCRIPTION;

// The members of expected are filled in order: the places in the menu file, the values for those
// places, then the bytes of the block. The first two lists run in parallel and must have the same
// length.
struct SetCase {
  std::vector<std::string> args;
  Expected expected;
};

TEST(Set, EachSettingChangesItsOwnBytesAndNothingElse) {
  // The setup holds the options 0, 5, 5 and 1, and each case changes at least one byte; a setting
  // that matched the files would end with "nothing to change" instead of a save. The values 0 and
  // 255 are the ends of the color range, and 007 is read as the decimal 7. In the case with
  // several settings, background=1 reaches the three menus and menu.1.background=2 then replaces
  // it in the first, which leaves 2, 1, 1.
  const std::vector<SetCase> cases = {
      {{"--set", "background=9"}, {{{0, BACKGROUND}, {1, BACKGROUND}, {2, BACKGROUND}}, {9, 9, 9}, {}}},
      {{"--set", "selection=0"}, {{{0, SELECTION}, {1, SELECTION}, {2, SELECTION}}, {0, 0, 0}, {}}},
      {{"--set", "hot_key=255"}, {{{0, HOTKEY}, {1, HOTKEY}, {2, HOTKEY}}, {255, 255, 255}, {}}},
      {{"--set", "description_line=007"}, {{{0, DESCRIPTION}, {1, DESCRIPTION}, {2, DESCRIPTION}}, {7, 7, 7}, {}}},
      {{"--set", "menu.2.background=9"}, {{{1, BACKGROUND}}, {9}, {}}},
      {{"--set", "menu.1.selection=1"}, {{{0, SELECTION}}, {1}, {}}},
      {{"--set", "menu.3.hot_key=2"}, {{{2, HOTKEY}}, {2}, {}}},
      {{"--set", "menu.3.description_line=3"}, {{{2, DESCRIPTION}}, {3}, {}}},
      {{"--set", "updown_damping=9"}, {{}, {}, {{UPDOWN_DAMPING, 9}}}},
      {{"--set", "leftright_damping=0"}, {{}, {}, {{LEFTRIGHT_DAMPING, 0}}}},
      {{"--set", "allow_mouse_outside=yes"}, {{}, {}, {{ALLOW_MOUSE_OUTSIDE, 1}}}},
      {{"--set", "allow_mouse_outside=Y"}, {{}, {}, {{ALLOW_MOUSE_OUTSIDE, 1}}}},
      {{"--set", "allow_mouse_outside=1"}, {{}, {}, {{ALLOW_MOUSE_OUTSIDE, 1}}}},
      {{"--set", "keep_last_pick=no"}, {{}, {}, {{KEEP_LAST_PICK, 0}}}},
      {{"--set", "keep_last_pick=n"}, {{}, {}, {{KEEP_LAST_PICK, 0}}}},
      {{"--set", "keep_last_pick=0"}, {{}, {}, {{KEEP_LAST_PICK, 0}}}},
      // Several at once; a later one wins over an earlier one.
      {{"--set", "background=1", "--set", "menu.1.background=2", "--set", "updown_damping=3", "--set",
        "keep_last_pick=no"},
       {{{0, BACKGROUND}, {1, BACKGROUND}, {2, BACKGROUND}}, {2, 1, 1}, {{UPDOWN_DAMPING, 3}, {KEEP_LAST_PICK, 0}}}},
      // A value that the menu holds already, beside one that changes.
      {{"--set", "menu.1.background=31", "--set", "menu.2.background=1"}, {{{1, BACKGROUND}}, {1}, {}}},
  };
  for (const SetCase& c : cases) {
    // The first argument is the flag itself, so the label is the first setting.
    SCOPED_TRACE(c.args[1]);
    TempDir dir;
    Scene setup = write_setup(dir);
    RunResult r = kxtest::run_kxconfig(c.args, "", in_folder(dir));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Both lines are expected even when the settings touch one of the two files.
    EXPECT_EQ(r.out, "Saved.\nConfigured.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kx.mnu")), expected_menu_file(setup, c.expected)));
    EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kxres.exe")), expected_resident(setup, c.expected)));
  }
}

TEST(Set, TheBlockGetsTheMenuFileNameAsASaveSetsIt) {
  // The block names another menu file: a value it holds already still
  // changes the block, whose name a save sets.
  TempDir dir;
  Scene setup = write_setup(dir, "OTHER.MNU");
  // The 5 is what the block holds already, so the name OTHER.MNU is the sole difference between
  // the files and what a save would leave.
  RunResult r = kxtest::run_kxconfig({"--set", "updown_damping=5"}, "", in_folder(dir));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "Saved.\nConfigured.\n");
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kx.mnu")), setup.menu.bytes));
  // The four options stand in the order of their offsets: the mouse option, up/down damping,
  // left/right damping and the last pick. A whole new block is laid over the old one, which also
  // checks that nothing of the longer name OTHER.MNU stays behind.
  std::string block = fixture::resident_block("kx.mnu", {0, 5, 5, 1});
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kxres.exe")),
                                 fixture::with_bytes_at(setup.resident, fixture::STAND_IN_BLOCK_AT, block)));
}

// A refusal must come before the first write, so the cases with a good setting in front of a bad
// one matter most: the good one may not reach the files.
TEST(Set, BadKeysValuesAndMenuNumbersAreRefusedBeforeAnythingIsWritten) {
  struct Bad {
    std::vector<std::string> sets;
    std::string told;  // a part of the line on standard error
  };
  // Colors take plain decimal digits: a sign, a space, a fraction, a hexadecimal prefix or an
  // empty text is refused, and so is 99999999999, which is also too large for 32 bits. Leading
  // zeros are allowed in a value, as 007 above, but not in a menu number, as menu.01. Damping 10
  // and mouse option 2 would fit a byte; they are refused in view of what the block holds, which
  // the message tells.
  const std::vector<Bad> cases = {
      {{"backgrund=1"}, "--set backgrund=1: unknown key 'backgrund'"},
      {{"background"}, "--set background: not KEY=VALUE"},
      {{"=1"}, "unknown key ''"},
      {{"background=256"}, "'256' is not a color number from 0 to 255"},
      {{"background=-1"}, "'-1' is not a color number"},
      {{"background=+1"}, "'+1' is not a color number"},
      {{"background=0x10"}, "'0x10' is not a color number"},
      {{"background= 5"}, "' 5' is not a color number"},
      {{"background=5 "}, "'5 ' is not a color number"},
      {{"background="}, "'' is not a color number"},
      {{"background=1.0"}, "'1.0' is not a color number"},
      {{"background=99999999999"}, "is not a color number"},
      {{"menu.4.background=1"}, "--set menu.4.background=1: the menu file has no menu 4 (it has 3)"},
      {{"menu.0.background=1"}, "'menu.0.background' is no key"},
      {{"menu.01.background=1"}, "'menu.01.background' is no key"},
      {{"menu.x.background=1"}, "'menu.x.background' is no key"},
      {{"menu.1.updown_damping=1"}, "unknown key 'menu.1.updown_damping'"},
      {{"menu.1.=1"}, "unknown key 'menu.1.'"},
      {{"updown_damping=10"}, "--set updown_damping=10: 10 is not a damping factor from 0 to 9 (the block holds 5)"},
      {{"leftright_damping=256"}, "'256' is not a damping factor"},
      {{"allow_mouse_outside=2"}, "2 is not yes or no (the block holds 0)"},
      {{"keep_last_pick=maybe"}, "'maybe' is not yes or no"},
      {{"keep_last_pick=yess"}, "'yess' is not yes or no"},
      {{"Background=1"}, "unknown key 'Background'"},
      // A good setting beside a bad one: nothing of either is written.
      {{"background=1", "hot_key=999"}, "--set hot_key=999"},
      {{"background=1", "menu.9.hot_key=1"}, "no menu 9"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.sets[0]);
    TempDir dir;
    write_setup(dir);
    FileState menu = state_of(dir.file("kx.mnu")), resident = state_of(dir.file("kxres.exe"));
    std::vector<std::string> args;
    for (const std::string& set : c.sets) args.insert(args.end(), {"--set", set});
    RunResult r = kxtest::run_kxconfig(args, "", in_folder(dir));
    // A mistake in the settings has the status 2, whether it lies in the key, the value or the
    // menu number.
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("kxconfig: --set ", 0), 0u) << r.err;
    EXPECT_TRUE(kxtest::contains(r.err, c.told)) << r.err;
    // One newline means one message: no usage text follows it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(unchanged(menu, dir.file("kx.mnu")));
    EXPECT_TRUE(unchanged(resident, dir.file("kxres.exe")));
    EXPECT_EQ(kxtest::list_dir(dir.path()), (std::vector<std::string>{"kx.mnu", "kxres.exe"}));
  }
}

TEST(Set, SettingsTheFilesHoldWriteNothing) {
  // A block may hold bytes that no question would give (a damping factor of
  // 250, a yes/no byte of 7): handed back, they are accepted.
  const std::vector<std::vector<std::string>> cases = {
      {"--set", "menu.1.background=31"},
      {"--set", "updown_damping=250", "--set", "keep_last_pick=7"},
      {"--set", "menu.3.hot_key=79", "--set", "menu.3.hot_key=79", "--set", "leftright_damping=5"},
      {"--set", "allow_mouse_outside=no", "--set", "menu.2.description_line=63"},
  };
  // The settings match by value, not by form: 31 is 0x1f, 79 is 0x4f, 63 is 0x3f, and "no" is the
  // byte 0. Giving the same setting twice is no error.
  for (const auto& args : cases) {
    SCOPED_TRACE(args[1]);
    TempDir dir;
    Scene setup = write_setup(dir);
    // This block holds 250 as its up/down damping and 7 as its last pick option. Against the usual
    // block, with 5 and 1, the same settings would fall outside the allowed values.
    std::string resident = fixture::with_bytes_at(setup.resident, fixture::STAND_IN_BLOCK_AT,
                                                  fixture::resident_block("kx.mnu", {0, 250, 5, 7}));
    kxtest::write_file(dir.file("kxres.exe"), resident);
    // The states are taken after the second write of kxres.exe; taken before it, they would report
    // the test's own preparation as a change.
    FileState menu = state_of(dir.file("kx.mnu")), program = state_of(dir.file("kxres.exe"));
    RunResult r = kxtest::run_kxconfig(args, "", in_folder(dir));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kxconfig: nothing to change\n");
    EXPECT_TRUE(unchanged(menu, dir.file("kx.mnu")));
    EXPECT_TRUE(unchanged(program, dir.file("kxres.exe")));
  }
}

// The menu file is saved before the patch is tried and stays saved when the patch fails. With
// --strict the status alone differs, 3 instead of 0; both streams read the same.
TEST(Set, WithoutABlockTheMenuFileIsSavedAndThePatchFails) {
  for (bool strict : {false, true}) {
    TempDir dir;
    Scene setup = write_setup(dir);
    kxtest::write_file(dir.file("kxres.exe"), "no block here");
    std::vector<std::string> args = {"--set", "menu.2.hot_key=1", "--set", "updown_damping=3"};
    if (strict) args.push_back("--strict");
    RunResult r = kxtest::run_kxconfig(args, "", in_folder(dir));
    EXPECT_EQ(r.exit_status, strict ? 3 : 0) << r.err;
    EXPECT_EQ(r.out, "Saved.\nError - Unable to configure: kxres.exe\n");
    EXPECT_EQ(r.err, "kxconfig: kxres.exe: no configuration block found\n");
    EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kx.mnu")),
                                   expected_menu_file(setup, {{{1, HOTKEY}}, {1}, {}})));
    EXPECT_EQ(kxtest::read_file(dir.file("kxres.exe")), "no block here");
  }
  // A color the menu file holds, and no block to compare: nothing to change.
  TempDir dir;
  write_setup(dir);
  kxtest::write_file(dir.file("kxres.exe"), "no block here");
  FileState menu = state_of(dir.file("kx.mnu"));
  // Menu 2 has the hot key 0x34, which is 52. No block option is set here, so the missing block
  // does not count as something to change.
  RunResult r = kxtest::run_kxconfig({"--set", "menu.2.hot_key=52"}, "", in_folder(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "kxconfig: nothing to change\n");
  EXPECT_TRUE(unchanged(menu, dir.file("kx.mnu")));
}

TEST(Set, BackupKeepsBothOldFiles) {
  TempDir dir;
  Scene setup = write_setup(dir);
  // The setting concerns the menu file alone, and -v is needed for the line that names the backup.
  RunResult r = kxtest::run_kxconfig({"--backup", "--set", "selection=3", "-v"}, "", in_folder(dir));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "Saved.\nConfigured.\n");
  EXPECT_TRUE(kxtest::contains(r.err, "kxconfig: backup: kx.mnu~")) << r.err;
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kx.mnu~")), setup.menu.bytes));
  // The resident program gets its backup although its bytes come out the same, as the last check
  // shows.
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kxres.exe~")), setup.resident));
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kx.mnu")),
                                 expected_menu_file(setup, {{{0, SELECTION}, {1, SELECTION}, {2, SELECTION}}, {3, 3, 3}, {}})));
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kxres.exe")), setup.resident));
}

TEST(Set, DryRunTellsTheChangesAndWritesNothing) {
  TempDir dir;
  write_setup(dir);
  FileState menu = state_of(dir.file("kx.mnu")), resident = state_of(dir.file("kxres.exe"));
  // The two settings reach one menu and the block, so the report has a part for each of them;
  // menus 1 and 3 do not change and are not mentioned.
  RunResult r = kxtest::run_kxconfig({"-n", "--set", "menu.2.background=1", "--set", "updown_damping=3"}, "",
                                     in_folder(dir));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out,
            "menu 2: Utilities\n  background: 48 -> 1\n"
            "resident program: kxres.exe\n  host file: kxres.exe\n  up/down damping: 5 -> 3\n"
            "Nothing written (dry run).\n");
  EXPECT_EQ(r.err, "");
  // The state includes inode and modification time, so a file written back with its old bytes
  // would be noticed too.
  EXPECT_TRUE(unchanged(menu, dir.file("kx.mnu")));
  EXPECT_TRUE(unchanged(resident, dir.file("kxres.exe")));
}

// The bundled DOS drive, in a folder and in an image, named with '/' and a
// lower-case drive letter.
TEST(Set, DosPathsMayBeWrittenWithSlashesOnAFolderAndAnImageDrive) {
  if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("folder/MENU").c_str(), 0755), 0);
  // The host names differ in case from the path in the arguments: c:/menu/kx.mnu has to find
  // MENU/KX.MNU in the folder.
  kxtest::write_file(dir.file("folder/MENU/KX.MNU"), kxtest::example("dos/MENU/KX.MNU"));
  kxtest::write_file(dir.file("folder/MENU/kxres.exe"), kxtest::example("dos/MENU/kxres.exe"));
  fatimg::Image image = fatimg::make_example_image(dir.file("c.img"), 12, false);
  // The same arguments serve both drives; what KXCONFIG_DRIVE_C names, a folder or an image file,
  // is the one difference between the two runs.
  const std::vector<std::string> args = {"--set", "menu.2.hot_key=9", "--set", "updown_damping=3", "c:/menu/kx.mnu"};

  RunResult on_folder = kxtest::run_kxconfig(args, "", in_folder(dir, {"KXCONFIG_DRIVE_C=" + dir.file("folder")}));
  EXPECT_EQ(on_folder.exit_status, 0) << on_folder.err;
  EXPECT_EQ(on_folder.out, "Saved.\nConfigured.\n");
  RunResult on_image = kxtest::run_kxconfig(args, "", in_folder(dir, {"KXCONFIG_DRIVE_C=" + image.path}));
  EXPECT_EQ(on_image.exit_status, 0) << on_image.err;
  EXPECT_EQ(on_image.out, "Saved.\nConfigured.\n");

  // Both drives end with the same two files; the block names the menu file
  // by its DOS name, and the menu file still records the resident program
  // as it did.
  std::string menu = kxtest::read_file(dir.file("folder/MENU/KX.MNU"));
  std::string resident = kxtest::read_file(dir.file("folder/MENU/kxres.exe"));
  // The files are read out of the image with mtools, independently of the program, and compared
  // with those of the folder. The resident program is kxres.exe on the host and KXRES.EXE on the
  // image.
  EXPECT_TRUE(kxtest::same_bytes(fatimg::mread(image, "/MENU/KX.MNU"), menu));
  EXPECT_TRUE(kxtest::same_bytes(fatimg::mread(image, "/MENU/KXRES.EXE"), resident));
  std::string original = kxtest::example("dos/MENU/KX.MNU");
  // Setting a color changes a byte in place, so the menu file may not grow or shrink.
  ASSERT_EQ(menu.size(), original.size());
  EXPECT_EQ(menu.substr(0, 80), original.substr(0, 80));
  size_t block_at = resident.find(fixture::SIGNATURE);
  // The test stops here if the signature is not found; adding an offset to npos would wrap around
  // and compare some other part of the file.
  ASSERT_NE(block_at, std::string::npos);
  // The path has 14 characters, and the fifteenth is the NUL that ends it. The length is given
  // because a string made from the literal alone would stop before that NUL.
  EXPECT_EQ(resident.substr(block_at + fixture::MENU_PATH_AT, 15), std::string("C:\\MENU\\KX.MNU\0", 15));
  EXPECT_EQ(resident[block_at + UPDOWN_DAMPING], 3);
  std::string report;
  // The file system check looks at the image as a whole, so damage outside the two files would be
  // found as well.
  EXPECT_EQ(fatimg::fsck(image, &report), 0) << report;

  // --show takes the same names.
  RunResult shown = kxtest::run_kxconfig({"--show", "C:/MENU/KX.MNU"}, "",
                                         in_folder(dir, {"KXCONFIG_DRIVE_C=" + image.path}));
  EXPECT_EQ(shown.exit_status, 0) << shown.err;
  // The path was given with slashes and is reported with backslashes, in the form that the block
  // holds too.
  EXPECT_TRUE(kxtest::contains(shown.out, "menu file: C:\\MENU\\KX.MNU\n")) << shown.out;
  // The 9 is the hot key set above, read back from the image by a new run.
  EXPECT_TRUE(kxtest::contains(shown.out, "  hot key: 9\n")) << shown.out;
}

}  // namespace
