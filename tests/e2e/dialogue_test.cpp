// Runs of the real program: answers on standard input, menu files and
// resident programs built here from bytes, and the files checked afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/menu_fixture.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::RunOptions;
using kxtest::RunResult;
using kxtest::TempDir;

// ---- fixtures -------------------------------------------------------------

// Equal bytes, or a failure that names the sizes and the first difference
// (the files are binary and too long to print whole).
::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  auto byte_at = [](const std::string& s, size_t i) {
    return i < s.size() ? std::to_string(static_cast<unsigned char>(s[i])) : std::string("end");
  };
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected; first difference at offset " << at << ": "
                                       << byte_at(actual, at) << " instead of " << byte_at(expected, at);
}

constexpr size_t RECORD_SIZE = 1378;
constexpr size_t BACKGROUND = 16, SELECTION = 17, HOTKEY = 18, DESCRIPTION = 22;

struct Item {
  std::string text, description;
};

struct Menu {
  uint8_t colors[4];  // background, selection, hot key, description
  std::string title;
  std::vector<Item> items;
};

struct MenuFile {
  std::string bytes;
  std::vector<size_t> record_offsets;  // where each menu's record starts
};

void put_slot(std::string& record, size_t at, unsigned value) {
  record[at] = static_cast<char>(value & 0xFF);
  record[at + 1] = static_cast<char>(value >> 8);
}

// A well-formed menu file. The bytes that only the menu program reads hold
// a pattern (NUL, 0Ah and 1Ah among them), so that a save which loses or
// moves any of them shows.
MenuFile menu_file(const std::vector<Menu>& menus, const std::string& resident = "kxres.exe") {
  MenuFile file;
  file.bytes = fixture::header(resident, "second line", std::string("\x07\x00", 2));
  int index = 0;
  for (const Menu& menu : menus) {
    std::string record(RECORD_SIZE, '\0');
    for (size_t k = 0; k < RECORD_SIZE; ++k) record[k] = static_cast<char>((k * 29 + index * 5 + 3) & 0xFF);
    record[BACKGROUND] = static_cast<char>(menu.colors[0]);
    record[SELECTION] = static_cast<char>(menu.colors[1]);
    record[HOTKEY] = static_cast<char>(menu.colors[2]);
    record[DESCRIPTION] = static_cast<char>(menu.colors[3]);
    put_slot(record, 24, 0x1234);
    for (size_t j = 0; j < 25; ++j) {
      size_t item = 28 + 54 * j;
      if (j < menu.items.size()) {
        put_slot(record, item, 0x0100 + static_cast<unsigned>(j));
        put_slot(record, item + 5, 0x0200 + static_cast<unsigned>(j));
      } else if (j == menu.items.size()) {
        put_slot(record, item, 0);
      }
    }
    file.record_offsets.push_back(file.bytes.size());
    file.bytes += record + menu.title + "\n";
    for (const Item& item : menu.items) file.bytes += item.text + "\n" + item.description + "\n";
    file.bytes += "$end$\n";
    ++index;
  }
  return file;
}

const std::vector<Menu> THREE_MENUS = {
    {{0x1F, 0x70, 0x1E, 0x17}, "Main", {{"Edit", "Change a file"}, {"Run", ""}, {"Quit\r", "CR kept\r"}}},
    {{0x30, 0x0F, 0x34, 0x3F}, "Tools", {{"Disk", "Check the disk"}}},
    {{0x4E, 0x2F, 0x4F, 0x47}, "Empty", {}},
};

constexpr size_t BLOCK_OFFSET = 700;
constexpr size_t BLOCK_SIZE = 130;

