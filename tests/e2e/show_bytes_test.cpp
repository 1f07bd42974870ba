// --show and --show --json on what a setup may hold beyond what kxconfig
// writes: bytes of every kind in titles and DOS names, option bytes that are
// neither yes nor no, a block cut short by the end of its file, and a DOS
// drive folder, where the resident program and the menu file are found by
// their DOS paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/show_scene.h"

namespace {

using namespace show_scene;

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

// Host names may hold C1 controls too: CSI as a lone 9Bh byte (8-bit
// terminals) and as C2 9B (U+009B in UTF-8), which a terminal may obey like
// ESC [. The text form shows each such byte as \xNN, in the host file line
// and in the reason it was not found; the JSON holds the same characters,
// written \u00XX, so that no name sends the terminal a sequence.
TEST(Show, CsiInHostNamesIsWrittenAsEscapes) {
  const std::string csi_name("k\xc2\x9b" "31m\x9b" "2J.exe", 13);
  struct Case {
    const char* what;
    bool exists;
    std::string shown;  // the text form's line
  } cases[] = {
      {"found", true, "  host file: k\\xC2\\x9B31m\\x9B2J.exe\n"},
      {"not found", false, "no name like k\\xC2\\x9B31m\\x9B2J.exe in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    kxtest::write_file(dir.file("kx.mnu"), fixture::menu_file(fixture::header(csi_name), {fixture::Menu{}}).bytes);
    if (c.exists) kxtest::write_file(dir.file(csi_name), example("kxres.exe"));
    RunResult text = kxtest::run_kxconfig({"--show"}, "", in_folder(dir, {"LC_ALL=C.UTF-8"}));
    EXPECT_EQ(text.exit_status, 0) << text.err;
    EXPECT_NE(text.out.find(c.shown), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find('\x9b'), std::string::npos) << text.out;

    RunResult r = kxtest::run_kxconfig({"--show", "--json"}, "", in_folder(dir, {"LC_ALL=C.UTF-8"}));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out.find('\x9b'), std::string::npos) << r.out;
    json::Value v = valid_show_json(r.out);
    const std::string as_read("k\xc2\x9b" "31m\xc2\x9b" "2J.exe", 14);  // the lone 9Bh read as U+009B
    if (c.exists)
      EXPECT_EQ(v["resident_program"]["host_file"].text, as_read);
    else
      EXPECT_NE(v["resident_program"]["host_file_detail"].text.find(as_read), std::string::npos);
  }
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

}  // namespace
