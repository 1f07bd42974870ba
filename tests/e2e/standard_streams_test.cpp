// The standard streams of a run: names with control bytes shown on standard
// error but kept exact on a piped standard output, a closed fd 1 that no
// file takes, and a standard output that cannot be written (a full device,
// a closed pipe) told once at the end.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "tests/e2e/example_scene.h"
#include "tests/support/menu_fixture.h"
#include "tests/support/screen_fixture.h"

namespace {

using namespace example_scene;

const char BACKGROUND_ONE_AND_SAVE[] = "1\n\n\n\n\n\n\n\ny\n";
const std::string SPOOF = "X\x1b[2K\rConfigured.";
const std::string SPOOF_SHOWN = "X\\x1b[2K\\x0dConfigured.";

// A folder with the example menu file (recording resident) and the stand-in.
struct Scene {
  explicit Scene(const std::string& resident = "kxres.exe") {
    kxtest::write_file(dir.file("kx.mnu"), menu_recording(resident));
    kxtest::write_file(dir.file("kxres.exe"), example("kxres.exe"));
  }
  bool saved() const { return kxtest::read_file(dir.file("kx.mnu")) != menu_recording("kxres.exe"); }
  bool configured() const { return block_of(dir.file("kxres.exe")) != block_of(kxtest::source_path("examples/kxres.exe")); }
  TempDir dir;
};

// Standard output that is a pipe keeps the exact bytes, which scripts
// compare; standard error shows every control byte of a name.
TEST(StandardStreams, NamesWithControlBytes) {
  Scene scene(SPOOF);
  RunResult r = kxtest::run_kxconfig({"kx.mnu"}, BACKGROUND_ONE_AND_SAVE, in_folder(scene.dir.path()));
  EXPECT_EQ(r.exit_status, 0);
  std::string tail = "Saved.\nError - Unable to configure: " + SPOOF + "\n";
  ASSERT_GE(r.out.size(), tail.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_NE(r.err.find("kxconfig: warning: " + SPOOF_SHOWN + ": "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\nkxconfig: " + SPOOF_SHOWN + ": "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;

  // A name from the command line: a refused option, a second name, a menu
  // file that is not there.
  struct Case {
    std::vector<std::string> args;
    const char* out;
    const char* err;
  } cases[] = {
      {{"--\x1b]0;owned\x07"}, "", "kxconfig: unknown option '--\\x1b]0;owned\\x07'\n"},
      {{"kx.mnu", "\x9b" "2J"}, nullptr, "kxconfig: warning: \\x9b2J: extra argument ignored; only kx.mnu is configured\n"},
      {{"a\x1b[31m.mnu"}, "Unable to open menu file: a\x1b[31m.mnu\n",
       "kxconfig: a\\x1b[31m.mnu: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    Scene plain;
    RunResult run = kxtest::run_kxconfig(c.args, "", in_folder(plain.dir.path()));
    if (c.out) {
      EXPECT_EQ(run.out, c.out);
    }
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
  }
}

// With fd 1 closed at start, the screen dump would be opened as fd 1 and
// receive the questions: it is opened on /dev/null instead, and the dump
// holds the screen alone.
TEST(StandardStreams, ClosedStandardOutputIsNotTakenByAFile) {
  Scene scene;
  RunOptions options = in_folder(scene.dir.path(), {"KXCONFIG_SCREEN_DUMP=" + scene.dir.file("dump")});
  options.stdout_closed = true;
  RunResult r = kxtest::run_kxconfig({"kx.mnu"}, BACKGROUND_ONE_AND_SAVE, options);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(kxtest::read_file(scene.dir.file("dump")) == fixture::chart_screen(25, 80)) << "the dump is not the screen";
  EXPECT_TRUE(scene.saved());
  EXPECT_TRUE(scene.configured());
}

// A standard output that takes nothing: the run goes on, the save and the
// patch as ever; the failure is told once at the end, and the status is 1,
// unless --strict gives 3 for a failed patch.
TEST(StandardStreams, FullDeviceAsStandardOutput) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  Scene scene;
  RunOptions options = in_folder(scene.dir.path());
  options.stdout_file = "/dev/full";
  RunResult r = kxtest::run_kxconfig({"kx.mnu"}, BACKGROUND_ONE_AND_SAVE, options);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "kxconfig: write error: No space left on device\n");
  EXPECT_TRUE(scene.saved());
  EXPECT_TRUE(scene.configured());

  Scene missing;
  std::remove(missing.dir.file("kxres.exe").c_str());
  options.cwd = missing.dir.path();
  RunResult strict = kxtest::run_kxconfig({"--strict", "kx.mnu"}, BACKGROUND_ONE_AND_SAVE, options);
  EXPECT_EQ(strict.exit_status, 3);
  std::string told = "kxconfig: write error: No space left on device\n";
  ASSERT_GE(strict.err.size(), told.size()) << strict.err;
  EXPECT_EQ(strict.err.substr(strict.err.size() - told.size()), told);
  EXPECT_EQ(strict.err.find(told), strict.err.size() - told.size()) << "told more than once";
  EXPECT_TRUE(missing.saved());

  // A failure that ends the run already has status 1, and says so too.
  RunResult fatal = kxtest::run_kxconfig({"nowhere.mnu"}, "", options);
  EXPECT_EQ(fatal.exit_status, 1);
  EXPECT_EQ(fatal.err, "kxconfig: nowhere.mnu: No such file or directory\n" + told);
}

// A --show report that cannot be written is no report: status 1, told with
// its reason, also when the report is far larger than stdio's buffer.
TEST(StandardStreams, AShowReportThatCannotBeWrittenEndsWithStatusOne) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  std::vector<fixture::Menu> menus(400);
  kxtest::write_file(dir.file("kx.mnu"), fixture::menu_file(fixture::header("kxres.exe"), menus).bytes);
  RunOptions options = in_folder(dir.path());
  RunResult shown = kxtest::run_kxconfig({"--show", "kx.mnu"}, "", options);
  ASSERT_EQ(shown.exit_status, 0) << shown.err;
  ASSERT_GT(shown.out.size(), 32768u);
  options.stdout_file = "/dev/full";
  RunResult r = kxtest::run_kxconfig({"--show", "kx.mnu"}, "", options);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "kxconfig: write error: No space left on device\n");
}

// A pipe whose reader has gone: no SIGPIPE death half way, the same outcome
// as a full device.
TEST(StandardStreams, ClosedPipeAsStandardOutput) {
  Scene scene;
  RunOptions options = in_folder(scene.dir.path());
  RunResult r = kxtest::run_program(
      "/bin/bash", {"-c", "{ sleep 0.3; \"$0\" kx.mnu; echo \"status=$?\" >&2; } | true", kxtest::program_path()},
      BACKGROUND_ONE_AND_SAVE, options);
  EXPECT_EQ(r.err, "kxconfig: write error: Broken pipe\nstatus=1\n");
  EXPECT_TRUE(scene.saved());
  EXPECT_TRUE(scene.configured());
}

}  // namespace
