// --apply and the JSON a script reads, through the real program: what
// --show --json prints, whole or in part, applied from a file and from
// standard input; the round trip that changes nothing; documents refused
// with nothing written; --dry-run --json parsed; and standard output empty
// whenever a run with --json fails.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/e2e/json_value.h"
#include "tests/e2e/script_scene.h"
#include "tests/support/fat_images.h"
#include "tests/support/live_run.h"

namespace {

using namespace script_scene;
using kxtest::in_folder;

// The cases run the program in temporary folders and judge it by exit status, by the exact text on
// both output streams, and by the files left behind. Where a save is due, the files are compared
// with bytes computed from the Scene that write_setup returned; where none is due, with a state or
// a copy taken before the run, so that order matters. JSON is parsed into json::Value, and
// changes_of flattens its change list for one comparison. The statuses differ by cause: 2 for
// settings refused, 1 for a menu file, drive or variable that cannot be used, 3 for a failed patch
// under --strict.
constexpr size_t BACKGROUND = fixture::BACKGROUND, HOTKEY = fixture::HOTKEY;

TEST(Apply, PartOfTheShownObjectFromAFileOrStandardInput) {
  // Menu 1 is left out, and menu 3 gives hot key 79, the 0x4f it holds already, so neither appears
  // among the expected changes. The path, host file, offset, length and menu_file members carry
  // made-up values: they are accepted, and the expected bytes show no trace of them.
  const std::string document =
      "{\"menus\": [{\"number\": 2, \"title\": \"Utilities\", \"hot_key\": 1},\n"
      "            {\"number\": 3, \"background\": 2, \"hot_key\": 79}],\n"
      " \"resident_program\": {\"path\": \"elsewhere.exe\", \"host_file\": null,\n"
      "                      \"block\": {\"offset\": 1, \"length\": 2, \"menu_file\": \"X\", \"keep_last_pick\": 0,\n"
      "                                \"allow_mouse_outside\": true}}}";
  // Menu indexes count from 0 here and menu numbers from 1 in the document, so {1, HOTKEY} with
  // the value 1 is menu 2's hot key. In the block, the number 0 and the boolean true are both
  // taken as yes/no values and end as the bytes 0 and 1.
  const Expected expected{{{1, HOTKEY}, {2, BACKGROUND}}, {1, 2}, {{KEEP_LAST_PICK, 0}, {ALLOW_MOUSE_OUTSIDE, 1}}};
  for (bool from_stdin : {false, true}) {
    SCOPED_TRACE(from_stdin ? "standard input" : "file");
    TempDir dir;
    Scene scene = write_setup(dir);
    kxtest::write_file(dir.file("settings.json"), document);
    // The name "-" makes the program read the document from its standard input; in the other pass
    // that input is empty, so the settings can come from nowhere but the file.
    RunResult r = from_stdin ? kxtest::run_kxconfig({"--apply", "-"}, document, in_folder(dir))
                             : kxtest::run_kxconfig({"--apply", "settings.json"}, "", in_folder(dir));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "Saved.\nConfigured.\n");
    EXPECT_EQ(r.err, "");
    // The whole files are compared, so a stray change outside the bytes named in Expected fails as
    // well.
    EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kx.mnu")), expected_menu_file(scene, expected)));
    EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kxres.exe")), expected_resident(scene, expected)));
  }
}

