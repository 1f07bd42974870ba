// Runs against a hostile folder and a second run: a file swapped in between
// the load and the save, two runs on one setup, temporary files that killed
// runs left, and a resident program path that names the menu file itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/live_run.h"
#include "tests/support/menu_fixture.h"
#include "tests/support/resident_fixture.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::LiveRun;
using kxtest::contains;
using kxtest::RunOptions;
using kxtest::RunResult;
using kxtest::TempDir;

const std::string EIGHT_EMPTY_ANSWERS(8, '\n');
const std::string SAVE_PROMPT = "Save the new menu file (y/n)? ";

// A menu file in standard form (a save with empty answers writes it again
// byte for byte) that records resident as the resident program.
std::string menu_bytes(const std::string& resident, const std::string& record_start = "") {
  fixture::Menu menu;
  menu.items = {{"~E~dit", "Edit a file"}, {"~Q~uit", ""}};
  fixture::MenuFile file = fixture::menu_file(fixture::header(resident), {menu});
  file.bytes.replace(file.record_offsets[0], record_start.size(), record_start);
  return file.bytes;
}

// A folder with kx.mnu and the stand-in resident program kxres.exe.
struct Scene {
  TempDir dir;
  std::string menu = menu_bytes("kxres.exe");
  std::string resident = fixture::stand_in("kx.mnu");
  Scene() {
    kxtest::write_file(dir.file("kx.mnu"), menu);
    kxtest::write_file(dir.file("kxres.exe"), resident);
  }
  RunOptions options() const {
    RunOptions o;
    o.cwd = dir.path();
    return o;
  }
};

// The run waits at the save question with the file loaded; the test acts,
// then answers "y".
RunResult run_with_act_before_yes(const Scene& setup, void (*act)(const Scene&)) {
  LiveRun run(kxtest::program_path(), {"kx.mnu"}, setup.options());
  run.send(EIGHT_EMPTY_ANSWERS);
  EXPECT_TRUE(run.wait_for(SAVE_PROMPT)) << run.out();
  act(setup);
  return run.finish("y\n");
}

// ---- the file saved is the file loaded ------------------------------------

struct SwapCase {
  const char* what;
  void (*act)(const Scene&);
  bool name_is_link;  // after the act
};

const std::string VICTIM = "a file that only its owner may change\n";

void link_to_victim(const Scene& s) {
  kxtest::write_file(s.dir.file("victim"), VICTIM);
  unlink(s.dir.file("kx.mnu").c_str());
  symlink(s.dir.file("victim").c_str(), s.dir.file("kx.mnu").c_str());
}

void other_file_renamed_over(const Scene& s) {
  kxtest::write_file(s.dir.file("new"), VICTIM);
  rename(s.dir.file("new").c_str(), s.dir.file("kx.mnu").c_str());
}

void changed_in_place(const Scene& s) {
  int fd = open(s.dir.file("kx.mnu").c_str(), O_WRONLY | O_APPEND);
  (void)!write(fd, "more", 4);
  close(fd);
}

TEST(Hostile, AFileSwappedInBetweenTheLoadAndTheSaveIsNeverWritten) {
  const SwapCase cases[] = {
      {"a link to another file", link_to_victim, true},
      {"another file renamed over the name", other_file_renamed_over, false},
      {"the file changed in place", changed_in_place, false},
  };
  for (const SwapCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scene setup;
    RunResult r = run_with_act_before_yes(setup, c.act);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(r.out.size() >= SAVE_PROMPT.size() + 34 &&
                r.out.substr(r.out.size() - SAVE_PROMPT.size() - 34) == SAVE_PROMPT + "Unable to write menu file: kx.mnu\n")
        << r.out;
    EXPECT_FALSE(contains(r.out, "Saved.")) << r.out;
    EXPECT_TRUE(contains(r.err, "changed since it was loaded")) << r.err;
    if (c.act == link_to_victim) {
      EXPECT_EQ(kxtest::read_file(setup.dir.file("victim")), VICTIM) << "written through the link";
    } else if (c.act == other_file_renamed_over) {
      EXPECT_EQ(kxtest::read_file(setup.dir.file("kx.mnu")), VICTIM);
    } else {
      EXPECT_EQ(kxtest::read_file(setup.dir.file("kx.mnu")), setup.menu + "more");
    }
    struct stat info;
    ASSERT_EQ(lstat(setup.dir.file("kx.mnu").c_str(), &info), 0);
    EXPECT_EQ(S_ISLNK(info.st_mode), c.name_is_link);
    EXPECT_EQ(kxtest::read_file(setup.dir.file("kxres.exe")), setup.resident) << "patched after a failed save";
    std::vector<std::string> expected = {"kx.mnu", "kxres.exe"};
    if (c.act == link_to_victim) expected.push_back("victim");
    EXPECT_EQ(kxtest::list_dir(setup.dir.path()), expected) << "a temporary file was left";
  }
}

