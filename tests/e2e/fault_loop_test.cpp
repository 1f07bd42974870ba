// Whole runs under injected faults: every counted call of the file services
// is made to fail in turn (N = 1, 2, ... until a run passes all of its calls),
// and each run must end cleanly: success, or the right message and status,
// with both files either as before or as a clean run leaves them, no
// temporary file left behind, and "Saved." / "Configured." only when true.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/support/menu_fixture.h"
#include "tests/support/resident_fixture.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::RunOptions;
using kxtest::RunResult;
using kxtest::TempDir;

// A record of zeros but for its colors and string slots.
std::string record(uint8_t background, int items) {
  fixture::Menu menu;
  menu.filler = fixture::Filler::ZEROS;
  menu.slots = fixture::Slots::NUMBERED;
  const uint8_t colors[4] = {background, 0x70, 0x0F, 0x1E};
  std::memcpy(menu.colors, colors, sizeof colors);
  menu.items.assign(static_cast<size_t>(items), {"", ""});
  return fixture::record(menu);
}

// Three menus, one of them without items.
std::string menu_file() {
  std::string bytes = fixture::header("kxres.exe", "Second line", std::string("\x02\x00", 2));
  bytes += record(0x17, 2) + "Main\n" + "Edit\n" + "Edit a file\n" + "Quit\n" + "\n" + "$end$\n";
  bytes += record(0x1F, 0) + "Empty\n" + "$end$\n";
  bytes += record(0x47, 1) + "Tools\n" + "Shell\n" + "DOS shell\n" + "$end$\n";
  return bytes;
}

// The stand-in's filler with a block at 3000 that holds other options.
std::string resident_file() {
  return fixture::filler(3000) + fixture::resident_block("old.mnu", {0, 9, 9, 1}) + fixture::filler(1870, 3130);
}

const std::string ANSWERS = "31\n112\n14\n30\n3\n5\ny\ny\ny\n";

// Where a run takes place: a flat folder with the menu file and the resident
// program side by side, or the bundled DOS drive, where the resident program
// is found through folder listings; in the flat folder also with --backup,
// whose copies are made before the save.
struct RunSetup {
  const char* what;
  std::string menu_name;      // as given on the command line, relative to the folder
  std::string resident_name;  // the resident program's file in the folder
  std::string menu_bytes, resident_bytes;
  std::string recorded_path;  // the resident program as the menu file records it
  bool on_drive;
  bool backup = false;        // run with --backup: NAME~ of both files
};

// Shown in test names and messages.
void PrintTo(const RunSetup& setup, std::ostream* out) { *out << setup.what; }

RunSetup flat_setup() {
  return {"flat folder", "kx.mnu", "kxres.exe", menu_file(), resident_file(), "kxres.exe", false};
}

RunSetup backup_setup() {
  RunSetup setup = flat_setup();
  setup.what = "flat folder with backups";
  setup.backup = true;
  return setup;
}

RunSetup drive_setup() {
  return {"DOS drive",
          "MENU/KX.MNU",
          "MENU/kxres.exe",
          kxtest::read_file(kxtest::source_path("examples/dos/MENU/KX.MNU")),
          kxtest::read_file(kxtest::source_path("examples/dos/MENU/kxres.exe")),
          "C:\\MENU\\KXRES.EXE",
          true};
}

const char MISSING[] = "(no such file)";

struct Outcome {
  RunResult run;
  std::string menu, resident, report;
  std::string menu_backup, resident_backup;  // the backups' bytes, or MISSING
  std::vector<std::string> files;  // every file of the folder, the report aside
  int clean_status = -1;                 // of the clean run after it, when asked for
  std::vector<std::string> clean_files;  // the folder after that clean run
};

