// --show and --show --json through the real program: the bundled examples,
// a file without menus, resident programs without a block or with bytes
// kxconfig never writes, a DOS drive folder, and runs that cannot load the
// menu file. The JSON is parsed (strictly) and checked against the
// documented fields, and --show never changes a file.
#include <gtest/gtest.h>

#include <set>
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

std::string example(const std::string& name) { return kxtest::read_file(kxtest::source_path("examples/" + name)); }

RunOptions in_folder(const TempDir& dir, std::vector<std::string> env = {}) {
  RunOptions options;
  options.cwd = dir.path();
  options.env = std::move(env);
  return options;
}

// The documented fields, each with its kinds (a field that may be null lists
// NUL too); every field is always there and no other is.
using Kinds = std::set<json::Value::Kind>;
using Schema = std::vector<std::pair<std::string, Kinds>>;
const Kinds NUMBER{json::Value::NUMBER}, STRING{json::Value::STRING}, ARRAY{json::Value::ARRAY};
const Kinds STRING_OR_NULL{json::Value::STRING, json::Value::NUL};
const Kinds NUMBER_OR_NULL{json::Value::NUMBER, json::Value::NUL};
const Kinds OBJECT_OR_NULL{json::Value::OBJECT, json::Value::NUL};
const Kinds OBJECT{json::Value::OBJECT};

const Schema TOP = {{"menu_file", STRING}, {"menus", ARRAY}, {"resident_program", OBJECT}};
const Schema MENU = {{"number", NUMBER},    {"title", STRING},   {"background", NUMBER},
                     {"selection", NUMBER}, {"hot_key", NUMBER}, {"description_line", NUMBER}};
const Schema RESIDENT = {{"path", STRING},           {"host_file", STRING_OR_NULL},
                         {"host_file_status", STRING}, {"host_file_detail", STRING_OR_NULL},
                         {"block_status", STRING},   {"block_detail", STRING_OR_NULL},
                         {"block", OBJECT_OR_NULL}};
const Schema BLOCK = {{"offset", NUMBER},
                      {"length", NUMBER},
                      {"allow_mouse_outside", NUMBER_OR_NULL},
                      {"updown_damping", NUMBER_OR_NULL},
                      {"leftright_damping", NUMBER_OR_NULL},
                      {"keep_last_pick", NUMBER_OR_NULL},
                      {"menu_file", STRING_OR_NULL}};
const std::set<std::string> HOST_FILE_STATUSES = {"found",   "no_drive", "not_found",     "ambiguous",
                                                   "refused", "too_long", "listing_failed"};
const std::set<std::string> BLOCK_STATUSES = {"found", "not_read", "unreadable", "not_regular", "no_signature"};

::testing::AssertionResult matches(const json::Value& v, const Schema& schema, const std::string& where) {
  if (v.kind != json::Value::OBJECT) return ::testing::AssertionFailure() << where << " is no object";
  std::vector<std::string> expected;
  for (const auto& [name, kinds] : schema) {
    expected.push_back(name);
    auto found = v.fields.find(name);
    if (found == v.fields.end()) return ::testing::AssertionFailure() << where << " lacks " << name;
    if (!kinds.count(found->second.kind))
      return ::testing::AssertionFailure() << where << "." << name << " has kind " << found->second.kind;
  }
  if (v.field_order != expected) return ::testing::AssertionFailure() << where << " has other or repeated fields";
  return ::testing::AssertionSuccess();
}