// ---- one run at a time ----------------------------------------------------

TEST(Hostile, ASecondRunOnTheSameMenuFileStopsBeforeAnyQuestion) {
  Scene setup;
  LiveRun first(kxtest::program_path(), {"kx.mnu"}, setup.options());
  first.send(EIGHT_EMPTY_ANSWERS);
  ASSERT_TRUE(first.wait_for(SAVE_PROMPT)) << first.out();

  // The same file under another name counts as the same setup.
  ASSERT_EQ(symlink("kx.mnu", setup.dir.file("other.mnu").c_str()), 0);
  for (const char* name : {"kx.mnu", "other.mnu"}) {
    SCOPED_TRACE(name);
    RunResult second = kxtest::run_kxconfig({name}, "31\n" + std::string(7, '\n') + "y\n", setup.options());
    EXPECT_EQ(second.exit_status, 1);
    EXPECT_EQ(second.out, std::string("Unable to open menu file: ") + name + "\n");
    EXPECT_TRUE(contains(second.err, "in use by another run")) << second.err;
    EXPECT_EQ(kxtest::read_file(setup.dir.file("kx.mnu")), setup.menu);
    EXPECT_EQ(kxtest::read_file(setup.dir.file("kxres.exe")), setup.resident);
  }

  RunResult r = first.finish("y\n");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(contains(r.out, "Saved.\nConfigured.\n")) << r.out;
  // The lock ends with the run: a third run goes through.
  RunResult third = kxtest::run_kxconfig({"kx.mnu"}, EIGHT_EMPTY_ANSWERS + "y\n", setup.options());
  EXPECT_EQ(third.exit_status, 0) << third.out << third.err;
}

// After its save a run holds the lock on the new file until it ends: here
// it waits to patch the resident program, whose lock the test holds.
TEST(Hostile, TheLockPassesToTheSavedFileUntilThePatchIsDone) {
  Scene setup;
  int resident_fd = open(setup.dir.file("kxres.exe").c_str(), O_RDONLY);
  ASSERT_GE(resident_fd, 0);
  ASSERT_EQ(flock(resident_fd, LOCK_EX), 0);
  LiveRun first(kxtest::program_path(), {"kx.mnu"}, setup.options());
  struct stat before;
  ASSERT_EQ(stat(setup.dir.file("kx.mnu").c_str(), &before), 0);
  first.send(EIGHT_EMPTY_ANSWERS + "y\n");
  // Saved: the name leads to a new file.
  bool saved = false;
  for (int tries = 0; tries < 4000 && !saved; ++tries) {  // up to 20 s on a loaded machine
    struct stat now;
    saved = stat(setup.dir.file("kx.mnu").c_str(), &now) == 0 && now.st_ino != before.st_ino;
    if (!saved) usleep(5000);
  }
  ASSERT_TRUE(saved);

  RunResult second = kxtest::run_kxconfig({"kx.mnu"}, EIGHT_EMPTY_ANSWERS + "y\n", setup.options());
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_EQ(second.out, "Unable to open menu file: kx.mnu\n");

  flock(resident_fd, LOCK_UN);
  close(resident_fd);
  RunResult r = first.finish();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(contains(r.out, "Saved.\nConfigured.\n")) << r.out;
}

