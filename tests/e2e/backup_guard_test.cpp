// --backup through the real program, what a backup keeps and what it is made
// of: both backups keep the old files' access and modification times (as a
// backup made by renaming would), while the saved menu file gets a new one;
// and the resident program is backed up only when the patch would write it,
// so that a menu file naming some other host file makes no copy beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using kxtest::example;
using kxtest::RunOptions;
using kxtest::RunResult;
using kxtest::TempDir;

using kxtest::SAVE_CHANGES;

struct timespec at(time_t seconds, long nanoseconds) {
  struct timespec t;
  t.tv_sec = seconds;
  t.tv_nsec = nanoseconds;
  return t;
}

void set_times(const std::string& path, struct timespec access, struct timespec modification) {
  const struct timespec times[2] = {access, modification};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

struct stat stat_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info;
}

bool same_time(struct timespec a, struct timespec b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

TEST(BackupTimes, BothBackupsKeepTheOldFilesTimesAndTheSaveGetsANewOne) {
  struct Case {
    const char* control;
    const char* menu_backup;
    const char* resident_backup;
  } cases[] = {
      {"--backup=simple", "kx.mnu~", "kxres.exe~"},
      {"--backup=numbered", "kx.mnu.~1~", "kxres.exe.~1~"},
  };
  // The run reads both files before their backups are made, so an access
  // time that the file system moves on a read would be that of the run's
  // own reads: the access times set here are an hour ahead, later than the
  // files' change times, which relatime then leaves as they are (and noatime
  // too); under strictatime they are not checked.
  const time_t hour_ahead = time(nullptr) + 3600;
  const struct timespec menu_access = at(hour_ahead, 123456789), menu_modified = at(981000000, 987654321);
  const struct timespec resident_access = at(hour_ahead + 1, 5), resident_modified = at(600000000, 999999999);
  struct statvfs volume;
  TempDir probe;
  ASSERT_EQ(statvfs(probe.path().c_str(), &volume), 0);
  const bool reads_keep_access_times = (volume.f_flag & (ST_RELATIME | ST_NOATIME)) != 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    TempDir dir;
    kxtest::write_example(dir);
    set_times(dir.file("kx.mnu"), menu_access, menu_modified);
    set_times(dir.file("kxres.exe"), resident_access, resident_modified);
    time_t started = time(nullptr);
    RunOptions options;
    options.cwd = dir.path();
    RunResult r = kxtest::run_kxconfig({c.control, "kx.mnu"}, SAVE_CHANGES, options);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    struct stat menu_backup = stat_of(dir.file(c.menu_backup));
    struct stat resident_backup = stat_of(dir.file(c.resident_backup));
    EXPECT_TRUE(same_time(menu_backup.st_mtim, menu_modified)) << menu_backup.st_mtim.tv_sec;
    if (reads_keep_access_times) {
      EXPECT_TRUE(same_time(menu_backup.st_atim, menu_access)) << menu_backup.st_atim.tv_sec;
    }
    EXPECT_TRUE(same_time(resident_backup.st_mtim, resident_modified)) << resident_backup.st_mtim.tv_sec;
    if (reads_keep_access_times) {
      EXPECT_TRUE(same_time(resident_backup.st_atim, resident_access)) << resident_backup.st_atim.tv_sec;
    }
    EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file(c.menu_backup)), example("kx.mnu")));
    EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file(c.resident_backup)), example("kxres.exe")));
    // The save itself and the patch are changes, dated now.
    EXPECT_GE(stat_of(dir.file("kx.mnu")).st_mtim.tv_sec, started);
    EXPECT_GE(stat_of(dir.file("kxres.exe")).st_mtim.tv_sec, started);
  }
}

