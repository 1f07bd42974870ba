// Every failure that standard output reports with its fixed line also says
// why on standard error, always, as "kxconfig: NAME: REASON": one table of
// failures of the menu file, the resident program and the settings, each
// with the line it must give.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/e2e/example_scene.h"

namespace {

using namespace example_scene;

std::string replaced(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
  return text;
}

// The scene of one case, in a scratch folder:
//   kx.mnu            the example menu file recording `resident`, or what `menu` says
//   kxres.exe         the example stand-in, unless `resident_file` says otherwise
//   c/KX.MNU, c/twin/kxres.exe, c/twin/KXRES.EXE, outside.exe   for the drive cases
struct Case {
  const char* why;
  std::vector<std::string> args;
  const char* resident;       // the path kx.mnu and c/KX.MNU record
  const char* resident_file;  // "stand-in", "none", "folder", "no signature", "read-only"
  bool drive_c;               // KXCONFIG_DRIVE_C names c
  bool unprivileged;          // as root: run as the user 65534
  const char* env;            // one more NAME=value, or ""
  int status;
  const char* out_end;        // standard output ends with this
  const char* err;            // the whole of standard error; {dir} is the scratch folder's real path
};

void build_scene(const TempDir& dir, const Case& c) {
  make_folder(dir.file("c"));
  make_folder(dir.file("c/twin"));
  kxtest::write_file(dir.file("kx.mnu"), menu_recording(c.resident));
  kxtest::write_file(dir.file("c/KX.MNU"), menu_recording(c.resident));
  kxtest::write_file(dir.file("c/twin/kxres.exe"), example("kxres.exe"));
  kxtest::write_file(dir.file("c/twin/KXRES.EXE"), example("kxres.exe"));
  kxtest::write_file(dir.file("outside.exe"), example("kxres.exe"));
  kxtest::write_file(dir.file("not-a-menu.mnu"), "MZ\x90\x00 an executable, not a menu file\n");
  make_folder(dir.file("folder.mnu"));
  std::string resident_file = c.resident_file;
  if (resident_file == "stand-in" || resident_file == "read-only")
    kxtest::write_file(dir.file("kxres.exe"), example("kxres.exe"));
  else if (resident_file == "folder")
    make_folder(dir.file("kxres.exe"));
  else if (resident_file == "no signature")
    kxtest::write_file(dir.file("kxres.exe"), std::string(5000, 'x'));
  if (resident_file == "read-only") chmod(dir.file("kxres.exe").c_str(), 0444);
  if (c.unprivileged) {
    chmod(dir.path().c_str(), 0777);
    chmod(dir.file("kx.mnu").c_str(), 0666);
  }
}

const std::string LONG_NAME = std::string(61, 'n') + ".mnu";
const char SAVED_AND_ERROR[] = "Saved.\nError - Unable to configure: ";

TEST(FailureReason, EveryFailureSaysWhyOnStandardError) {
  const Case cases[] = {
      // The menu file.
      {"missing menu file", {"none.mnu"}, "kxres.exe", "stand-in", false, false, "", 1,
       "Unable to open menu file: none.mnu\n", "kxconfig: none.mnu: No such file or directory\n"},
      {"an empty name", {""}, "kxres.exe", "stand-in", false, false, "", 1, "Unable to open menu file: \n",
       "kxconfig: : No such file or directory\n"},
      {"a folder as the menu file", {"folder.mnu"}, "kxres.exe", "stand-in", false, false, "", 1,
       "Unable to open menu file: folder.mnu\n", "kxconfig: folder.mnu: Is a directory\n"},
      {"not a menu file", {"not-a-menu.mnu"}, "kxres.exe", "stand-in", false, false, "", 1,
       "'not-a-menu.mnu' is not an Orlavex file.\n",
       "kxconfig: not-a-menu.mnu: not an Orlavex file: the first line is not its banner\n"},
      {"a name longer than 64 characters", {LONG_NAME}, "kxres.exe", "stand-in", false, false, "", 1,
       "Menu file name longer than 64 characters: nnnn", ""},
      {"a setting that is wrong", {"kx.mnu"}, "kxres.exe", "stand-in", false, false, "KXCONFIG_ADAPTER=hercules", 1,
       "", ""},
      // The resident program, after "Saved.".
      {"missing resident program", {"kx.mnu"}, "kxres.exe", "none", false, false, "", 0,
       "Error - Unable to configure: kxres.exe\n", "kxconfig: kxres.exe: no name like kxres.exe in {dir}\n"},
      {"a folder as the resident program", {"kx.mnu"}, "kxres.exe", "folder", false, false, "", 0,
       "Error - Unable to configure: kxres.exe\n", "kxconfig: kxres.exe: Is a directory\n"},
      {"no signature", {"kx.mnu"}, "kxres.exe", "no signature", false, false, "", 0,
       "Error - Unable to configure: kxres.exe\n", "kxconfig: kxres.exe: no configuration block found\n"},
      {"no permission to write it", {"kx.mnu"}, "kxres.exe", "read-only", false, true, "", 0,
       "Error - Unable to configure: kxres.exe\n", "kxconfig: kxres.exe: Permission denied\n"},
      {"a drive letter without its variable", {"c/KX.MNU"}, "C:\\TWIN\\KXRES.EXE\r", "none", false, false, "", 0,
       "Error - Unable to configure: C:\\TWIN\\KXRES.EXE\r\n",
       "kxconfig: C:\\TWIN\\KXRES.EXE: drive C: has no folder: set KXCONFIG_DRIVE_C to the host folder of drive "
       "C:\n"},
      {"a name that two files match", {"c/KX.MNU"}, "C:\\TWIN\\KXRES.EXE", "none", true, false, "", 0,
       "Error - Unable to configure: C:\\TWIN\\KXRES.EXE\n",
       "kxconfig: C:\\TWIN\\KXRES.EXE: {dir}/c/twin/KXRES.EXE and {dir}/c/twin/kxres.exe differ only in case; "
       "rename one of them\n"},
      {"a path that leaves its drive", {"c/KX.MNU"}, "C:\\..\\OUTSIDE.EXE", "none", true, false, "", 0,
       "Error - Unable to configure: C:\\..\\OUTSIDE.EXE\n",
       "kxconfig: C:\\..\\OUTSIDE.EXE: .. would leave the drive's folder {dir}/c\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    build_scene(dir, c);
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
    std::vector<std::string> env;
    if (c.drive_c) env.push_back("KXCONFIG_DRIVE_C=" + dir.file("c"));
    if (*c.env) env.push_back(c.env);
    RunOptions options = in_folder(dir.path(), env);
    if (c.unprivileged && geteuid() == 0) options.run_as_uid = 65534;
    RunResult r = kxtest::run_kxconfig(c.args, ALL_EMPTY_AND_SAVE, options);
    EXPECT_EQ(r.exit_status, c.status) << r.out << r.err;
    std::string out_end = c.out_end;
    if (c.status == 0) {
      EXPECT_NE(r.out.find(SAVED_AND_ERROR), std::string::npos) << r.out;
      ASSERT_GE(r.out.size(), out_end.size()) << r.out;
      EXPECT_EQ(r.out.substr(r.out.size() - out_end.size()), out_end);
    } else {
      EXPECT_NE(r.out.find(out_end), std::string::npos) << r.out;
    }
    std::string err = replaced(c.err, real);
    if (c.why == std::string("a name longer than 64 characters")) err = "kxconfig: " + LONG_NAME + ": name longer than 64 characters\n";
    if (c.why == std::string("a setting that is wrong")) {
      // The message standard output gave, without its period, as the reason.
      std::string said = r.out.substr(0, r.out.find('\n'));
      if (!said.empty() && said.back() == '.') said.pop_back();
      EXPECT_NE(said.find("KXCONFIG_ADAPTER"), std::string::npos) << r.out;
      err = "kxconfig: " + said + "\n";
    }
    if (c.why == std::string("a name that two files match") && r.err != err) {
      // The folder's listing decides which of the two is named first.
      err = replaced("kxconfig: C:\\TWIN\\KXRES.EXE: {dir}/c/twin/kxres.exe and {dir}/c/twin/KXRES.EXE differ "
                     "only in case; rename one of them\n", real);
    }
    // What the patch will meet is known before the first question: the same
    // reason comes first as a warning, which names what will fail.
    if (c.status == 0)
      err = "kxconfig: warning: " + err.substr(10, err.size() - 11) + "; the resident program will not be configured\n" +
            err;
    EXPECT_EQ(r.err, err);
  }
}

// A failure to write the new menu file gives the system's reason too: here
// the folder's refusal to take a new file, for a user it stops; it is told
// before the first question as a warning.
TEST(FailureReason, ASaveThatCannotBeginSaysWhy) {
  TempDir dir;
  kxtest::write_file(dir.file("kx.mnu"), menu_recording("kxres.exe"));
  kxtest::write_file(dir.file("kxres.exe"), example("kxres.exe"));
  chmod(dir.file("kx.mnu").c_str(), 0666);
  chmod(dir.file("kxres.exe").c_str(), 0666);
  chmod(dir.path().c_str(), 0555);
  RunOptions options = in_folder(dir.path());
  if (geteuid() == 0) options.run_as_uid = 65534;
  RunResult r = kxtest::run_kxconfig({"kx.mnu"}, ALL_EMPTY_AND_SAVE, options);
  chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find("Unable to create new menu file.\n"), std::string::npos) << r.out;
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  EXPECT_EQ(r.err, "kxconfig: warning: kx.mnu: its folder " + std::string(real) +
                       " may not be written: Permission denied; the save will fail\n"
                       "kxconfig: kx.mnu: Permission denied\n");
}

}  // namespace

