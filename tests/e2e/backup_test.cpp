// --backup through the real program: both files kept before the save as
// NAME~ or NAME.~N~, the kind chosen from the option, KXCONFIG_BACKUP and
// VERSION_CONTROL as GNU tools choose it; copies whole and with the old
// file's permission bits; no backup for a declined save or a dry run (the
// backups that cannot be made are in backup_refused_test.cpp). Kills at
// every step of a run with backups are in the fault loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "os/fault.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::example;
using kxtest::RunOptions;
using kxtest::RunResult;
using kxtest::TempDir;

using kxtest::SAVE_CHANGES;
const std::string OUTCOME = "Saved.\nConfigured.\n";

class Backup : public ::testing::Test {
 protected:
  void SetUp() override {
    kxtest::write_example(dir);
  }
  RunResult run(std::vector<std::string> args, std::vector<std::string> env = {}, const std::string& in = SAVE_CHANGES) {
    RunOptions options;
    options.cwd = dir.path();
    options.env = std::move(env);
    args.push_back("kx.mnu");
    return kxtest::run_kxconfig(args, in, options);
  }
  std::vector<std::string> files() { return kxtest::list_dir(dir.path()); }
  TempDir dir;
};

TEST_F(Backup, SimpleKeepsBothOldFilesWholeWithTheirPermissions) {
  ASSERT_EQ(chmod(dir.file("kx.mnu").c_str(), 0640), 0);
  RunResult r = run({"--backup"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(r.out.size() > OUTCOME.size() && r.out.substr(r.out.size() - OUTCOME.size()) == OUTCOME) << r.out;
  EXPECT_EQ(files(), (std::vector<std::string>{"kx.mnu", "kx.mnu~", "kxres.exe", "kxres.exe~"}));
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kx.mnu~")), example("kx.mnu")));
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kxres.exe~")), example("kxres.exe")));
  EXPECT_NE(kxtest::read_file(dir.file("kx.mnu")), example("kx.mnu"));
  struct stat info;
  ASSERT_EQ(stat(dir.file("kx.mnu~").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // A second save keeps the file as the first one left it, in the same name.
  std::string saved = kxtest::read_file(dir.file("kx.mnu"));
  r = run({"--backup=simple"}, {}, "1\n\n\n\n\n\n\n\ny\n");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kx.mnu~")), saved));
  EXPECT_EQ(files().size(), 4u);
}

TEST_F(Backup, NumberedTakesTheNextFreeNumber) {
  std::vector<std::string> versions = {kxtest::read_file(dir.file("kx.mnu"))};
  for (int i = 1; i <= 3; ++i) {
    RunResult r = run({"--backup=numbered"}, {}, std::to_string(i) + "\n\n\n\n\n\n\n\ny\n");
    EXPECT_EQ(r.exit_status, 0) << r.err;
    versions.push_back(kxtest::read_file(dir.file("kx.mnu")));
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"kx.mnu", "kx.mnu.~1~", "kx.mnu.~2~", "kx.mnu.~3~", "kxres.exe",
                                               "kxres.exe.~1~", "kxres.exe.~2~", "kxres.exe.~3~"}));
  for (int i = 1; i <= 3; ++i)
    EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kx.mnu.~" + std::to_string(i) + "~")), versions[i - 1]));
  // The number follows the highest one there, not a count.
  ASSERT_EQ(rename(dir.file("kx.mnu.~3~").c_str(), dir.file("kx.mnu.~41~").c_str()), 0);
  EXPECT_EQ(run({"--backup=t"}).exit_status, 0);
  EXPECT_TRUE(kxtest::file_exists(dir.file("kx.mnu.~42~")));
  // As in GNU tools, a number with a leading zero (and 0 itself) is no
  // numbered backup's.
  kxtest::write_file(dir.file("kx.mnu.~0100~"), "not a backup");
  kxtest::write_file(dir.file("kx.mnu.~0~"), "not a backup");
  EXPECT_EQ(run({"--backup=t"}).exit_status, 0);
  EXPECT_TRUE(kxtest::file_exists(dir.file("kx.mnu.~43~")));
  EXPECT_FALSE(kxtest::file_exists(dir.file("kx.mnu.~101~")));
}

// Which kind a run makes, from the option and the two variables.
TEST_F(Backup, TheKindComesFromTheOptionThenKxconfigBackupThenVersionControl) {
  struct Case {
    std::vector<std::string> args, env;
    std::string expected;  // the menu file's backup, or "" for none
    bool numbered_first;   // a kx.mnu.~1~ stands there before the run (the
                           // resident program has no numbered backup)
  } cases[] = {
      {{}, {}, "", false},
      {{}, {"VERSION_CONTROL=numbered"}, "", false},
      {{}, {"KXCONFIG_BACKUP=numbered"}, "kx.mnu.~1~", false},
      {{}, {"KXCONFIG_BACKUP=simple"}, "kx.mnu~", false},
      {{}, {"KXCONFIG_BACKUP=none"}, "", false},
      {{"--backup"}, {}, "kx.mnu~", false},
      {{"--backup"}, {"VERSION_CONTROL=numbered"}, "kx.mnu.~1~", false},
      {{"--backup"}, {"VERSION_CONTROL=nil"}, "kx.mnu~", false},
      {{"--backup"}, {"VERSION_CONTROL=existing"}, "kx.mnu.~2~", true},
      {{"--backup"}, {"VERSION_CONTROL=numbered", "KXCONFIG_BACKUP=simple"}, "kx.mnu~", false},
      {{"--backup"}, {"VERSION_CONTROL=numbered", "KXCONFIG_BACKUP="}, "kx.mnu.~1~", false},
      {{"--backup=never"}, {"KXCONFIG_BACKUP=numbered"}, "kx.mnu~", false},
      {{"--backup=nu"}, {}, "kx.mnu.~1~", false},
      {{"--backup=existing"}, {}, "kx.mnu~", false},
      {{"--backup=off"}, {"KXCONFIG_BACKUP=numbered"}, "", false},
  };
  for (const Case& c : cases) {
    TempDir here;
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    for (const std::string& e : c.env) trace += e + " ";
    SCOPED_TRACE(trace);
    kxtest::write_example(here);
    if (c.numbered_first) kxtest::write_file(here.file("kx.mnu.~1~"), "older");
    RunOptions options;
    options.cwd = here.path();
    options.env = c.env;
    std::vector<std::string> args = c.args;
    args.push_back("kx.mnu");
    RunResult r = kxtest::run_kxconfig(args, SAVE_CHANGES, options);
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    std::vector<std::string> expected = {"kx.mnu", "kxres.exe"};
    if (c.numbered_first) expected.push_back("kx.mnu.~1~");
    if (!c.expected.empty()) {
      expected.push_back(c.expected);
      expected.push_back(c.numbered_first ? "kxres.exe~" : "kxres.exe" + c.expected.substr(6));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kxtest::list_dir(here.path()), expected);
    if (!c.expected.empty()) {
      EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(here.file(c.expected)), example("kx.mnu")));
    }
  }
}