// ---- the resident program is never the menu file --------------------------

TEST(Hostile, AResidentPathNamingTheMenuFileItselfIsNotPatched) {
  TempDir dir;
  // The record holds the signature, so a patch would find it there.
  std::string menu = menu_bytes("kx.mnu", fixture::SIGNATURE);
  kxtest::write_file(dir.file("kx.mnu"), menu);
  RunOptions options;
  options.cwd = dir.path();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"kx.mnu"},
                                               std::vector<std::string>{"--strict", "kx.mnu"}}) {
    SCOPED_TRACE(args[0]);
    RunResult r = kxtest::run_kxconfig(args, EIGHT_EMPTY_ANSWERS + "y\n", options);
    EXPECT_EQ(r.exit_status, args.size() == 1 ? 0 : 3);
    EXPECT_TRUE(contains(r.out, "Saved.\nError - Unable to configure: kx.mnu\n")) << r.out;
    EXPECT_TRUE(contains(r.err, "kx.mnu: the menu file itself")) << r.err;
    EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kx.mnu")), menu)) << "the menu file was patched";
  }
}

// ---- temporary files of killed runs ---------------------------------------

// Kills the test build of the program at the counted calls near the end of
// a save of a 4 MB menu file until one run leaves its temporary file.
// Returns whether one did.
bool kill_leaving_a_temporary_file(const TempDir& dir, const std::string& menu) {
  RunOptions options;
  options.cwd = dir.path();
  TempDir report_dir;
  options.env = {"KXTEST_FAULT_REPORT=" + report_dir.file("report")};
  kxtest::write_file(dir.file("kx.mnu"), menu);
  RunResult clean = kxtest::run_program(kxtest::faults_program_path(), {"kx.mnu"}, EIGHT_EMPTY_ANSWERS + "y\n",
                                        options);
  if (clean.exit_status != 0) return false;
  std::string report = kxtest::read_file(report_dir.file("report"));
  long calls = std::stol(report.substr(report.find("calls=") + 6));
  for (long n = calls; n > 0; --n) {
    kxtest::write_file(dir.file("kx.mnu"), menu);
    options.env = {"KXTEST_KILL_AT=" + std::to_string(n)};
    RunResult r = kxtest::run_program(kxtest::faults_program_path(), {"kx.mnu"}, EIGHT_EMPTY_ANSWERS + "y\n",
                                      options);
    if (r.signal == SIGKILL && kxtest::list_dir(dir.path()).size() > 2) return true;
  }
  return false;
}

TEST(Hostile, ACleanRunRemovesTheTemporaryFilesThatKilledRunsLeft) {
  TempDir dir;
  std::string menu = fixture::many_menus(2500);
  ASSERT_GT(menu.size(), 3u << 20);
  kxtest::write_file(dir.file("kxres.exe"), fixture::stand_in("kx.mnu"));
  ASSERT_TRUE(kill_leaving_a_temporary_file(dir, menu));
  std::vector<std::string> left = kxtest::list_dir(dir.path());
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0].rfind(".kx.mnu.kxconfig-", 0), 0u) << left[0];

  // What is not a temporary file of this target, or is held by a live
  // process, stays.
  const std::vector<std::string> others = {".kx.mnu.kxconfig-short", ".kx.mnu.kxconfig-toolong1",
                                           ".other.mnu.kxconfig-ABC123", ".kx.mnu.ABC123", "kx.mnu.kxconfig-ABC123",
                                           ".kx.mnu.kxconfig-HELD01"};
  for (const std::string& name : others) kxtest::write_file(dir.file(name), "keep");
  int held = open(dir.file(".kx.mnu.kxconfig-HELD01").c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  ASSERT_EQ(mkdir(dir.file(".kx.mnu.kxconfig-FOLDER").c_str(), 0755), 0);

  RunOptions options;
  options.cwd = dir.path();
  RunResult r = kxtest::run_kxconfig({"kx.mnu"}, EIGHT_EMPTY_ANSWERS + "y\n", options);
  close(held);
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  std::vector<std::string> expected = others;
  expected.push_back(".kx.mnu.kxconfig-FOLDER");
  expected.push_back("kx.mnu");
  expected.push_back("kxres.exe");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(kxtest::list_dir(dir.path()), expected);
}