namespace {

using namespace example_scene;

// What the save and the patch will meet is told before the first question,
// one warning each, naming what will fail, and the run then goes on as it
// would: a folder that may not take the new menu file (the save will fail),
// a resident program that is not there (it will not be configured).
TEST(EarlyWarning, ComesBeforeTheFirstQuestion) {
  TempDir dir;
  kxtest::write_file(dir.file("kx.mnu"), menu_recording("kxres.exe"));
  chmod(dir.file("kx.mnu").c_str(), 0666);
  chmod(dir.path().c_str(), 0555);
  RunOptions options = in_folder(dir.path());
  options.stderr_into_stdout = true;
  if (geteuid() == 0) options.run_as_uid = 65534;
  RunResult r = kxtest::run_kxconfig({"kx.mnu"}, ALL_EMPTY_AND_SAVE, options);
  chmod(dir.path().c_str(), 0700);
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  std::string warnings = "kxconfig: warning: kx.mnu: its folder " + std::string(real) +
                         " may not be written: Permission denied; the save will fail\n"
                         "kxconfig: warning: kxres.exe: no name like kxres.exe in " + std::string(real) +
                         "; the resident program will not be configured\n";
  EXPECT_EQ(r.out.rfind(warnings + "Enter the background color number [", 0), 0u) << r.out;
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find("Unable to create new menu file.\n"), std::string::npos) << r.out;

