// The command line through runs of the real program: the options that only
// print, which argument is what, and --strict.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/example_scene.h"

namespace {

using namespace example_scene;

// ---- options that only print ---------------------------------------------

TEST(Options, HelpAndVersionPrintAndTouchNothing) {
  TempDir dir;
  // Both runs below share this folder, so the checks at the end cover the two together.
  kxtest::write_example(dir);
  // Settings that would stop a run, and a dump that a run would write: both
  // options come before every check, and neither touches the screen.
  std::vector<std::string> env = {"KXCONFIG_ADAPTER=nonsense", "KXCONFIG_DRIVE_C=" + dir.file("missing"),
                                  "KXCONFIG_SCREEN_DUMP=" + dir.file("dump")};
  // The input holds answers that would carry a normal run through to a save, so a run that wrongly
  // went on past the help would have what it needs to change the files.
  RunResult help = kxtest::run_kxconfig({"--help"}, ALL_EMPTY_AND_SAVE, in_folder(dir.path(), env));
  EXPECT_EQ(help.exit_status, 0) << help.out;
  EXPECT_EQ(help.err, "");
  // rfind with position 0 can match only at the very start, so this is a prefix test; the same
  // form is used in the tests below.
  EXPECT_EQ(help.out.rfind("Usage: kxconfig", 0), 0u) << help.out;
  for (const char* variable : {"KXCONFIG_DRIVE_A", "KXCONFIG_DRIVE_Z", "KXCONFIG_ADAPTER", "KXCONFIG_MODE",
                               "KXCONFIG_ROWS", "KXCONFIG_SCREEN_DUMP", "KXCONFIG_DISPLAY", "KXCONFIG_COLORS",
                               "NO_COLOR", "COLORTERM", "TERM", "LC_ALL", "LC_CTYPE", "LANG", "--verbose",
                               "--strict"})
    EXPECT_NE(help.out.find(variable), std::string::npos) << variable;

  // An unknown option ends a run with status 2 in the next test; here --version comes first and
  // must win over the --bogus behind it.
  RunResult version = kxtest::run_kxconfig({"--version", "kx.mnu", "--bogus"}, "", in_folder(dir.path(), env));
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, "kxconfig 1.0.0\n");
  EXPECT_EQ(version.err, "");

  // The environment of both runs named this dump file, so its absence shows that neither of them
  // got as far as writing the screen.
  EXPECT_FALSE(kxtest::file_exists(dir.file("dump")));
  EXPECT_EQ(kxtest::read_file(dir.file("kx.mnu")), example("kx.mnu"));
  EXPECT_EQ(kxtest::read_file(dir.file("kxres.exe")), example("kxres.exe"));
}

// ---- which argument is what ----------------------------------------------