// A resident program with its block at BLOCK_OFFSET, holding options and a
// menu_path that differ from what kxconfig writes.
std::string resident_file() {
  std::string bytes;
  for (size_t k = 0; k < BLOCK_OFFSET; ++k) bytes += static_cast<char>((k * 17 + 1) & 0xFF);
  std::string block(BLOCK_SIZE, '\0');
  std::memcpy(&block[0], "Qov10", 5);
  std::memcpy(&block[6], "Velmora Dynamics 1988", 21);
  std::memcpy(&block[28], "old.mnu", 7);
  block[93] = 0;
  block[94] = 9;
  block[95] = 9;
  block[96] = 1;
  bytes += block;
  for (size_t k = 0; k < 300; ++k) bytes += static_cast<char>((k * 23 + 5) & 0xFF);
  return bytes;
}

// The block kxconfig writes for menu_path and the four option bytes.
std::string expected_block(const std::string& menu_path, int outside, int updown, int leftright, int keep) {
  std::string block(BLOCK_SIZE, '\0');
  std::memcpy(&block[0], "Qov10", 5);
  std::memcpy(&block[6], "Velmora Dynamics 1988", 21);
  std::memcpy(&block[28], menu_path.data(), menu_path.size());
  block[93] = static_cast<char>(outside);
  block[94] = static_cast<char>(updown);
  block[95] = static_cast<char>(leftright);
  block[96] = static_cast<char>(keep);
  return block;
}

std::string with_block(const std::string& resident, const std::string& block) {
  return resident.substr(0, BLOCK_OFFSET) + block + resident.substr(BLOCK_OFFSET + BLOCK_SIZE);
}

// Everything the dialogue writes up to and including the save question.
std::string prompts(int background, int selection, int hotkey, int description) {
  char colors[256];
  std::snprintf(colors, sizeof colors,
                "Enter the background color number [%d]: "
                "Enter the selection color number [%d]: "
                "Enter the hot key color number [%d]: "
                "Enter the description line color number [%d]: ",
                background, selection, hotkey, description);
  return std::string(colors) +
         "\nEnter up/down mouse damping factor (0-9): "
         "Enter left/right mouse damping factor (0-9): "
         "Allow mouse movement external to the menu? (Y/N): "
         "Keep last picked option when menu is re-activated? (Y/N): "
         "Save the new menu file (y/n)? ";
}

const std::string THREE_MENU_PROMPTS = prompts(0x1F, 0x70, 0x1E, 0x17);
const std::string EIGHT_EMPTY_ANSWERS = "\n\n\n\n\n\n\n\n";

// A scratch folder holding kx.mnu and kxres.exe.
struct Scene {
  TempDir dir;
  MenuFile menu;
  std::string resident = resident_file();

  explicit Scene(const std::vector<Menu>& menus = THREE_MENUS) : menu(menu_file(menus)) {
    kxtest::write_file(dir.file("kx.mnu"), menu.bytes);
    kxtest::write_file(dir.file("kxres.exe"), resident);
  }
  RunResult run(const std::string& input, RunOptions options = {}, std::vector<std::string> args = {"kx.mnu"}) {
    options.cwd = dir.path();
    return kxtest::run_kxconfig(args, input, options);
  }
  std::string menu_now() const { return kxtest::read_file(dir.file("kx.mnu")); }
  std::string resident_now() const { return kxtest::read_file(dir.file("kxres.exe")); }
  // Both files exactly as made, and nothing else in the folder.
  void expect_untouched() const {
    EXPECT_TRUE(same_bytes(menu_now(), menu.bytes)) << "the menu file changed";
    EXPECT_TRUE(same_bytes(resident_now(), resident)) << "the resident program changed";
    EXPECT_EQ(kxtest::list_dir(dir.path()), (std::vector<std::string>{"kx.mnu", "kxres.exe"}));
  }
};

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
  Scene scene(std::vector<Menu>{});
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

// ---- runs that end through fatal --------------------------------------------