  // A declined save after the same warnings changes nothing and ends well.
  chmod(dir.path().c_str(), 0555);
  RunResult declined = kxtest::run_kxconfig({"kx.mnu"}, "\n\n\n\n\n\n\n\nn\n", options);
  chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(declined.exit_status, 0);
  EXPECT_EQ(declined.out.rfind(warnings + "Enter the background color number [", 0), 0u) << declined.out;
  EXPECT_EQ(kxtest::read_file(dir.file("kx.mnu")), menu_recording("kxres.exe"));

  // A setup that will save and configure gets no warning.
  TempDir good;
  kxtest::write_file(good.file("kx.mnu"), menu_recording("kxres.exe"));
  kxtest::write_file(good.file("kxres.exe"), example("kxres.exe"));
  RunOptions quiet = in_folder(good.path());
  RunResult fine = kxtest::run_kxconfig({"kx.mnu"}, ALL_EMPTY_AND_SAVE, quiet);
  EXPECT_EQ(fine.err, "");
  EXPECT_NE(fine.out.find("Saved.\nConfigured.\n"), std::string::npos) << fine.out;
}

// A menu file that records itself as the resident program is never patched:
// that is known before the first question too.
TEST(EarlyWarning, AResidentProgramThatIsTheMenuFileItself) {
  TempDir dir;
  kxtest::write_file(dir.file("kx.mnu"), menu_recording("kx.mnu"));
  RunOptions options = in_folder(dir.path());
  options.stderr_into_stdout = true;
  RunResult r = kxtest::run_kxconfig({"kx.mnu"}, ALL_EMPTY_AND_SAVE, options);
  EXPECT_EQ(r.out.rfind("kxconfig: warning: kx.mnu: the menu file itself; the resident program will not be configured\n"
                        "Enter the background color number [", 0), 0u) << r.out;
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(r.out.find("Saved.\nError - Unable to configure: kx.mnu\n"
                         "kxconfig: kx.mnu: the menu file itself; nothing was patched\n") != std::string::npos)
      << r.out;
}

// In a sticky folder (as /tmp) a file of another user may be written but not
// replaced: the rename is refused. That is told before the first question,
// and a dry run does not promise a save that would fail.
TEST(EarlyWarning, AnotherUsersFileInAStickyFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to keep a file of one user in a folder another user runs in";
  TempDir dir;
  kxtest::write_file(dir.file("kx.mnu"), menu_recording("kxres.exe"));
  kxtest::write_file(dir.file("kxres.exe"), example("kxres.exe"));
  chmod(dir.file("kx.mnu").c_str(), 0666);
  chmod(dir.file("kxres.exe").c_str(), 0666);
  chmod(dir.path().c_str(), 01777);
  RunOptions options = in_folder(dir.path());
  options.stderr_into_stdout = true;
  options.run_as_uid = 65534;
  RunResult r = kxtest::run_kxconfig({"kx.mnu"}, ALL_EMPTY_AND_SAVE, options);
  RunResult dry = kxtest::run_kxconfig({"--dry-run", "kx.mnu"}, ALL_EMPTY_AND_SAVE, options);
  chmod(dir.path().c_str(), 0700);
  const std::string warning = "kxconfig: warning: kx.mnu: Operation not permitted; the save will fail\n";
  EXPECT_EQ(r.out.rfind(warning + "Enter the background color number [", 0), 0u) << r.out;
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(r.out.find("Unable to write menu file: kx.mnu\nkxconfig: kx.mnu: Operation not permitted\n") !=
              std::string::npos) << r.out;
  EXPECT_EQ(dry.out.rfind(warning + "Enter the background color number [", 0), 0u) << dry.out;
  EXPECT_EQ(dry.exit_status, 1) << dry.out;
  EXPECT_EQ(kxtest::read_file(dir.file("kx.mnu")), menu_recording("kxres.exe"));
}

}  // namespace