// The first half needs inode and modification time to show that no file was rewritten with equal
// bytes; the second half needs equal bytes alone, as the two folders hold different files.
TEST(Apply, WhatShowPrintedChangesNothingAndCarriesASetupOver) {
  // Handed back as it is, through a pipe: nothing to change.
  TempDir dir;
  write_setup(dir);
  FileState menu = state_of(dir.file("kx.mnu")), resident = state_of(dir.file("kxres.exe"));
  std::string out;
  std::string program = kxtest::quote(kxtest::program_path());
  // The shell binds the pipe tighter than &&, so both programs run in the folder. The redirection
  // belongs to the second program, and the status of the pipe is that of the second program too:
  // the text and the 0 both speak for --apply.
  ASSERT_EQ(kxtest::shell("cd " + kxtest::quote(dir.path()) + " && " + program + " --show --json | " + program +
                              " --apply - 2>&1",
                          &out),
            0);
  EXPECT_EQ(out, "kxconfig: nothing to change\n");
  EXPECT_TRUE(unchanged(menu, dir.file("kx.mnu")));
  EXPECT_TRUE(unchanged(resident, dir.file("kxres.exe")));

  // A setup changed by --set, shown and applied to a copy of the old setup:
  // the copy ends with the same bytes.
  TempDir changed, copy;
  write_setup(changed);
  write_setup(copy);
  // Each value differs from the one written by write_setup: hot key 30 becomes 3, background 78
  // becomes 200, the damping 5 becomes 8 and the mouse option 0 becomes 1. A value already held
  // would prove nothing about the copy.
  RunResult set = kxtest::run_kxconfig({"--set", "menu.1.hot_key=3", "--set", "menu.3.background=200", "--set",
                                        "leftright_damping=8", "--set", "allow_mouse_outside=yes"},
                                       "", in_folder(changed));
  // The later runs build on this one, so a failure here ends the test instead of comparing two
  // setups that were never changed.
  ASSERT_EQ(set.exit_status, 0) << set.err;
  RunResult shown = kxtest::run_kxconfig({"--show", "--json"}, "", in_folder(changed));
  ASSERT_EQ(shown.exit_status, 0) << shown.err;
  RunResult applied = kxtest::run_kxconfig({"--apply", "-"}, shown.out, in_folder(copy));
  EXPECT_EQ(applied.exit_status, 0) << applied.err;
  EXPECT_EQ(applied.out, "Saved.\nConfigured.\n");
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(copy.file("kx.mnu")), kxtest::read_file(changed.file("kx.mnu"))));
  EXPECT_TRUE(
      kxtest::same_bytes(kxtest::read_file(copy.file("kxres.exe")), kxtest::read_file(changed.file("kxres.exe"))));
}

