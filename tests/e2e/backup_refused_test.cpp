// --backup through the real program when a backup cannot be made: a folder
// that may not be written, a resident program that may not be read, a
// backup's name that is the other file of the run, a file inside a disk
// image. The run stops before the save with nothing changed, a dry run ends
// the same way, and the questions are preceded by a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/fat_images.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::example;
using kxtest::RunOptions;
using kxtest::RunResult;
using kxtest::TempDir;

using kxtest::SAVE_CHANGES;

// A backup that cannot be made stops the run before the save: the menu
// file and the resident program stay as they were, and the backups are
// whole or none: neither backup name changes (an older backup there stays
// byte for byte) and no temporary file is left. Root may write any folder,
// so as root the runs are made as the unprivileged user 65534.
TEST(BackupRefused, ABackupThatCannotBeMadeChangesNoBackupName) {
  enum Fault { FOLDER_NOT_WRITABLE, NAME_IS_A_FOLDER };
  struct Case {
    const char* what;
    bool resident_apart;  // the resident program in a folder of its own, bin/
    bool menu_refused;    // else the resident program's backup is refused
    Fault fault;
    const char* reason;
  } cases[] = {
      {"the menu file's folder may not be written", false, true, FOLDER_NOT_WRITABLE, "Permission denied"},
      {"the resident program's folder may not be written", true, false, FOLDER_NOT_WRITABLE, "Permission denied"},
      {"the menu file's backup name is a folder", false, true, NAME_IS_A_FOLDER, "Is a directory"},
      {"the resident program's backup name is a folder", true, false, NAME_IS_A_FOLDER, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string resident = c.resident_apart ? "bin/kxres.exe" : "kxres.exe";
    if (c.resident_apart) {
      ASSERT_EQ(mkdir(dir.file("bin").c_str(), 0777), 0);
    }
    std::string menu = example("kx.mnu");
    size_t at = menu.find("kxres.exe");
    if (c.resident_apart) menu.replace(at, 9, resident);
    kxtest::write_file(dir.file("kx.mnu"), menu);
    kxtest::write_file(dir.file(resident), example("kxres.exe"));
    chmod(dir.file("kx.mnu").c_str(), 0666);
    chmod(dir.file(resident).c_str(), 0666);
    // The older backups, one of which is the name refused when it is a folder.
    const std::string older_menu = "the menu file's older backup\n", older_resident = "the older program\n";
    std::string refused_name = c.menu_refused ? "kx.mnu~" : resident + "~";
    for (const auto& [name, bytes] : {std::pair{std::string("kx.mnu~"), older_menu}, {resident + "~", older_resident}}) {
      if (c.fault == NAME_IS_A_FOLDER && name == refused_name) {
        ASSERT_EQ(mkdir(dir.file(name).c_str(), 0777), 0);
      } else {
        kxtest::write_file(dir.file(name), bytes);
        chmod(dir.file(name).c_str(), 0666);
      }
    }
    std::string refused_folder = c.resident_apart && !c.menu_refused ? dir.file("bin") : dir.path();
    chmod(dir.path().c_str(), 0777);
    if (c.fault == FOLDER_NOT_WRITABLE) chmod(refused_folder.c_str(), 0555);
    std::vector<std::string> listed = kxtest::list_dir(dir.path());
    std::vector<std::string> listed_bin = c.resident_apart ? kxtest::list_dir(dir.file("bin")) : listed;
    RunOptions options = kxtest::in_folder(dir);
    if (geteuid() == 0) options.run_as_uid = 65534;
    RunResult r = kxtest::run_kxconfig({"--backup", "kx.mnu"}, SAVE_CHANGES, options);
    chmod(refused_folder.c_str(), 0700);
    chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(kxtest::ends_with(r.out, "Unable to make backup: " + refused_name + "\n")) << r.out;
    EXPECT_EQ(r.out.find("Saved."), std::string::npos);
    EXPECT_TRUE(kxtest::contains(r.err, c.reason)) << r.err;
    // The warning before the questions gives the same reason.
    EXPECT_TRUE(kxtest::contains(r.err, refused_name + ": " + c.reason + "; the save will fail\n")) << r.err;
    EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kx.mnu")), menu)) << "saved after a failed backup";
    EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file(resident)), example("kxres.exe")));
    for (const auto& [name, bytes] : {std::pair{std::string("kx.mnu~"), older_menu}, {resident + "~", older_resident}})
      if (c.fault != NAME_IS_A_FOLDER || name != refused_name) {
        EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file(name)), bytes)) << name << " was replaced";
      }
    // No backup made and no temporary file left, in either folder.
    EXPECT_EQ(kxtest::list_dir(dir.path()), listed);
    if (c.resident_apart) {
      EXPECT_EQ(kxtest::list_dir(dir.file("bin")), listed_bin);
    }
  }
}