// Parses the output of --show --json and checks it against the documented
// fields throughout.
json::Value valid_show_json(const std::string& out) {
  json::Value v = json::parse(out);
  EXPECT_TRUE(matches(v, TOP, "top"));
  for (size_t i = 0; i < v["menus"].items.size(); ++i) {
    EXPECT_TRUE(matches(v["menus"][i], MENU, "menu " + std::to_string(i)));
    EXPECT_EQ(v["menus"][i]["number"].number, static_cast<double>(i + 1));
  }
  const json::Value& resident = v["resident_program"];
  EXPECT_TRUE(matches(resident, RESIDENT, "resident_program"));
  EXPECT_TRUE(HOST_FILE_STATUSES.count(resident["host_file_status"].text)) << resident["host_file_status"].text;
  EXPECT_TRUE(BLOCK_STATUSES.count(resident["block_status"].text)) << resident["block_status"].text;
  EXPECT_EQ(resident["host_file"].is_null(), resident["host_file_status"].text != "found");
  EXPECT_EQ(resident["block"].is_null(), resident["block_status"].text != "found");
  if (!resident["block"].is_null()) {
    EXPECT_TRUE(matches(resident["block"], BLOCK, "block"));
  }
  return v;
}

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

class ShowExample : public ::testing::Test {
 protected:
  void SetUp() override {
    kxtest::write_file(dir.file("kx.mnu"), example("kx.mnu"));
    kxtest::write_file(dir.file("kxres.exe"), example("kxres.exe"));
  }
  TempDir dir;
};

TEST_F(ShowExample, TextFormShowsEveryMenuAndTheBlockAndChangesNothing) {
  struct stat menu_before, resident_before, menu_after, resident_after;
  ASSERT_EQ(stat(dir.file("kx.mnu").c_str(), &menu_before), 0);
  ASSERT_EQ(stat(dir.file("kxres.exe").c_str(), &resident_before), 0);
  RunResult r = kxtest::run_kxconfig({"--show"}, "", in_folder(dir));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, EXAMPLE_TEXT);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kx.mnu")), example("kx.mnu")));
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kxres.exe")), example("kxres.exe")));
  ASSERT_EQ(stat(dir.file("kx.mnu").c_str(), &menu_after), 0);
  ASSERT_EQ(stat(dir.file("kxres.exe").c_str(), &resident_after), 0);
  EXPECT_EQ(menu_before.st_ino, menu_after.st_ino);
  EXPECT_EQ(menu_before.st_mtim.tv_nsec, menu_after.st_mtim.tv_nsec);
  EXPECT_EQ(resident_before.st_mtim.tv_nsec, resident_after.st_mtim.tv_nsec);
  EXPECT_EQ(kxtest::list_dir(dir.path()), (std::vector<std::string>{"kx.mnu", "kxres.exe"}));
}

TEST_F(ShowExample, JsonHoldsTheSameValues) {
  RunResult r = kxtest::run_kxconfig({"--show", "--json", "kx.mnu"}, "", in_folder(dir));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  json::Value v = valid_show_json(r.out);
  EXPECT_EQ(v["menu_file"].text, "kx.mnu");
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
  EXPECT_EQ(block["offset"].number, fixture::STAND_IN_BLOCK_AT);
  EXPECT_EQ(block["length"].number, 130);
  EXPECT_EQ(block["allow_mouse_outside"].number, 0);
  EXPECT_EQ(block["updown_damping"].number, 5);
  EXPECT_EQ(block["leftright_damping"].number, 5);
  EXPECT_EQ(block["keep_last_pick"].number, 1);
  EXPECT_EQ(block["menu_file"].text, "kx.mnu");
}

// A setup made in the test: a menu file recording `resident`, and the
// resident program's bytes (none: no such file).
struct ShowSetup {
  std::string what;
  std::vector<fixture::Menu> menus;
  std::string resident_bytes;
  bool resident_exists = true;
};

RunResult show(const TempDir& dir, const ShowSetup& setup, bool json_form) {
  kxtest::write_file(dir.file("kx.mnu"),
                     fixture::menu_file(fixture::header("kxres.exe"), setup.menus).bytes);
  if (setup.resident_exists) kxtest::write_file(dir.file("kxres.exe"), setup.resident_bytes);
  std::vector<std::string> args{"--show"};
  if (json_form) args.push_back("--json");
  return kxtest::run_kxconfig(args, "", in_folder(dir, {"LC_ALL=C.UTF-8"}));
}