TEST_F(Backup, ADeclinedSaveOrADryRunMakesNone) {
  RunResult declined = run({"--backup"}, {}, "0\n\n\n\n\n\n\n\nn\n");
  EXPECT_EQ(declined.exit_status, 0);
  RunResult dry = run({"--backup=numbered", "-n"});
  EXPECT_EQ(dry.exit_status, 0);
  EXPECT_EQ(files(), (std::vector<std::string>{"kx.mnu", "kxres.exe"}));
  const std::string tail =
      "backup of the menu file: kx.mnu.~1~\nbackup of the resident program: kxres.exe.~1~\n"
      "Nothing written (dry run).\n";
  EXPECT_TRUE(dry.out.size() > tail.size() && dry.out.substr(dry.out.size() - tail.size()) == tail) << dry.out;
}

TEST_F(Backup, WordsThatNameNoKindAreRefusedBeforeAnythingIsRead) {
  struct Case {
    std::vector<std::string> args, env;
    int status;
    std::string where;  // what the message names
  } cases[] = {
      {{"--backup=sometimes"}, {}, 2, "'sometimes' for '--backup'"},
      {{"--backup=n"}, {}, 2, "ambiguous argument 'n' for '--backup'"},  // none, never, nil and numbered begin so
      {{"--backup="}, {}, 2, "'' for '--backup'"},
      {{}, {"KXCONFIG_BACKUP=always"}, 1, "KXCONFIG_BACKUP"},
      {{"--backup=simple"}, {"KXCONFIG_BACKUP=always"}, 1, "KXCONFIG_BACKUP"},
      {{"--backup"}, {"VERSION_CONTROL=always"}, 1, "VERSION_CONTROL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    RunResult r = run(c.args, c.env);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_NE((r.out + r.err).find(c.where), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("Enter the"), std::string::npos) << "the dialogue ran";
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"kx.mnu", "kxres.exe"}));
  EXPECT_EQ(kxtest::read_file(dir.file("kx.mnu")), example("kx.mnu"));
}