// In a sticky folder (as /tmp) a run removes only its own user's stale
// temporary files: another user's file under such a name stays (root could
// remove it), and so does a hard link of that name (removing it would take
// the file from its other name's owner's hands), a FIFO is never opened,
// and the run's own stale file is still removed.
TEST(Hostile, TheCleanUpInAStickyFolderRemovesOnlyTheRunsOwnFiles) {
  Scene scene;
  ASSERT_EQ(chmod(scene.dir.path().c_str(), 01777), 0);
  const std::string own = ".kx.mnu.kxconfig-OWN001", other_user = ".kx.mnu.kxconfig-USER01",
                    hard_link = ".kx.mnu.kxconfig-LINK01", fifo = ".kx.mnu.kxconfig-FIFO01";
  kxtest::write_file(scene.dir.file(own), "stale\n");
  kxtest::write_file(scene.dir.file("shared"), "a file with another name\n");
  ASSERT_EQ(link(scene.dir.file("shared").c_str(), scene.dir.file(hard_link).c_str()), 0);
  ASSERT_EQ(mkfifo(scene.dir.file(fifo).c_str(), 0666), 0);
  std::vector<std::string> kept = {hard_link, fifo, "kx.mnu", "kxres.exe", "shared"};
  if (geteuid() == 0) {
    kxtest::write_file(scene.dir.file(other_user), "another user's\n");
    ASSERT_EQ(chown(scene.dir.file(other_user).c_str(), 65534, 65534), 0);
    kept.push_back(other_user);
  }
  std::sort(kept.begin(), kept.end());
  RunResult r = kxtest::run_kxconfig({"kx.mnu"}, EIGHT_EMPTY_ANSWERS + "y\n", scene.options());
  chmod(scene.dir.path().c_str(), 0700);
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(kxtest::list_dir(scene.dir.path()), kept);
  EXPECT_EQ(kxtest::read_file(scene.dir.file(hard_link)), "a file with another name\n");
  if (geteuid() == 0) {
    EXPECT_EQ(kxtest::read_file(scene.dir.file(other_user)), "another user's\n");
  } else {
    std::cout << "not root: another user's file was not tried\n";
  }
}

// ---- a backup's name ---------------------------------------------------------

// The folder's owner flips the backup's name between a file and a link to a
// file elsewhere while runs with --backup go on: no backup may ever be
// written through the link (a look at the name before the backup is made
// cannot see a link that is swapped in just after it).
TEST(Hostile, ABackupNameFlippedToALinkNeverRedirectsTheBackup) {
  Scene scene;
  TempDir elsewhere;
  std::string victim = elsewhere.file("victim");
  kxtest::write_file(victim, VICTIM);
  std::atomic<bool> stop{false};
  std::thread flipper([&] {
    std::string name = scene.dir.file("kx.mnu~"), link = scene.dir.file("flip.link"), file = scene.dir.file("flip.file");
    while (!stop) {
      (void)!symlink(victim.c_str(), link.c_str());
      (void)!rename(link.c_str(), name.c_str());
      close(open(file.c_str(), O_WRONLY | O_CREAT, 0644));
      (void)!rename(file.c_str(), name.c_str());
    }
  });
  int runs = 0;
  for (; runs < 100 && kxtest::read_file(victim) == VICTIM; ++runs)
    kxtest::run_kxconfig({"--backup", "kx.mnu"}, EIGHT_EMPTY_ANSWERS + "y\n", scene.options());
  stop = true;
  flipper.join();
  EXPECT_EQ(kxtest::read_file(victim), VICTIM) << "the backup of run " << runs << " went through the link";
  EXPECT_EQ(kxtest::list_dir(elsewhere.path()), std::vector<std::string>{"victim"});
}

}  // namespace