// With older backups of both files in place, every call of a run made to
// fail in turn: the backups are whole or none, both older ones as they were
// or both new copies, never one of each, and no temporary file is left.
TEST(BackupRefused, UnderEveryInjectedFaultBothBackupsAreOldOrBothNew) {
  const std::string menu = example("kx.mnu"), resident = example("kxres.exe");
  const std::string older_menu = "the menu file's older backup\n", older_resident = "the older program\n";
  const std::vector<std::string> names = {"kx.mnu", "kx.mnu~", "kxres.exe", "kxres.exe~"};
  long calls = 0;
  int old_pairs = 0, new_pairs = 0;
  for (long n = 0; n == 0 || n <= calls; ++n) {
    SCOPED_TRACE("fault at call " + std::to_string(n));
    TempDir dir;
    kxtest::write_file(dir.file("kx.mnu"), menu);
    kxtest::write_file(dir.file("kxres.exe"), resident);
    kxtest::write_file(dir.file("kx.mnu~"), older_menu);
    kxtest::write_file(dir.file("kxres.exe~"), older_resident);
    TempDir reports;
    RunOptions options = kxtest::in_folder(dir, {"KXTEST_FAULT_REPORT=" + reports.file("report")});
    if (n > 0) options.env.push_back("KXTEST_FAULT_AT=" + std::to_string(n));
    RunResult r = kxtest::run_program(kxtest::faults_program_path(), {"--backup", "kx.mnu"}, SAVE_CHANGES, options);
    std::string report = kxtest::read_file(reports.file("report"));
    if (n == 0) {
      ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
      calls = std::stol(report.substr(report.find("calls=") + 6));
      ASSERT_GT(calls, 20);
    }
    std::string menu_backup = kxtest::read_file(dir.file("kx.mnu~"));
    std::string resident_backup = kxtest::read_file(dir.file("kxres.exe~"));
    bool both_old = menu_backup == older_menu && resident_backup == older_resident;
    bool both_new = menu_backup == menu && resident_backup == resident;
    EXPECT_TRUE(both_old || both_new) << "one backup old, one new: " << report << "\n" << r.err;
    if (kxtest::contains(r.out, "Saved.")) {
      EXPECT_TRUE(both_new) << "saved without both backups";
    }
    EXPECT_EQ(kxtest::list_dir(dir.path()), names) << report;
    old_pairs += both_old;
    new_pairs += both_new;
  }
  // The loop reached both sides: faults before the backups and after them.
  EXPECT_GT(old_pairs, 5);
  EXPECT_GT(new_pairs, 5);
}