// A menu file may name any host file as its resident program. One that the
// patch would not write (no configuration block in it) gets no backup: no
// NAME~ is made or replaced beside it, and the run ends as one without
// --backup does, the menu file's own backup made.
TEST(BackupGuard, AResidentProgramThatWouldNotBePatchedIsNotBackedUp) {
  struct Case {
    const char* what;
    bool elsewhere;      // named by an absolute path into another folder
    bool older_backup;   // a NAME~ stands beside it already
    const char* control;
    const char* menu_backup;
  } cases[] = {
      {"a file beside the menu file, with an older backup", false, true, "--backup", "kx.mnu~"},
      {"a file beside the menu file", false, false, "--backup=numbered", "kx.mnu.~1~"},
      {"a file in another folder, with an older backup", true, true, "--backup", "kx.mnu~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, other;
    const std::string victim = c.elsewhere ? other.file("victim.dat") : dir.file("victim.dat");
    const std::string recorded = c.elsewhere ? victim : "victim.dat";
    std::string menu = example("kx.mnu");
    menu.replace(menu.find("kxres.exe"), 9, recorded);
    kxtest::write_file(dir.file("kx.mnu"), menu);
    kxtest::write_file(victim, "no configuration block in here\n");
    if (c.older_backup) kxtest::write_file(victim + "~", "older\n");
    const std::vector<std::string> victim_folder_before = kxtest::list_dir(c.elsewhere ? other.path() : dir.path());

    // The same run without --backup, on a copy, for the outcome.
    TempDir plain;
    kxtest::write_file(plain.file("kx.mnu"), menu);
    if (!c.elsewhere) kxtest::write_file(plain.file("victim.dat"), "no configuration block in here\n");
    RunOptions plain_options;
    plain_options.cwd = plain.path();
    RunResult expected = kxtest::run_kxconfig({"kx.mnu"}, SAVE_CHANGES, plain_options);
    ASSERT_NE(expected.out.find("Saved.\n"), std::string::npos) << expected.out;

    RunOptions options;
    options.cwd = dir.path();
    RunResult dry = kxtest::run_kxconfig({"-n", c.control, "kx.mnu"}, SAVE_CHANGES, options);
    EXPECT_EQ(dry.exit_status, 0) << dry.err;
    EXPECT_NE(dry.out.find(std::string("backup of the menu file: ") + c.menu_backup + "\n"), std::string::npos)
        << dry.out;
    EXPECT_EQ(dry.out.find("backup of the resident program"), std::string::npos) << dry.out;

    RunResult r = kxtest::run_kxconfig({"--verbose", c.control, "kx.mnu"}, SAVE_CHANGES, options);
    EXPECT_EQ(r.exit_status, expected.exit_status) << r.err;
    EXPECT_EQ(r.out, expected.out);
    EXPECT_NE(r.err.find("kxconfig: no backup of " + recorded + ": it will not be patched\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("backup: " + recorded), std::string::npos) << r.err;
    EXPECT_EQ(kxtest::read_file(victim), "no configuration block in here\n");
    if (c.older_backup) {
      EXPECT_EQ(kxtest::read_file(victim + "~"), "older\n");
    }
    EXPECT_EQ(kxtest::list_dir(other.path()), c.elsewhere ? victim_folder_before : std::vector<std::string>{});
    std::vector<std::string> expected_files = {"kx.mnu", c.menu_backup};
    if (!c.elsewhere) {
      expected_files.push_back("victim.dat");
      if (c.older_backup) expected_files.push_back("victim.dat~");
    }
    std::sort(expected_files.begin(), expected_files.end());
    EXPECT_EQ(kxtest::list_dir(dir.path()), expected_files);
    EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file(c.menu_backup)), menu));
    EXPECT_NE(kxtest::read_file(dir.file("kx.mnu")), menu) << "not saved";
  }
}

// The same with a fault at each counted call in turn, so also where the
// look into the file fails and the backup is tried anyway: the bytes copied
// must hold the signature, so the older backup beside it is never replaced
// and no other file is left there.
TEST(BackupGuard, NoFaultMakesABackupOfAFileWithoutTheBlock) {
  int fired = 0;
  for (long n = 1; n < 100000; ++n) {
    SCOPED_TRACE("fault at call " + std::to_string(n));
    TempDir dir;
    std::string menu = example("kx.mnu");
    menu.replace(menu.find("kxres.exe"), 9, "victim.dat");
    kxtest::write_file(dir.file("kx.mnu"), menu);
    kxtest::write_file(dir.file("victim.dat"), "no configuration block in here\n");
    kxtest::write_file(dir.file("victim.dat~"), "older\n");
    RunOptions options;
    options.cwd = dir.path();
    options.env = {"KXTEST_FAULT_AT=" + std::to_string(n), "KXTEST_FAULT_REPORT=" + dir.file("report")};
    RunResult r = kxtest::run_program(kxtest::faults_program_path(), {"--backup", "kx.mnu"}, SAVE_CHANGES, options);
    std::string report = kxtest::read_file(dir.file("report"));
    ASSERT_NE(report.find("calls="), std::string::npos);
    bool last = report.find("fired=0") != std::string::npos;  // past the run's last call
    if (!last) ++fired;
    EXPECT_EQ(kxtest::read_file(dir.file("victim.dat~")), "older\n") << r.out << r.err;
    EXPECT_EQ(kxtest::read_file(dir.file("victim.dat")), "no configuration block in here\n");
    std::vector<std::string> files = kxtest::list_dir(dir.path());
    for (const std::string& f : files)
      EXPECT_TRUE(f == "kx.mnu" || f == "kx.mnu~" || f == "victim.dat" || f == "victim.dat~" || f == "report") << f;
    if (last) break;
  }
  EXPECT_GT(fired, 10);
}

}  // namespace