TEST(Fatal, MessagesOfTheEntryPointAndTheLoaderEndWithStatus1) {
  std::string name_64(60, 'n');
  name_64 += ".mnu";
  std::string name_65 = "x" + name_64;
  std::string lossy = menu_file(THREE_MENUS).bytes;
  lossy.resize(lossy.size() - 3);  // ends inside the last menu block
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string menu_bytes;  // written as kx.mnu first; empty: no file
    std::string out;         // the whole of standard output; a prefix when it ends in '*'
  } cases[] = {
      {"a name longer than 64 characters", {name_65}, "", "Menu file name longer than 64 characters: " + name_65 + "\n"},
      {"a name of 64 characters is taken whole", {name_64}, "", "Unable to open menu file: " + name_64 + "\n"},
      {"no such file", {"kx.mnu"}, "", "Unable to open menu file: kx.mnu\n"},
      {"a folder", {"."}, "", "Unable to open menu file: .\n"},
      {"not a menu file", {"kx.mnu"}, "Professional orlavex  V1.0\r\n", "'kx.mnu' is not an Orlavex file.\n"},
      {"a menu file that cannot be kept whole", {"kx.mnu"}, lossy, "'kx.mnu' cannot be loaded without loss: *"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (!c.menu_bytes.empty()) kxtest::write_file(dir.file("kx.mnu"), c.menu_bytes);
    RunOptions options;
    options.cwd = dir.path();
    RunResult r = kxtest::run_kxconfig(c.args, EIGHT_EMPTY_ANSWERS + "y\n", options);
    EXPECT_EQ(r.exit_status, 1);
    if (c.out.back() == '*') {
      std::string prefix = c.out.substr(0, c.out.size() - 1);
      EXPECT_EQ(r.out.substr(0, prefix.size()), prefix) << r.out;
      EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
    } else {
      EXPECT_EQ(r.out, c.out);
    }
    if (!c.menu_bytes.empty()) {
      EXPECT_TRUE(same_bytes(kxtest::read_file(dir.file("kx.mnu")), c.menu_bytes));
    }
  }
}

TEST(Fatal, AWrongSettingIsRefusedBeforeTheNameAndTheFiles) {
  Scene scene;
  RunOptions options;
  options.env = {"KXCONFIG_ADAPTER=nonsense"};
  // Even a name that would be refused itself: the setting is checked first.
  for (const std::string& name : {std::string("kx.mnu"), std::string(80, 'n')}) {
    RunResult r = scene.run(EIGHT_EMPTY_ANSWERS + "y\n", options, {name});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out.rfind("KXCONFIG_ADAPTER", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
  }
  scene.expect_untouched();
}

TEST(Fatal, AnEmptyMenuFileIsNoOrlavexFile) {
  TempDir dir;
  kxtest::write_file(dir.file("kx.mnu"), "");
  RunOptions options;
  options.cwd = dir.path();
  RunResult r = kxtest::run_kxconfig({"kx.mnu"}, EIGHT_EMPTY_ANSWERS + "y\n", options);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "'kx.mnu' is not an Orlavex file.\n");
  EXPECT_TRUE(same_bytes(kxtest::read_file(dir.file("kx.mnu")), ""));
}

TEST(Fatal, ASaveThatFailsPartWayLeavesTheMenuFileAsItWasAndPrintsNoSaved) {
  for (long limit : {0L, 100L, 2000L}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    Scene scene;
    ASSERT_GT(scene.menu.bytes.size(), static_cast<size_t>(limit));
    RunOptions options;
    options.file_size_limit = limit;
    RunResult r = scene.run("1\n" + std::string(7, '\n') + "y\n", options);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.signal, 0) << "a file-size limit must not kill the run";
    EXPECT_EQ(r.out, THREE_MENU_PROMPTS + "Unable to write menu file: kx.mnu\n");
    scene.expect_untouched();
  }
  // The limit exactly at the file's size is enough.
  Scene scene;
  RunOptions options;
  options.file_size_limit = static_cast<long>(scene.menu.bytes.size());
  RunResult r = scene.run(EIGHT_EMPTY_ANSWERS + "y\n", options);
  EXPECT_EQ(r.out, THREE_MENU_PROMPTS + "Saved.\nConfigured.\n");
  EXPECT_TRUE(same_bytes(scene.menu_now(), scene.menu.bytes));
}