// A resident program that may be written but not read would be patched, but
// its backup cannot be copied: the run and the dry run both stop before
// anything is written, and the questions are preceded by a warning.
TEST(BackupRefused, AResidentProgramThatCannotBeReadStopsTheRunAndTheDryRunAlike) {
  for (bool dry : {false, true}) {
    SCOPED_TRACE(dry ? "dry run" : "run");
    TempDir dir;
    const std::string menu = example("kx.mnu");
    kxtest::write_file(dir.file("kx.mnu"), menu);
    kxtest::write_file(dir.file("kxres.exe"), example("kxres.exe"));
    chmod(dir.file("kx.mnu").c_str(), 0666);
    chmod(dir.file("kxres.exe").c_str(), 0222);
    chmod(dir.path().c_str(), 0777);
    RunOptions options = kxtest::in_folder(dir);
    if (geteuid() == 0) options.run_as_uid = 65534;
    std::vector<std::string> args = {"--backup", "kx.mnu"};
    if (dry) args.insert(args.begin(), "-n");
    RunResult r = kxtest::run_kxconfig(args, SAVE_CHANGES, options);
    chmod(dir.file("kxres.exe").c_str(), 0644);
    chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    const std::string message = "Unable to make backup: kxres.exe\n";
    EXPECT_TRUE(r.out.size() > message.size() && r.out.substr(r.out.size() - message.size()) == message) << r.out;
    EXPECT_NE(r.err.find("kxconfig: warning: kxres.exe: Permission denied; the save will fail\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("kxconfig: kxres.exe: Permission denied\n"), std::string::npos) << r.err;
    EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kx.mnu")), menu));
    EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kxres.exe")), example("kxres.exe")));
    EXPECT_EQ(kxtest::list_dir(dir.path()), (std::vector<std::string>{"kx.mnu", "kxres.exe"}));
  }
}

// A backup's name that is the other file of the run (a menu file named
// after the resident program's backup, or a resident program named after the
// menu file's) would replace that file with a copy of this one: the run
// stops before any backup, both files as they were, and a dry run ends the
// same way.
TEST(BackupClash, ABackupNameThatIsTheOtherFileIsRefused) {
  struct Case {
    const char* what;
    std::string menu_name, resident_name, refused, reason;
  } cases[] = {
      {"the resident program's backup is the menu file", "kxres.exe~", "kxres.exe", "kxres.exe~",
       "kxres.exe~: is the menu file, which a backup may not replace"},
      {"the menu file's backup is the resident program", "kx.mnu", "kx.mnu~", "kx.mnu~",
       "kx.mnu~: is the resident program, which a backup may not replace"},
  };
  for (const Case& c : cases) {
    for (bool dry : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (dry ? ", dry run" : ""));
      TempDir dir;
      std::string menu = example("kx.mnu");
      menu.replace(menu.find("kxres.exe"), 9, c.resident_name);
      kxtest::write_file(dir.file(c.menu_name), menu);
      kxtest::write_file(dir.file(c.resident_name), example("kxres.exe"));
      RunOptions options;
      options.cwd = dir.path();
      std::vector<std::string> args = {"--backup", c.menu_name};
      if (dry) args.insert(args.begin(), "-n");
      RunResult r = kxtest::run_kxconfig(args, SAVE_CHANGES, options);
      EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
      const std::string message = "Unable to make backup: " + c.refused + "\n";
      EXPECT_TRUE(r.out.size() > message.size() && r.out.substr(r.out.size() - message.size()) == message) << r.out;
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("kxconfig: warning: " + c.reason + "; the save will fail\n"), std::string::npos) << r.err;
      EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file(c.menu_name)), menu));
      EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file(c.resident_name)), example("kxres.exe")));
      std::vector<std::string> expected = {c.menu_name, c.resident_name};
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(kxtest::list_dir(dir.path()), expected);
    }
  }
}

// Inside a disk image a backup would be a new file in the image, which is
// not made: the run stops before the save, the image unchanged, and a dry
// run ends the same way.
TEST(BackupOnDrive, InsideADiskImageTheRunStopsWithNothingChanged) {
  if (!fatimg::tools_available()) GTEST_SKIP() << "mkfs.fat or mtools missing";
  TempDir dir;
  fatimg::Image image = fatimg::make_image(dir.file("c.img"), 12, false);
  fatimg::mmd(image, "MENU");
  fatimg::mcopy_bytes_in(image, example("dos/MENU/KX.MNU"), "MENU/KX.MNU");
  fatimg::mcopy_bytes_in(image, example("dos/MENU/kxres.exe"), "MENU/KXRES.EXE");
  std::string before = kxtest::read_file(image.path);
  RunOptions options;
  options.cwd = dir.path();
  options.env = {"KXCONFIG_DRIVE_C=" + image.path};
  for (std::vector<std::string> args : {std::vector<std::string>{"--backup"}, {"--backup", "-n"}}) {
    args.push_back("C:\\MENU\\KX.MNU");
    RunResult r = kxtest::run_kxconfig(args, SAVE_CHANGES, options);
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Unable to make backup: C:\\MENU\\KX.MNU\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("kxconfig: warning: C:\\MENU\\KX.MNU: backups are not made inside a disk image; the save "
                         "will fail\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(image.path), before));
  }
}

}  // namespace