// A backup name that is a symbolic link is not followed to the file it
// names; the run stops before the save.
TEST_F(Backup, ALinkInTheBackupsPlaceIsNotFollowed) {
  kxtest::write_file(dir.file("elsewhere"), "keep me");
  ASSERT_EQ(symlink("elsewhere", dir.file("kx.mnu~").c_str()), 0);
  RunResult r = run({"--backup"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find("Unable to make backup: kx.mnu~\n"), std::string::npos) << r.out;
  EXPECT_EQ(kxtest::read_file(dir.file("elsewhere")), "keep me");
  EXPECT_EQ(kxtest::read_file(dir.file("kx.mnu")), example("kx.mnu"));
}

// A numbered backup takes a name that was free: a file that another
// program makes at that name meanwhile (here at each counted call of a run in
// turn) is never replaced; the run then either picks the next number (the
// file was there when the folder was listed) or stops with nothing changed.
TEST(BackupRace, ANumberedNameTakenMeanwhileIsNeverReplaced) {
  const std::string made_content = MADE_FILE_CONTENT;
  long calls = 0;
  for (long at = 1; calls == 0 || at <= calls; ++at) {
    SCOPED_TRACE("file made before call " + std::to_string(at));
    TempDir dir;
    kxtest::write_example(dir);
    RunOptions options;
    options.cwd = dir.path();
    options.env = {"KXTEST_MAKE_AT=" + std::to_string(at), "KXTEST_MAKE_FILE=" + dir.file("kx.mnu.~1~"),
                   "KXTEST_FAULT_REPORT=" + dir.file("report")};
    RunResult r = kxtest::run_program(kxtest::faults_program_path(), {"--backup=numbered", "kx.mnu"}, SAVE_CHANGES, options);
    std::string report = kxtest::read_file(dir.file("report"));
    if (calls == 0) calls = std::stol(report.substr(report.find("calls=") + 6));
    if (report.find("made=1") == std::string::npos) continue;  // kxconfig's own backup stood there first
    EXPECT_EQ(kxtest::read_file(dir.file("kx.mnu.~1~")), made_content) << "replaced: " << r.out << r.err;
    if (r.exit_status == 0) {
      ASSERT_TRUE(kxtest::file_exists(dir.file("kx.mnu.~2~"))) << "no backup made";
      EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kx.mnu.~2~")), example("kx.mnu")));
    } else {
      EXPECT_EQ(r.exit_status, 1) << r.err;
      EXPECT_NE(r.out.find("Unable to make backup: kx.mnu.~1~\n"), std::string::npos) << r.out;
      EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kx.mnu")), example("kx.mnu")));
    }
  }
  EXPECT_GT(calls, 10);
}

// On a DOS drive the resident program's backup stands beside its host file.
TEST(BackupOnDrive, TheResidentProgramsBackupIsBesideItsHostFile) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("MENU").c_str(), 0755), 0);
  kxtest::write_file(dir.file("MENU/KX.MNU"), example("dos/MENU/KX.MNU"));
  kxtest::write_file(dir.file("MENU/kxres.exe"), example("dos/MENU/kxres.exe"));
  RunOptions options;
  options.cwd = dir.path();
  options.env = {"KXCONFIG_DRIVE_C=" + dir.path()};
  RunResult r = kxtest::run_kxconfig({"--backup", "MENU/KX.MNU"}, SAVE_CHANGES, options);
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(kxtest::list_dir(dir.file("MENU")), (std::vector<std::string>{"KX.MNU", "KX.MNU~", "kxres.exe", "kxres.exe~"}));
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("MENU/kxres.exe~")), example("dos/MENU/kxres.exe")));
}

}  // namespace