// Every case starts from a new setup, so a document that did get written could not disturb the
// next one.
TEST(Apply, DocumentsThatDoNotFitAreRefusedWithNothingWritten) {
  // The text in told is a part of the message, not the whole of it; some cases include the
  // document's name, which shows that the message starts from the file at fault.
  struct Bad {
    std::string document;
    std::string told;
  };
  // Places in the messages count array elements from 0, while menu numbers count from 1: in the
  // fourth case menus[1] is the second element, and it asks for menu 4. Numbers must be written as
  // whole numbers, so 31.0 is refused although it equals 31. A member given twice is an error,
  // unlike a repeated --set. The last document is refused because the byte FFh cannot occur in
  // UTF-8.
  const std::vector<Bad> cases = {
      {"{\"menus\": [{\"number\": 1, \"title\": \"Main menu\", \"background\": 1}]}",
       "settings.json: menus[0].title: menu 1 has another title in the menu file"},
      {"{\"menus\": [{\"number\": 2, \"title\": null}]}", "menus[0].title: menu 2 has another title"},
      {"{\"menus\": [{\"number\": 4, \"background\": 1}]}", "menus[0]: the menu file has no menu 4 (it has 3)"},
      {"{\"menus\": [{\"number\": 1}, {\"number\": 4}]}", "menus[1]: the menu file has no menu 4 (it has 3)"},
      {"{\"menus\": [{\"number\": 1, \"backgrund\": 1}]}", "menus[0].backgrund: unknown member"},
      {"{\"menus\": [{\"number\": 1, \"updown_damping\": 1}]}", "menus[0].updown_damping: unknown member"},
      {"{\"menus\": [{\"background\": 1}]}", "menus[0]: no \"number\""},
      {"{\"menus\": [{\"number\": 0}]}", "menus[0].number: 0 is not a menu number"},
      {"{\"menus\": [{\"number\": 1}, {\"number\": 1}]}", "menus[1]: menu 1 is given twice"},
      {"{\"menus\": [{\"number\": 1, \"background\": 1, \"background\": 2}]}", "member \"background\" is given twice"},
      {"{\"menus\": [{\"number\": 1, \"background\": 256}]}", "menus[0].background: 256 is not a color number"},
      {"{\"menus\": [{\"number\": 1, \"background\": -1}]}", "menus[0].background: -1 is not a color number"},
      {"{\"menus\": [{\"number\": 1, \"background\": 31.0}]}", "31.0 is not a color number"},
      {"{\"menus\": [{\"number\": 1, \"background\": \"31\"}]}", "\"31\" is not a color number"},
      {"{\"menus\": [{\"number\": 1, \"background\": null}]}", "null is not a color number"},
      {"{\"menus\": {}}", "menus: not an array"},
      {"{\"resident_program\": {\"block\": {\"updown_damping\": 10}}}",
       "resident_program.block.updown_damping: 10 is not a damping factor from 0 to 9 (the block holds 5)"},
      {"{\"resident_program\": {\"block\": {\"keep_last_pick\": 2}}}", "2 is not yes or no"},
      {"{\"resident_program\": {\"block\": {\"background\": 1}}}", "resident_program.block.background: unknown member"},
      {"{\"resident_program\": {\"colour\": 1}}", "resident_program.colour: unknown member"},
      {"{\"format\": 2}", "format 2 is not known"},
      {"{\"colors\": []}", "colors: unknown member"},
      {"[]", "settings.json: not a JSON object"},
      {"", "settings.json: not valid JSON"},
      {"{\"menus\": [],}", "settings.json: not valid JSON"},
      {"{\"menus\": []} {}", "settings.json: not valid JSON"},
      {"{\"menus\": [{\"number\": 1, \"title\": \"\xff\"}]}", "settings.json: not valid JSON"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.document);
    TempDir dir;
    write_setup(dir);
    kxtest::write_file(dir.file("settings.json"), c.document);
    // Both states are taken after the setup is complete and before the run; taken later, they
    // would hide a write.
    FileState menu = state_of(dir.file("kx.mnu")), resident = state_of(dir.file("kxres.exe"));
    RunResult r = kxtest::run_kxconfig({"--apply", "settings.json"}, "", in_folder(dir));
    // Status 2 marks settings that were refused, apart from the 1 of a menu file that cannot be
    // opened.
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(kxtest::contains(r.err, c.told)) << r.err;
    EXPECT_TRUE(unchanged(menu, dir.file("kx.mnu")));
    EXPECT_TRUE(unchanged(resident, dir.file("kxres.exe")));
  }
  // A folder or a device is never read as the document.
  TempDir dir;
  write_setup(dir);
  // The device /dev/zero has no end, so a program that tried to read it whole would never come
  // back. The third path names a file that does not exist; it ends with the same status and the
  // same form of message.
  for (const std::string& path : {dir.path(), std::string("/dev/zero"), dir.file("none.json")}) {
    RunResult r = kxtest::run_kxconfig({"--apply", path}, "", in_folder(dir));
    EXPECT_EQ(r.exit_status, 2) << path;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(kxtest::contains(r.err, "kxconfig: " + path + ": ")) << r.err;
  }
}

TEST(Apply, AForeignTitleIsTheOnlyCheckOfWhereTheObjectCameFrom) {
  // The bundled example's object applied to the three-menu setup: its first
  // title is another one.
  TempDir example, dir;
  kxtest::write_example(example);
  write_setup(dir);
  RunResult shown = kxtest::run_kxconfig({"--show", "--json"}, "", in_folder(example));
  ASSERT_EQ(shown.exit_status, 0);
  // The object goes through standard input, so the message names "standard input" where a document
  // in a file is named by its path.
  RunResult r = kxtest::run_kxconfig({"--apply", "-"}, shown.out, in_folder(dir));
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err,
            "kxconfig: standard input: menus[0].title: menu 1 has another title in the menu file (the settings are "
            "of another file)\n");
}

