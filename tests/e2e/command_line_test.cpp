// The command line as GNU tools read it, through runs of the real program:
// short options, options after the menu file name, refusals, a second name,
// and --help and --version that cannot write their output.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "tests/e2e/example_scene.h"

namespace {

using namespace example_scene;

const char BACKGROUND_ONE_AND_SAVE[] = "1\n\n\n\n\n\n\n\ny\n";

// A folder holding the example menu file and its resident program, as
// kx.mnu and kxres.exe.
struct Scene {
  Scene() {
    kxtest::write_example(dir);
  }
  RunResult run(std::vector<std::string> args, RunOptions options = {}) {
    options.cwd = dir.path();
    return kxtest::run_kxconfig(args, BACKGROUND_ONE_AND_SAVE, options);
  }
  bool untouched() const {
    return kxtest::read_file(dir.file("kx.mnu")) == example("kx.mnu") &&
           kxtest::read_file(dir.file("kxres.exe")) == example("kxres.exe");
  }
  TempDir dir;
};

TEST(CommandLine, ShortAndLongFormsAnywhere) {
  struct Case {
    std::vector<std::string> args;
    const char* out_start;  // standard output begins with this
    const char* err_has;    // standard error holds this ("": is empty)
    bool saved;
  } cases[] = {
      {{"-h"}, "Usage: kxconfig", "", false},
      {{"kx.mnu", "--help"}, "Usage: kxconfig", "", false},
      {{"-V"}, "kxconfig 1.0.0\n", "", false},
      {{"kx.mnu", "-V", "--bogus"}, "kxconfig 1.0.0\n", "", false},
      {{"-v", "kx.mnu"}, "Enter the background", "kxconfig: menu file: kx.mnu\n", true},
      {{"kx.mnu", "-v"}, "Enter the background", "kxconfig: menu file: kx.mnu\n", true},
      {{"kx.mnu", "--verbose", "--strict"}, "Enter the background", "kxconfig: menu file: kx.mnu\n", true},
      {{"--verb", "kx.mnu"}, "Enter the background", "kxconfig: menu file: kx.mnu\n", true},
      {{"-vh", "kx.mnu"}, "Usage: kxconfig", "", false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    Scene setup;
    RunResult r = setup.run(c.args);
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind(c.out_start, 0), 0u) << r.out;
    if (*c.err_has) {
      EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(!setup.untouched(), c.saved);
  }
}

TEST(CommandLine, HelpListsTheShortForms) {
  RunResult r = kxtest::run_kxconfig({"--help"}, "");
  for (const char* line : {"  -h, --help ", "  -V, --version ", "  -v, --verbose ", "      --strict ", "      -- "})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  // Every line fits an 80-column terminal.
  size_t start = 0;
  for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << r.out.substr(start, end - start);
}

// Whatever is refused stops the run before anything is read or written, with
// status 2, the reason and the hint on standard error, nothing on standard
// output.
TEST(CommandLine, RefusalsEndWithStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"-x"}, "kxconfig: unknown option '-x'\n"},
      {{"kx.mnu", "-x"}, "kxconfig: unknown option '-x'\n"},
      {{"-vx", "kx.mnu"}, "kxconfig: unknown option '-x'\n"},
      {{"-xv", "kx.mnu"}, "kxconfig: unknown option '-x'\n"},
      {{"kx.mnu", "--bogus=1"}, "kxconfig: unknown option '--bogus=1'\n"},
      {{"--verbose=yes", "kx.mnu"}, "kxconfig: option '--verbose' takes no argument\n"},
      {{"--ver", "kx.mnu"}, "kxconfig: option '--ver' is ambiguous\n"},
      {{"kx.mnu", "-dash.mnu"}, "kxconfig: unknown option '-d'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Scene setup;
    RunResult r = setup.run(c.args);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(c.reason) + "Try 'kxconfig --help' for more information.\n");
    EXPECT_TRUE(setup.untouched());
  }
}

// A second name is never configured: a warning names it, and the run goes on
// with the first, as the program always did. A name that begins with a dash
// follows "--".
TEST(CommandLine, OnlyTheFirstNameIsConfigured) {
  Scene setup;
  kxtest::write_file(setup.dir.file("-other.mnu"), example("kx.mnu"));
  RunResult r = setup.run({"kx.mnu", "--", "-other.mnu", "third"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("Saved.\nConfigured.\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err,
            "kxconfig: warning: -other.mnu: extra argument ignored; only kx.mnu is configured\n"
            "kxconfig: warning: third: extra argument ignored; only kx.mnu is configured\n");
  EXPECT_NE(kxtest::read_file(setup.dir.file("kx.mnu")), example("kx.mnu"));
  EXPECT_EQ(kxtest::read_file(setup.dir.file("-other.mnu")), example("kx.mnu"));

  Scene dash;
  kxtest::write_file(dash.dir.file("-other.mnu"), example("kx.mnu"));
  RunResult first = dash.run({"--", "-other.mnu"});
  EXPECT_EQ(first.exit_status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  EXPECT_NE(kxtest::read_file(dash.dir.file("-other.mnu")), example("kx.mnu"));
}

// --help and --version whose output cannot be written end with status 1 and
// say why, as GNU tools do.
TEST(CommandLine, HelpAndVersionThatCannotBeWrittenFail) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const char* option : {"--help", "-V"}) {
    SCOPED_TRACE(option);
    RunOptions full;
    full.stdout_file = "/dev/full";
    RunResult r = kxtest::run_kxconfig({option}, "", full);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "kxconfig: write error: No space left on device\n");
  }
}

}  // namespace