TEST(Options, ArgumentsAreTakenInOrder) {
  // One row is one run in a fresh folder. Rows that name no menu file are still judged by the two
  // menu files put there: --set with background=1 alone must change one of them.
  struct Case {
    const char* why;
    std::vector<std::string> args;
    int status;
    // An empty string is the start of every output, so a row with "" here leaves standard output
    // unchecked.
    const char* out_start;      // standard output begins with this
    const char* err_has;        // standard error holds this ("" : empty)
    bool saved;                 // the menu file named "-dash.mnu" or "kx.mnu" was written
  } cases[] = {
      {"unknown option", {"--bogus", "kx.mnu"}, 2, "", "--bogus", false},
      {"unknown option after a known one", {"--strict", "--colour"}, 2, "", "--colour", false},
      {"-- ends the options", {"--", "-dash.mnu"}, 0, "Enter the background", "", true},
      {"options after the file count too", {"kx.mnu", "--bogus", "--strict"}, 2, "", "--bogus", false},
      {"an unknown short option is refused", {"-x"}, 2, "", "unknown option '-x'", false},
      {"a lone dash is a file name", {"-"}, 1, "Unable to open menu file: -", "kxconfig: -: No such file", false},
      {"a name after -- is a second name, not configured", {"kx.mnu", "--", "other"}, 0, "Enter the background",
       "warning: other: extra argument ignored; only kx.mnu is configured", true},
      {"--json goes with --show", {"--json", "kx.mnu"}, 2, "",
       "kxconfig: option '--json' goes with --show, or with --dry-run and --set or --apply\n"
       "Try 'kxconfig --help' for more information.\n", false},
      {"--json goes with --show wherever it stands", {"kx.mnu", "--json", "--show"}, 0,
       "{\n  \"format\": 1,\n  \"menu_file\": \"kx.mnu\",", "", false},
      {"--json goes with --dry-run and --set", {"--set", "background=1", "kx.mnu", "--json", "-n"}, 0,
       "{\n  \"format\": 1,\n  \"menu_file\": \"kx.mnu\",", "", false},
      {"--json with --set needs --dry-run", {"--json", "--set", "background=1"}, 2, "",
       "option '--json' goes with --show, or with --dry-run and --set or --apply", false},
      {"--show goes with neither --set nor --apply", {"--apply", "-", "--show"}, 2, "",
       "kxconfig: option '--show' goes with neither --set nor --apply\n", false},
      {"--set saves without a question", {"--set", "background=1"}, 0, "Saved.\nConfigured.\n", "", true},
      {"--apply is given once", {"--apply", "/dev/null", "--apply", "-"}, 2, "",
       "kxconfig: option '--apply' may be given only once\n", false},
      {"--set takes its argument", {"--set"}, 2, "", "option '--set' requires an argument", false},
      {"a CONTROL of --backup that names no kind", {"--backup=sometimes"}, 2, "",
       "Try 'kxconfig --help' for more information.\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    // Both menu files get the same bytes and name the same resident program, so a row can pick
    // either one and the comparison below needs only one expected text.
    kxtest::write_file(dir.file("kx.mnu"), menu_recording("kxres.exe"));
    kxtest::write_file(dir.file("-dash.mnu"), menu_recording("kxres.exe"));
    kxtest::write_file(dir.file("kxres.exe"), example("kxres.exe"));
    // A background answer of 1 shows whether a save happened.
    RunResult r = kxtest::run_kxconfig(c.args, "1\n\n\n\n\n\n\n\ny\n", in_folder(dir.path()));
    EXPECT_EQ(r.exit_status, c.status) << r.out << r.err;
    EXPECT_EQ(r.out.rfind(c.out_start, 0), 0u) << r.out;
    // The first character is the terminating zero when the text is empty; such a row demands a
    // silent standard error, not just a missing message.
    if (*c.err_has) {
      EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    // The rows that save set the background to 1, by the first answer or by --set, so a save shows
    // up as changed bytes. With all answers empty, a saved file could equal the old one and the
    // flag would prove nothing.
    bool changed = kxtest::read_file(dir.file("kx.mnu")) != menu_recording("kxres.exe") ||
                   kxtest::read_file(dir.file("-dash.mnu")) != menu_recording("kxres.exe");
    EXPECT_EQ(changed, c.saved);
    // A run that saves goes on to patch the resident program, so its bytes are compared only when
    // nothing was to be saved.
    if (!c.saved) {
      EXPECT_EQ(kxtest::read_file(dir.file("kxres.exe")), example("kxres.exe"));
    }
  }
}

// ---- --strict ------------------------------------------------------------

TEST(Options, StrictEndsAFailedPatchWithStatusThree) {
  // The three rows show that the menu file is saved in each case, and that status 3 needs both
  // --strict and a resident program that is missing. Without --strict the same failed patch prints
  // the same lines but ends with 0.
  struct Case {
    bool strict;
    bool resident_there;
    int status;
    const char* tail;
    const char* err_start;  // standard error begins with this ("": is empty)
  } cases[] = {
      {true, false, 3, "Saved.\nError - Unable to configure: kxres.exe\n", "kxconfig: warning: kxres.exe: no name like"},
      {false, false, 0, "Saved.\nError - Unable to configure: kxres.exe\n", "kxconfig: warning: kxres.exe: no name like"},
      {true, true, 0, "Saved.\nConfigured.\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.strict ? "strict" : "plain") + (c.resident_there ? ", found" : ", missing"));
    TempDir dir;
    kxtest::write_file(dir.file("kx.mnu"), menu_recording("kxres.exe"));
    // Leaving the file out is what makes the patch fail: the menu file still names kxres.exe, and
    // the save before it does not depend on it.
    if (c.resident_there) kxtest::write_file(dir.file("kxres.exe"), example("kxres.exe"));
    std::vector<std::string> args = {"kx.mnu"};
    // Goes in front of the file name, giving --strict kx.mnu.
    if (c.strict) args.insert(args.begin(), "--strict");
    RunResult r = kxtest::run_kxconfig(args, ALL_EMPTY_AND_SAVE, in_folder(dir.path()));
    EXPECT_EQ(r.exit_status, c.status);
    // Must come before the substr below. The sizes are unsigned: an output of 10 bytes against the
    // 19 of "Saved.\nConfigured.\n" would wrap to a huge position and substr would throw. ASSERT
    // leaves the test at once, so the later rows are then not run.
    ASSERT_GE(r.out.size(), std::string(c.tail).size());
    // Only the end is compared, because the questions are printed ahead of it.
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(c.tail).size()), c.tail) << r.out;
    // Only the start of the warning is fixed; the wording after "no name like" is left open.
    if (*c.err_start) {
      EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

}  // namespace
