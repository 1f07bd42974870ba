// Runs of the real program on each emulated PC, checked through the screen
// dump: the title and the color chart where they belong, in their
// attributes, on every output path; and the PC's settings refused before
// anything is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/menu_fixture.h"
#include "tests/support/resident_fixture.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::RunOptions;
using kxtest::RunResult;
using kxtest::TempDir;

// A menu file without menus: the banner, the resident program's path line,
// the second line and the word.
const std::string MENU_FILE = fixture::header("kxres.exe", "second line", std::string("\x01\x00", 2));

// The first cell where the dump differs, as row, column, character and
// attribute, or "" when they agree.
std::string first_difference(const std::string& dump, const std::string& expected, int columns) {
  if (dump.size() != expected.size())
    return std::to_string(dump.size()) + " bytes where " + std::to_string(expected.size()) + " were expected";
  for (size_t i = 0; i < dump.size(); ++i) {
    if (dump[i] == expected[i]) continue;
    size_t cell = i / 2;
    return "row " + std::to_string(cell / columns) + " column " + std::to_string(cell % columns) + ": " +
           std::to_string(static_cast<unsigned char>(dump[cell * 2])) + "/" +
           std::to_string(static_cast<unsigned char>(dump[cell * 2 + 1])) + " instead of " +
           std::to_string(static_cast<unsigned char>(expected[cell * 2])) + "/" +
           std::to_string(static_cast<unsigned char>(expected[cell * 2 + 1]));
  }
  return "";
}

struct DumpCase {
  const char* adapter;
  const char* mode;  // nullptr: the adapter's default
  const char* rows;
  int rows_shown;
};

const DumpCase DUMPS[] = {
    {"vga", nullptr, nullptr, 25},   // direct
    {"vga", "3", "50", 50},
    {"ega", nullptr, "43", 43},
    {"ega", "0x83", nullptr, 25},    // mode reported with its no-clear bit
    {"mcga", nullptr, nullptr, 25},  // direct, no retrace wait (model FAh)
    {"cga", nullptr, nullptr, 25},   // retrace chunks, calibrated on the host's clock
    {"mda", nullptr, nullptr, 25},   // mode 7 at B000h
    {"vga", "0x12", nullptr, 25},    // not a text mode: through the BIOS
    {"cga", "6", nullptr, 25},       // through the BIOS on a CGA
};

TEST(ScreenDump, EachPcShowsTheTitleAndTheChart) {
  for (const DumpCase& c : DUMPS) {
    std::string label = std::string(c.adapter) + " mode " + (c.mode ? c.mode : "-") + " rows " +
                        (c.rows ? c.rows : "-");
    SCOPED_TRACE(label);
    TempDir dir;
    kxtest::write_file(dir.file("kx.mnu"), MENU_FILE);
    // The resident program it names, so that nothing warns before the questions.
    kxtest::write_file(dir.file("kxres.exe"), fixture::stand_in("kx.mnu"));
    RunOptions options;
    options.cwd = dir.path();
    options.env = {std::string("KXCONFIG_ADAPTER=") + c.adapter, "KXCONFIG_SCREEN_DUMP=" + dir.file("dump")};
    if (c.mode) options.env.push_back(std::string("KXCONFIG_MODE=") + c.mode);
    if (c.rows) options.env.push_back(std::string("KXCONFIG_ROWS=") + c.rows);
    RunResult r = kxtest::run_kxconfig({}, "", options);
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(kxtest::file_exists(dir.file("dump")));
    EXPECT_EQ(first_difference(kxtest::read_file(dir.file("dump")), fixture::chart_screen(c.rows_shown, 80), 80), "");
  }
}

TEST(ScreenDump, IsWrittenWhenTheRunEndsThroughFatal) {
  TempDir dir;
  RunOptions options;
  options.cwd = dir.path();
  options.env = {"KXCONFIG_SCREEN_DUMP=" + dir.file("dump")};
  RunResult r = kxtest::run_kxconfig({"missing.mnu"}, "", options);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "Unable to open menu file: missing.mnu\n");
  // The screen was cleared before the menu file was looked for; the title
  // waits in window 0 for the chart, which never comes.
  std::string blank;
  for (int i = 0; i < 80 * 25; ++i) blank += std::string(" \x07", 2);
  EXPECT_EQ(kxtest::read_file(dir.file("dump")), blank);
}

TEST(ScreenDump, ThatCannotBeWrittenWholeIsRemovedAndToldOnStandardError) {
  TempDir dir;
  kxtest::write_file(dir.file("kx.mnu"), MENU_FILE);
  RunOptions options;
  options.cwd = dir.path();
  options.env = {"KXCONFIG_SCREEN_DUMP=" + dir.file("dump")};
  options.file_size_limit = 1000;  // the 4000-byte dump stops a quarter of the way
  RunResult r = kxtest::run_kxconfig({}, "", options);
  EXPECT_EQ(r.exit_status, 0) << "the run itself went well";
  EXPECT_NE(r.err.find("cannot write the screen dump " + dir.file("dump")), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("dump"), std::string::npos) << "standard output holds only the dialogue";
  EXPECT_FALSE(kxtest::file_exists(dir.file("dump")));
  EXPECT_EQ(kxtest::read_file(dir.file("kx.mnu")), MENU_FILE);
}

TEST(ScreenDump, SettingsOutsideTheirSetsStopTheRunAndWriteNothing) {
  struct Case {
    std::vector<std::string> env;
    const char* variable;
  } cases[] = {
      {{"KXCONFIG_ADAPTER=foo"}, "KXCONFIG_ADAPTER"},
      {{"KXCONFIG_ADAPTER=cga", "KXCONFIG_ROWS=43"}, "KXCONFIG_ROWS"},
      {{"KXCONFIG_ADAPTER=ega", "KXCONFIG_MODE=0x11"}, "KXCONFIG_MODE"},
      {{"KXCONFIG_ADAPTER=mda", "KXCONFIG_MODE=3"}, "KXCONFIG_MODE"},
      {{"KXCONFIG_MODE=0x13", "KXCONFIG_ROWS=50"}, "KXCONFIG_ROWS"},
      {{"KXCONFIG_SCREEN_DUMP="}, "KXCONFIG_SCREEN_DUMP"},
      {{"KXCONFIG_SCREEN_DUMP=no-such-folder/dump"}, "KXCONFIG_SCREEN_DUMP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.back());
    TempDir dir;
    kxtest::write_file(dir.file("kx.mnu"), MENU_FILE);
    RunOptions options;
    options.cwd = dir.path();
    options.env = c.env;
    bool own_dump = c.env.back().rfind("KXCONFIG_SCREEN_DUMP", 0) != 0;
    if (own_dump) options.env.push_back("KXCONFIG_SCREEN_DUMP=" + dir.file("dump"));
    RunResult r = kxtest::run_kxconfig({}, "y\n", options);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out.rfind(c.variable, 0), 0u) << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line, nothing of the dialogue: " << r.out;
    EXPECT_EQ(kxtest::list_dir(dir.path()), std::vector<std::string>{"kx.mnu"});
    EXPECT_EQ(kxtest::read_file(dir.file("kx.mnu")), MENU_FILE);
  }
}

}  // namespace