// The changes of a --dry-run --json object, one text each, in their order.
std::vector<std::string> changes_of(const json::Value& v) {
  // A menu change becomes "menu 2 background: 48 -> 31" and a change of the block
  // "resident_program updown_damping: 5 -> 3": the menu number is added only for the target
  // "menu". Strings are taken as they are, null is spelled out, and other values are printed as
  // whole numbers.
  std::vector<std::string> changes;
  for (const json::Value& change : v["changes"].items) {
    std::string text = change["target"].text + " ";
    if (change["target"].text == "menu") text += std::to_string(static_cast<int>(change["menu"].number)) + " ";
    text += change["field"].text + ": ";
    for (const char* side : {"old", "new"}) {
      const json::Value& value = change[side];
      text += value.kind == json::Value::STRING ? value.text
              : value.is_null()                 ? "null"
                                                : std::to_string(static_cast<int>(value.number));
      // The arrow follows the old value alone; the first letter is enough to tell "old" from
      // "new".
      if (side[0] == 'o') text += " -> ";
    }
    changes.push_back(text);
  }
  return changes;
}

TEST(DryRunJson, TellsTheChangesAndWhatTheSaveWouldMeetAndWritesNothing) {
  TempDir dir;
  // The block is made to name OLD.MNU, so that the run has one more change to tell than the
  // settings ask for: the menu file name that a save puts into the block.
  write_setup(dir, "OLD.MNU");
  FileState menu = state_of(dir.file("kx.mnu")), resident = state_of(dir.file("kxres.exe"));
  RunResult r = kxtest::run_kxconfig(
      {"-n", "--json", "--set", "menu.2.hot_key=1", "--set", "background=31", "--set", "updown_damping=3"}, "",
      in_folder(dir));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  json::Value v = json::parse(r.out);
  // The order of the members is checked as well as their names, since field_order keeps them as
  // they were printed.
  EXPECT_EQ(v.field_order, (std::vector<std::string>{"format", "menu_file", "nothing_to_change", "changes", "save",
                                                     "patch", "backups"}));
  EXPECT_EQ(v["format"].number, 1);
  EXPECT_EQ(v["menu_file"].text, "kx.mnu");
  EXPECT_FALSE(v["nothing_to_change"].boolean);
  // The background of 31 is meant for all three menus, but menu 1 holds 0x1f, which is 31, and so
  // is not listed. The changes stand in the order of the menus and their fields, not of the
  // arguments: menu 2's background comes before its hot key, which was given first.
  EXPECT_EQ(changes_of(v), (std::vector<std::string>{"menu 2 background: 48 -> 31", "menu 2 hot_key: 52 -> 1",
                                                     "menu 3 background: 78 -> 31",
                                                     "resident_program updown_damping: 5 -> 3",
                                                     "resident_program menu_file: OLD.MNU -> kx.mnu"}));
  EXPECT_TRUE(v["save"]["would_succeed"].boolean);
  EXPECT_TRUE(v["save"]["reason"].is_null());
  EXPECT_TRUE(v["patch"]["would_succeed"].boolean);
  EXPECT_TRUE(v["backups"]["menu_file"].is_null());
  // The states were taken before the run, so even a rewrite with the same bytes would show.
  EXPECT_TRUE(unchanged(menu, dir.file("kx.mnu")));
  EXPECT_TRUE(unchanged(resident, dir.file("kxres.exe")));

  // Backups that would be made are named.
  RunResult backed = kxtest::run_kxconfig({"-n", "--json", "--backup", "--set", "background=1"}, "", in_folder(dir));
  ASSERT_EQ(backed.exit_status, 0) << backed.err;
  json::Value b = json::parse(backed.out);
  EXPECT_EQ(b["backups"]["menu_file"].text, "kx.mnu~");
  EXPECT_EQ(b["backups"]["resident_program"].text, "kxres.exe~");
  // The names with "~" are told but not made: the folder still holds its two files.
  EXPECT_EQ(kxtest::list_dir(dir.path()), (std::vector<std::string>{"kx.mnu", "kxres.exe"}));
}

