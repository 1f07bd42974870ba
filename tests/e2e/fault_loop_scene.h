// What the whole-run fault loops share: the setups a run takes place in (a
// flat folder, the bundled DOS drive, a flat folder with --backup), runs of
// the test build in a new folder with faults armed from the environment,
// and the checks of what such a run leaves behind.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/support/menu_fixture.h"
#include "tests/support/resident_fixture.h"
#include "tests/support/test_support.h"

namespace fault_loop_scene {

using kxtest::RunOptions;
using kxtest::RunResult;
using kxtest::TempDir;

// A record of zeros but for its colors and string slots.
inline std::string record(uint8_t background, int items) {
  fixture::Menu menu;
  menu.filler = fixture::Filler::ZEROS;
  menu.slots = fixture::Slots::NUMBERED;
  const uint8_t colors[4] = {background, 0x70, 0x0F, 0x1E};
  std::memcpy(menu.colors, colors, sizeof colors);
  menu.items.assign(static_cast<size_t>(items), {"", ""});
  return fixture::record(menu);
}

// Three menus, one of them without items.
inline std::string menu_file() {
  std::string bytes = fixture::header("kxres.exe", "Second line", std::string("\x02\x00", 2));
  bytes += record(0x17, 2) + "Main\n" + "Edit\n" + "Edit a file\n" + "Quit\n" + "\n" + "$end$\n";
  bytes += record(0x1F, 0) + "Empty\n" + "$end$\n";
  bytes += record(0x47, 1) + "Tools\n" + "Shell\n" + "DOS shell\n" + "$end$\n";
  return bytes;
}

// The stand-in's filler with a block at 3000 that holds other options.
inline std::string resident_file() {
  return fixture::filler(3000) + fixture::resident_block("old.mnu", {0, 9, 9, 1}) + fixture::filler(1870, 3130);
}

inline const std::string ANSWERS = "31\n112\n14\n30\n3\n5\ny\ny\ny\n";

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
inline void PrintTo(const RunSetup& setup, std::ostream* out) { *out << setup.what; }

inline RunSetup flat_setup() {
  return {"flat folder", "kx.mnu", "kxres.exe", menu_file(), resident_file(), "kxres.exe", false};
}

inline RunSetup backup_setup() {
  RunSetup setup = flat_setup();
  setup.what = "flat folder with backups";
  setup.backup = true;
  return setup;
}

inline RunSetup drive_setup() {
  return {"DOS drive",
          "MENU/KX.MNU",
          "MENU/kxres.exe",
          kxtest::example("dos/MENU/KX.MNU"),
          kxtest::example("dos/MENU/kxres.exe"),
          "C:\\MENU\\KXRES.EXE",
          true};
}

inline constexpr char MISSING[] = "(no such file)";

struct Outcome {
  RunResult run;
  std::string menu, resident, report;
  std::string menu_backup, resident_backup;  // the backups' bytes, or MISSING
  std::vector<std::string> files;  // every file of the folder, the report aside
  int clean_status = -1;                 // of the clean run after it, when asked for
  std::vector<std::string> clean_files;  // the folder after that clean run
};

inline void list_tree(const std::string& root, const std::string& prefix, std::vector<std::string>& files) {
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
inline Outcome run_with(const RunSetup& setup, const std::vector<std::string>& env, bool then_clean = false,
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

using kxtest::contains;
using kxtest::ends_with;

// Whether a temporary file of a replacement stands among files.
inline bool has_temporary(const std::vector<std::string>& files) {
  return std::any_of(files.begin(), files.end(), [](const std::string& f) {
    return f.find("/.") != std::string::npos || f[0] == '.';
  });
}

// With --backup: each backup is missing or the old file whole, and both are
// there once anything has changed, since they are made before the save.
inline void expect_backups_whole(const RunSetup& setup, const Outcome& o) {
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
inline bool ends_with_reason(const std::string& err) {
  if (err.empty() || err.back() != '\n') return false;
  size_t start = err.rfind('\n', err.size() - 2);
  std::string last = err.substr(start == std::string::npos ? 0 : start + 1);
  return last.rfind("kxconfig: ", 0) == 0 && last.rfind("kxconfig: warning: ", 0) != 0;
}

}  // namespace fault_loop_scene