void list_tree(const std::string& root, const std::string& prefix, std::vector<std::string>& files) {
  for (const std::string& name : kxtest::list_dir(root + "/" + prefix)) {
    std::string relative = prefix.empty() ? name : prefix + "/" + name;
    struct stat info;
    if (stat((root + "/" + relative).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      list_tree(root, relative, files);
    else if (relative != "report")
      files.push_back(relative);
  }
}

// Runs the test build of the program in a new folder with env added. With
// then_clean, a clean run follows in the same folder (a user starting again
// after a crash); its status and the files after it are in clean_*.
Outcome run_with(const RunSetup& setup, const std::vector<std::string>& env, bool then_clean = false,
                 const std::vector<std::string>& options_before = {}) {
  TempDir dir;
  if (setup.on_drive) mkdir(dir.file("MENU").c_str(), 0755);
  kxtest::write_file(dir.file(setup.menu_name), setup.menu_bytes);
  kxtest::write_file(dir.file(setup.resident_name), setup.resident_bytes);
  RunOptions options;
  options.cwd = dir.path();
  options.env = env;
  options.env.push_back("KXTEST_FAULT_REPORT=" + dir.file("report"));
  if (setup.on_drive) options.env.push_back("KXCONFIG_DRIVE_C=" + dir.path());
  Outcome outcome;
  std::vector<std::string> args = options_before;
  if (setup.backup) args.push_back("--backup");
  args.push_back(setup.menu_name);
  outcome.run = kxtest::run_program(kxtest::faults_program_path(), args, ANSWERS, options);
  outcome.menu = kxtest::read_file(dir.file(setup.menu_name));
  outcome.resident = kxtest::read_file(dir.file(setup.resident_name));
  for (auto [name, bytes] : {std::pair{setup.menu_name + "~", &outcome.menu_backup},
                             std::pair{setup.resident_name + "~", &outcome.resident_backup}})
    *bytes = kxtest::file_exists(dir.file(name)) ? kxtest::read_file(dir.file(name)) : MISSING;
  outcome.report = kxtest::file_exists(dir.file("report")) ? kxtest::read_file(dir.file("report")) : "";
  list_tree(dir.path(), "", outcome.files);
  if (then_clean) {
    options.env = {"KXTEST_FAULT_REPORT=" + dir.file("report")};
    if (setup.on_drive) options.env.push_back("KXCONFIG_DRIVE_C=" + dir.path());
    outcome.clean_status = kxtest::run_program(kxtest::faults_program_path(), args, ANSWERS, options).exit_status;
    list_tree(dir.path(), "", outcome.clean_files);
  }
  return outcome;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether a temporary file of a replacement stands among files.
bool has_temporary(const std::vector<std::string>& files) {
  return std::any_of(files.begin(), files.end(), [](const std::string& f) {
    return f.find("/.") != std::string::npos || f[0] == '.';
  });
}

// With --backup: each backup is missing or the old file whole, and both are
// there once anything has changed, since they are made before the save.
void expect_backups_whole(const RunSetup& setup, const Outcome& o) {
  if (!setup.backup) return;
  EXPECT_TRUE(o.menu_backup == MISSING || o.menu_backup == setup.menu_bytes) << "menu file's backup damaged";
  EXPECT_TRUE(o.resident_backup == MISSING || o.resident_backup == setup.resident_bytes)
      << "resident program's backup damaged";
  if (o.menu != setup.menu_bytes || o.resident != setup.resident_bytes) {
    EXPECT_EQ(o.menu_backup, setup.menu_bytes) << "saved without the menu file's backup";
    EXPECT_EQ(o.resident_backup, setup.resident_bytes) << "saved without the resident program's backup";
  }
}

// Whether standard error ends with the reason of a failure: a line
// "kxconfig: NAME: REASON" that is no warning.
bool ends_with_reason(const std::string& err) {
  if (err.empty() || err.back() != '\n') return false;
  size_t start = err.rfind('\n', err.size() - 2);
  std::string last = err.substr(start == std::string::npos ? 0 : start + 1);
  return last.rfind("kxconfig: ", 0) == 0 && last.rfind("kxconfig: warning: ", 0) != 0;
}

class FaultLoop : public ::testing::TestWithParam<RunSetup> {};

TEST_P(FaultLoop, EveryInjectedFaultEndsCleanly) {
  const RunSetup& setup = GetParam();
  Outcome clean = run_with(setup, {});
  ASSERT_EQ(clean.run.exit_status, 0) << clean.run.out;
  ASSERT_TRUE(contains(clean.run.out, "Saved.\nConfigured.\n")) << clean.run.out;
  ASSERT_NE(clean.menu, setup.menu_bytes);
  ASSERT_NE(clean.resident, setup.resident_bytes);
  const std::vector<std::string> expected_files = clean.files;
  ASSERT_EQ(expected_files.size(), setup.backup ? 4u : 2u);
  if (setup.backup) {
    ASSERT_EQ(clean.menu_backup, setup.menu_bytes);
    ASSERT_EQ(clean.resident_backup, setup.resident_bytes);
  }

  const std::string& name = setup.menu_name;
  const std::vector<std::string> fatal_messages = {
      "Unable to open menu file: " + name, "Unable to read menu file: " + name, "Not enough memory.",
      "Unable to create new menu file.", "Unable to write menu file: " + name,
      "Unable to make backup: " + name + "~", "Unable to make backup: " + setup.resident_name + "~"};
  int fired = 0;
  std::set<std::string> kinds;  // the kinds of call that were made to fail
  for (long n = 1; n < 100000; ++n) {
    Outcome o = run_with(setup, {"KXTEST_FAULT_AT=" + std::to_string(n)});
    SCOPED_TRACE("fault at call " + std::to_string(n) + ": " + o.report + "stdout: " + o.run.out);
    ASSERT_TRUE(contains(o.report, "calls=")) << "no fault report";
    if (contains(o.report, "fired=0")) {
      EXPECT_EQ(o.run.exit_status, 0);
      EXPECT_EQ(o.menu, clean.menu);
      EXPECT_EQ(o.resident, clean.resident);
      break;
    }
    ++fired;
    size_t what = o.report.find("what=");
    if (what != std::string::npos) kinds.insert(o.report.substr(what + 5, o.report.find_first_of(" \n", what) - what - 5));
    if (setup.backup) {
      // A backup that failed is not there (or, for a folder sync that
      // failed after its rename, there and whole); nothing else is left.
      EXPECT_FALSE(has_temporary(o.files)) << "a temporary file was left behind";
      expect_backups_whole(setup, o);
    } else {
      EXPECT_EQ(o.files, expected_files) << "a temporary file was left behind";
    }
    EXPECT_TRUE(o.menu == setup.menu_bytes || o.menu == clean.menu) << "menu file damaged";
    EXPECT_TRUE(o.resident == setup.resident_bytes || o.resident == clean.resident) << "resident file damaged";
    if (contains(o.run.out, "Saved.")) {
      EXPECT_EQ(o.menu, clean.menu);
    }
    if (contains(o.run.out, "Configured.")) {
      EXPECT_EQ(o.resident, clean.resident);
    }
    if (o.resident != setup.resident_bytes) {
      EXPECT_EQ(o.menu, clean.menu) << "patched before the save";
    }
    if (o.run.exit_status == 1) {
      // The message is the last output, after the prompt it interrupted.
      EXPECT_TRUE(std::any_of(fatal_messages.begin(), fatal_messages.end(),
                              [&](const std::string& m) { return ends_with(o.run.out, m + "\n"); }));
      EXPECT_EQ(o.resident, setup.resident_bytes);
      if (contains(o.run.out, "Unable to make backup: ")) {
        EXPECT_EQ(o.menu, setup.menu_bytes) << "saved after a failed backup";
      }
      EXPECT_TRUE(ends_with_reason(o.run.err)) << "no reason on standard error: " << o.run.err;
    } else {
      ASSERT_EQ(o.run.exit_status, 0) << "signal " << o.run.signal;
      // A run that got through the save either patched or said it could not.
      EXPECT_TRUE(ends_with(o.run.out, "Saved.\nConfigured.\n") ||
                  ends_with(o.run.out, "Saved.\nError - Unable to configure: " + setup.recorded_path + "\n"));
      if (!contains(o.run.out, "Configured.")) {
        EXPECT_TRUE(ends_with_reason(o.run.err)) << "no reason on standard error: " << o.run.err;
      }
    }
  }
  EXPECT_GT(fired, 10) << "the loop injected almost nothing";
  std::vector<std::string> expected_kinds = {"open", "read", "alloc", "flush", "write", "fsync", "close", "rename", "lock", "listing", "attributes"};
  if (setup.on_drive) {
    expected_kinds.push_back("resolve");
  }
  for (const std::string& kind : expected_kinds) EXPECT_TRUE(kinds.count(kind)) << "no " << kind << " fault was injected";
}

// A dry run under every injected fault writes nothing, and a fault that
// ends it says why on standard error.
TEST_P(FaultLoop, EveryInjectedFaultInADryRunWritesNothingAndSaysWhy) {
  const RunSetup& setup = GetParam();
  Outcome clean = run_with(setup, {}, false, {"--dry-run"});
  ASSERT_EQ(clean.run.exit_status, 0) << clean.run.out << clean.run.err;
  ASSERT_TRUE(contains(clean.run.out, "Nothing written (dry run).")) << clean.run.out;
  int fired = 0;
  for (long n = 1; n < 100000; ++n) {
    Outcome o = run_with(setup, {"KXTEST_FAULT_AT=" + std::to_string(n)}, false, {"--dry-run"});
    SCOPED_TRACE("fault at call " + std::to_string(n) + ": " + o.report + "stdout: " + o.run.out);
    ASSERT_TRUE(contains(o.report, "calls=")) << "no fault report";
    EXPECT_EQ(o.menu, setup.menu_bytes);
    EXPECT_EQ(o.resident, setup.resident_bytes);
    EXPECT_EQ(o.files, clean.files);
    if (contains(o.report, "fired=0")) {
      EXPECT_EQ(o.run.exit_status, 0);
      break;
    }
    ++fired;
    if (o.run.exit_status != 0) {
      EXPECT_EQ(o.run.exit_status, 1) << "signal " << o.run.signal;
      EXPECT_TRUE(ends_with_reason(o.run.err)) << "no reason on standard error: " << o.run.err;
    }
  }
  EXPECT_GT(fired, 5) << "the loop injected almost nothing";
}

// A crash (SIGKILL) at each counted call inside the run: the menu file is the
// old one or the new one, whole, never a mix, and the next run removes the
// temporary file that the crash left.
TEST_P(FaultLoop, CrashAtAnyPointLeavesTheOldOrTheNewMenuFile) {
  const RunSetup& setup = GetParam();
  Outcome clean = run_with(setup, {});
  ASSERT_EQ(clean.run.exit_status, 0);
  int killed = 0, left_temporary = 0;
  for (long n = 1; n < 100000; ++n) {
    Outcome o = run_with(setup, {"KXTEST_KILL_AT=" + std::to_string(n)}, true);
    SCOPED_TRACE("killed at call " + std::to_string(n));
    if (o.run.signal != SIGKILL) {
      EXPECT_EQ(o.run.exit_status, 0);
      break;
    }
    ++killed;
    EXPECT_TRUE(o.menu == setup.menu_bytes || o.menu == clean.menu) << "menu file is a mix";
    EXPECT_TRUE(o.resident == setup.resident_bytes || o.resident == clean.resident);
    expect_backups_whole(setup, o);
    if (has_temporary(o.files)) ++left_temporary;
    // The next run goes through and removes what the killed one left.
    EXPECT_EQ(o.clean_status, 0);
    EXPECT_EQ(o.clean_files, clean.files) << "a temporary file stayed after a clean run";
  }
  EXPECT_GT(killed, 10);
  EXPECT_GT(left_temporary, 0) << "no kill fell inside a save";
}

INSTANTIATE_TEST_SUITE_P(Setups, FaultLoop, ::testing::Values(flat_setup(), drive_setup(), backup_setup()),
                         [](const ::testing::TestParamInfo<RunSetup>& info) {
                           return std::string(info.param.backup     ? "FlatFolderWithBackups"
                                              : info.param.on_drive ? "DosDrive"
                                                                    : "FlatFolder");
                         });

}  // namespace