TEST(DryRunJson, APatchThatWouldFailAndNothingToChange) {
  TempDir dir;
  write_setup(dir);
  // The resident program is replaced by a text without a block, so there is no old value to set
  // against keep_last_pick.
  kxtest::write_file(dir.file("kxres.exe"), "no block here");
  RunResult r = kxtest::run_kxconfig({"-n", "--json", "--strict", "--set", "keep_last_pick=yes"}, "", in_folder(dir));
  // The status 3 comes from --strict together with the patch that would fail; the JSON is printed
  // all the same.
  EXPECT_EQ(r.exit_status, 3) << r.err;
  json::Value v = json::parse(r.out);
  // The change list is empty because no block could be compared, yet nothing_to_change is false: a
  // block setting was asked for and cannot be shown to hold already. The two members must not be
  // derived from each other.
  EXPECT_TRUE(v["changes"].items.empty());
  EXPECT_FALSE(v["nothing_to_change"].boolean);
  EXPECT_TRUE(v["save"]["would_succeed"].boolean);
  EXPECT_FALSE(v["patch"]["would_succeed"].boolean);
  EXPECT_EQ(v["patch"]["reason"].text, "no configuration block found");

  TempDir same;
  write_setup(same);
  // Menu 1 already has the background 0x1f, that is 31.
  RunResult nothing = kxtest::run_kxconfig({"-n", "--json", "--set", "menu.1.background=31"}, "", in_folder(same));
  EXPECT_EQ(nothing.exit_status, 0);
  // The notice goes to standard error, so standard output remains one JSON object that can be
  // parsed.
  EXPECT_EQ(nothing.err, "kxconfig: nothing to change\n");
  json::Value n = json::parse(nothing.out);
  EXPECT_TRUE(n["nothing_to_change"].boolean);
  EXPECT_TRUE(n["changes"].items.empty());
}

TEST(DryRunJson, ASaveThatWouldFailEndsAsTheSaveWould) {
  if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
  TempDir dir;
  fatimg::Image image = fatimg::make_example_image(dir.file("c.img"), 12, false);
  // The attribute is set inside the FAT image, not on the image file, so the reason for the
  // refusal comes from the DOS side.
  fatimg::mattrib(image, "+r", "/MENU/KX.MNU");
  RunOptions options = in_folder(dir, {"KXCONFIG_DRIVE_C=" + image.path});
  // The image is kept whole, since a write to its FAT or directory would count as a change even if
  // the menu file came out the same.
  std::string before = kxtest::read_file(image.path);
  RunResult dry = kxtest::run_kxconfig({"-n", "--json", "--set", "menu.4.hot_key=1", "c:/menu/kx.mnu"}, "", options);
  EXPECT_EQ(dry.exit_status, 1);
  EXPECT_EQ(dry.err, "");
  json::Value v = json::parse(dry.out);
  // The change is still listed when the save would fail: what was asked for and whether it can be
  // written are told separately.
  EXPECT_EQ(changes_of(v), (std::vector<std::string>{"menu 4 hot_key: 15 -> 1"}));
  EXPECT_FALSE(v["save"]["would_succeed"].boolean);
  EXPECT_EQ(v["save"]["reason"].text, "\\MENU\\KX.MNU has the DOS read-only attribute");
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(image.path), before));
  RunResult real = kxtest::run_kxconfig({"--set", "menu.4.hot_key=1", "c:/menu/kx.mnu"}, "", options);
  EXPECT_EQ(real.exit_status, 1);
  EXPECT_EQ(real.out, "Unable to create new menu file.\n");
  // The real run must give the reason that the dry run foretold, which ties the two together
  // without fixing the rest of the message.
  EXPECT_TRUE(kxtest::contains(real.err, v["save"]["reason"].text)) << real.err;
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(image.path), before));
}