// Faults the real system will not give on demand (a read error, no memory,
// a folder that refuses a new file even to root) are injected into the test
// build of the program: every file service and allocation is a numbered
// fault point, and call N is made to fail.
struct FaultRun {
  RunResult result;
  std::string what;  // the kind of call that failed, "" when none did
  std::string menu_after;
  std::vector<std::string> files_after;
};

FaultRun run_with_fault(long at) {
  Scene scene;
  RunOptions options;
  options.cwd = scene.dir.path();
  TempDir report_dir;  // beside the run's folder, which must hold only its two files
  std::string report = report_dir.file("report");
  options.env = {"KXTEST_FAULT_AT=" + std::to_string(at), "KXTEST_FAULT_REPORT=" + report};
  FaultRun run;
  run.result = kxtest::run_program(kxtest::faults_program_path(), {"kx.mnu"}, "1\n" + std::string(7, '\n') + "y\n",
                                   options);
  std::string line = kxtest::file_exists(report) ? kxtest::read_file(report) : "";
  if (line.find("fired=1") != std::string::npos) {
    size_t what = line.find("what=");
    run.what = line.substr(what + 5, line.find_first_of(" \n", what + 5) - what - 5);
  }
  run.menu_after = scene.menu_now();
  run.files_after = kxtest::list_dir(scene.dir.path());
  return run;
}

TEST(Fatal, InjectedReadCreateAndMemoryFailuresEndWithTheirMessages) {
  const std::string original = menu_file(THREE_MENUS).bytes;
  std::string saved_form = original;  // what the answers make of it
  MenuFile layout = menu_file(THREE_MENUS);
  for (size_t at : layout.record_offsets) saved_form[at + BACKGROUND] = 1;
  const std::vector<std::string> both_files = {"kx.mnu", "kxres.exe"};
  int read_failures = 0, create_failures = 0, memory_failures = 0;
  for (long at = 1; at < 2000; ++at) {
    FaultRun run = run_with_fault(at);
    if (run.what.empty()) break;  // the whole run passed fewer fault points
    const RunResult& r = run.result;
    bool loaded = r.out.find("Enter the background") != std::string::npos;
    bool save_asked = r.out.find("Save the new menu file") != std::string::npos;
    bool saved = r.out.find("Saved.") != std::string::npos;
    SCOPED_TRACE("fault at call " + std::to_string(at) + " (" + run.what + "): " + r.out);
    if (!loaded && run.what == "read") {
      EXPECT_EQ(r.out, "Unable to read menu file: kx.mnu\n");
      EXPECT_EQ(r.exit_status, 1);
      ++read_failures;
    }
    if (!loaded && run.what == "alloc" && r.exit_status == 1) {
      EXPECT_EQ(r.out, "Not enough memory.\n");
      ++memory_failures;
    }
    if (save_asked && !saved && run.what == "open" &&
        r.out == THREE_MENU_PROMPTS + "Unable to create new menu file.\n") {
      EXPECT_EQ(r.exit_status, 1);
      ++create_failures;
    }
    // Without "Saved." the menu file is whole: as it was, or (when only
    // the folder's sync after the rename failed) as the save made it.
    if (!saved && run.menu_after != saved_form) {
      EXPECT_TRUE(same_bytes(run.menu_after, original)) << "a failed run leaves the menu file as it was";
    }
    if (saved) {
      EXPECT_TRUE(same_bytes(run.menu_after, saved_form));
    }
    EXPECT_EQ(run.files_after, both_files) << "no temporary file is left";
  }
  EXPECT_GT(read_failures, 0);
  EXPECT_GT(memory_failures, 0);
  EXPECT_GT(create_failures, 0);
}

// ---- the bundled example --------------------------------------------------

TEST(Example, IsConfiguredEndToEnd) {
  TempDir dir;
  std::string menu = kxtest::read_file(kxtest::source_path("examples/kx.mnu"));
  std::string resident = kxtest::read_file(kxtest::source_path("examples/kxres.exe"));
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