TEST(Show, AFileWithoutMenus) {
  TempDir dir;
  ShowSetup setup{"no menus", {}, fixture::stand_in("kx.mnu")};
  RunResult text = show(dir, setup, false);
  EXPECT_EQ(text.exit_status, 0) << text.err;
  EXPECT_EQ(text.out.substr(0, text.out.find("resident program")), "menu file: kx.mnu\nmenus: 0\n");
  RunResult r = show(dir, setup, true);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  json::Value v = valid_show_json(r.out);
  EXPECT_TRUE(v["menus"].items.empty());
  EXPECT_EQ(v["resident_program"]["block_status"].text, "found");
}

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
  ASSERT_EQ(chmod(dir.file("kxres.exe").c_str(), 0), 0);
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
  EXPECT_EQ(v["resident_program"]["block_detail"].text, "Permission denied");
}

// Bytes that kxconfig never writes, and DOS texts with every kind of byte
// that JSON must escape or map: the title holds a quote, a backslash, ESC,
// DEL, 82h (e acute in code page 437), B3h (a box line) and FFh; the block's
// yes/no bytes hold 7 and 255, its menu file name 01h and 9Ah.
TEST(Show, OddBytesAreShownAsTheyAreAndEscapedInJson) {
  TempDir dir;
  fixture::Menu menu;
  menu.title = std::string("A\"b\\c\x1b[31m\x7f\x82\xb3\xff", 14);
  menu.colors[0] = 0xFF;
  std::string block = fixture::resident_block(std::string("\x01\x9a.mnu", 6), {7, 0, 255, 255});
  ShowSetup setup{"odd bytes", {menu}, fixture::filler(100) + block + fixture::filler(10, 230)};
  RunResult text = show(dir, setup, false);
  EXPECT_EQ(text.exit_status, 0) << text.err;
  EXPECT_NE(text.out.find("menu 1: A\"b\\c\\x1B[31m\\x7F\xc3\xa9\xe2\x94\x82\xc2\xa0\n"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  background: 255\n"), std::string::npos);
  EXPECT_NE(text.out.find("  mouse movement outside the menu: 7 (neither yes nor no)\n"), std::string::npos);
  EXPECT_NE(text.out.find("  left/right damping: 255\n"), std::string::npos);
  EXPECT_NE(text.out.find("  keep last pick: 255 (neither yes nor no)\n"), std::string::npos);
  EXPECT_NE(text.out.find("  menu file: \\x01\xc3\x9c.mnu\n"), std::string::npos) << text.out;

  RunResult r = show(dir, setup, true);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("\"title\": \"A\\\"b\\\\c\\u001B[31m\\u007F\xc3\xa9\xe2\x94\x82\xc2\xa0\""),
            std::string::npos)
      << r.out;
  json::Value v = valid_show_json(r.out);
  EXPECT_EQ(v["menus"][0]["title"].text, "A\"b\\c\x1b[31m\x7f\xc3\xa9\xe2\x94\x82\xc2\xa0");
  const json::Value& b = v["resident_program"]["block"];
  EXPECT_EQ(b["offset"].number, 100);
  EXPECT_EQ(b["allow_mouse_outside"].number, 7);
  EXPECT_EQ(b["leftright_damping"].number, 255);
  EXPECT_EQ(b["keep_last_pick"].number, 255);
  EXPECT_EQ(b["menu_file"].text, "\x01\xc3\x9c.mnu");

  // Outside a UTF-8 locale the text form writes bytes 80h to FFh as \xNN.
  RunResult c = kxtest::run_kxconfig({"--show"}, "", in_folder(dir, {"LC_ALL=C"}));
  EXPECT_NE(c.out.find("menu 1: A\"b\\c\\x1B[31m\\x7F\\x82\\xB3\\xFF\n"), std::string::npos) << c.out;
}

// A block that the end of the file cuts short: the fields past the end are
// null, and the text form says so.
TEST(Show, ABlockCutShortByTheEndOfTheFile) {
  TempDir dir;
  std::string block = fixture::resident_block("kx.mnu", {1, 3, 4, 0}).substr(0, 95);
  ShowSetup setup{"cut short", {fixture::Menu{}}, fixture::filler(50) + block};
  RunResult text = show(dir, setup, false);
  EXPECT_NE(text.out.find("  block: cut short by the end of the file, 95 of 130 bytes\n"
                          "  mouse movement outside the menu: yes\n"
                          "  up/down damping: 3\n"
                          "  left/right damping: (not in the file)\n"),
            std::string::npos)
      << text.out;
  RunResult r = show(dir, setup, true);
  json::Value v = valid_show_json(r.out);
  const json::Value& b = v["resident_program"]["block"];
  EXPECT_EQ(b["length"].number, 95);
  EXPECT_EQ(b["updown_damping"].number, 3);
  EXPECT_TRUE(b["leftright_damping"].is_null());
  EXPECT_TRUE(b["keep_last_pick"].is_null());
  EXPECT_EQ(b["menu_file"].text, "kx.mnu");
}

// The bundled DOS setup: the resident program is found through the drive's
// folder, and without the drive's variable the reason is given.
TEST(Show, ADosDriveFolder) {
  std::string drive = kxtest::source_path("examples/dos");
  std::string menu = drive + "/MENU/KX.MNU";
  RunOptions options;
  options.env = {"KXCONFIG_DRIVE_C=" + drive};
  RunResult r = kxtest::run_kxconfig({"--show", "--json", menu}, "", options);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  json::Value v = valid_show_json(r.out);
  const json::Value& resident = v["resident_program"];
  EXPECT_EQ(resident["path"].text, "C:\\MENU\\KXRES.EXE");
  EXPECT_EQ(resident["host_file_status"].text, "found");
  const std::string& host = resident["host_file"].text;
  EXPECT_EQ(host.substr(host.size() - 15), "/MENU/kxres.exe") << host;
  EXPECT_EQ(resident["block"]["menu_file"].text, "C:\\MENU\\KX.MNU");

  RunResult text = kxtest::run_kxconfig({"--show", menu}, "", options);
  EXPECT_NE(text.out.find("resident program: C:\\MENU\\KXRES.EXE\n  host file: /"), std::string::npos) << text.out;

  // The menu file named by its DOS path, as a run takes it.
  RunResult by_dos_name = kxtest::run_kxconfig({"--show", "--json", "C:\\MENU\\KX.MNU"}, "", options);
  ASSERT_EQ(by_dos_name.exit_status, 0) << by_dos_name.out << by_dos_name.err;
  EXPECT_EQ(valid_show_json(by_dos_name.out)["menus"].items.size(), v["menus"].items.size());

  RunResult without = kxtest::run_kxconfig({"--show", "--json", menu}, "", {});
  ASSERT_EQ(without.exit_status, 0) << without.err;
  v = valid_show_json(without.out);
  EXPECT_EQ(v["resident_program"]["host_file_status"].text, "no_drive");
  EXPECT_NE(v["resident_program"]["host_file_detail"].text.find("KXCONFIG_DRIVE_C"), std::string::npos);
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
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Unable to open menu file: none.mnu"), std::string::npos) << r.err;

  kxtest::write_file(dir.file("bad.mnu"), "not a menu file\n");
  text = kxtest::run_kxconfig({"--show", "bad.mnu"}, "", in_folder(dir));
  EXPECT_EQ(text.exit_status, 1);
  EXPECT_EQ(text.out, "'bad.mnu' is not an Orlavex file.\n");
}

TEST(Show, JsonWithoutShowIsRefused) {
  TempDir dir;
  RunResult r = kxtest::run_kxconfig({"--json"}, "", in_folder(dir));
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("--json"), std::string::npos);
}

}  // namespace