// Runs with --json that fail: standard output stays empty, the message is
// on standard error, whatever the failure.
TEST(JsonOutput, EveryFailureLeavesStandardOutputEmpty) {
  TempDir dir;
  write_setup(dir);
  kxtest::write_file(dir.file("not.mnu"), "not a menu file");
  struct Failure {
    std::vector<std::string> env;
    std::string menu_file;
    std::string told;
  };
  // The first four fail on the environment and the last three on the menu file: one missing, one
  // with other contents, and one on drive C: without a variable to say where that drive is. The
  // second gives an existing file that is no disk image.
  const std::vector<Failure> cases = {
      {{"KXCONFIG_DRIVE_C=" + dir.file("none")}, "kx.mnu", "kxconfig: KXCONFIG_DRIVE_C must name"},
      {{"KXCONFIG_DRIVE_C=" + dir.file("kx.mnu")}, "kx.mnu", "kxconfig: KXCONFIG_DRIVE_C must name"},
      {{"KXCONFIG_DRIVE_C_PARTITION=2"}, "kx.mnu", "kxconfig: KXCONFIG_DRIVE_C_PARTITION is set"},
      {{"KXCONFIG_BACKUP=sometimes"}, "kx.mnu", "kxconfig: KXCONFIG_BACKUP must be one of"},
      {{}, "none.mnu", "kxconfig: Unable to open menu file: none.mnu\n"},
      {{}, "not.mnu", "kxconfig: 'not.mnu' is not an Orlavex file."},
      {{}, "C:/MENU/KX.MNU", "kxconfig: Unable to open menu file: C:/MENU/KX.MNU\n"},
  };
  for (const Failure& c : cases) {
    // Both ways to ask for JSON go through the same failures, so neither can print a part of an
    // object before the failure is found.
    for (bool show : {true, false}) {
      SCOPED_TRACE(c.told + (show ? " (--show --json)" : " (--dry-run --json)"));
      std::vector<std::string> args = show ? std::vector<std::string>{"--show", "--json", c.menu_file}
                                           : std::vector<std::string>{"-n", "--json", "--set", "background=1",
                                                                      c.menu_file};
      RunResult r = kxtest::run_kxconfig(args, "", in_folder(dir, c.env));
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.out, "");
      // The message must begin with the expected text, so nothing may come before it on standard
      // error.
      EXPECT_EQ(r.err.rfind(c.told, 0), 0u) << r.err;
    }
  }
}

TEST(JsonOutput, AnImageThatAnotherRunHoldsGivesJsonOrNothing) {
  if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
  TempDir dir;
  fatimg::Image image = fatimg::make_example_image(dir.file("c.img"), 12, false);
  RunOptions options = in_folder(dir, {"KXCONFIG_DRIVE_C=" + image.path, "KXCONFIG_DISPLAY=none"});
  kxtest::LiveRun holder(kxtest::program_path(), {"C:\\MENU\\KX.MNU"}, options);
  // The prompt shows that the holder is in the middle of its dialogue; without this wait the next
  // runs could start before it holds the image.
  ASSERT_TRUE(holder.wait_for("Enter the background color number"));
  RunResult shown = kxtest::run_kxconfig({"--show", "--json", "C:\\MENU\\KX.MNU"}, "", options);
  // Either outcome is accepted for --show: a whole JSON object with status 0, or nothing on
  // standard output. What must not happen is a failure after some output.
  if (shown.exit_status == 0)
    EXPECT_NO_THROW(json::parse(shown.out)) << shown.out;
  else
    EXPECT_EQ(shown.out, "");
  RunResult dry = kxtest::run_kxconfig({"-n", "--json", "--set", "background=1", "C:\\MENU\\KX.MNU"}, "", options);
  EXPECT_EQ(dry.exit_status, 1);
  EXPECT_EQ(dry.out, "");
  EXPECT_TRUE(kxtest::contains(dry.err, "in use by another run")) << dry.err;
  // The holder is answered last, because the two runs above need it alive. Its input is eight
  // empty lines and then an n.
  holder.finish("\n\n\n\n\n\n\n\nn\n");
}

}  // namespace
