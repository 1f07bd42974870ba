// The command line and DOS setups, through runs of the real program: the
// options, the drive folders, and the names the resident program is given.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using kxtest::RunOptions;
using kxtest::RunResult;
using kxtest::TempDir;

const char ALL_EMPTY_AND_SAVE[] = "\n\n\n\n\n\n\n\ny\n";
constexpr size_t BLOCK_SIZE = 130, MENU_PATH_AT = 28, MENU_PATH_SIZE = 65, OPTIONS_AT = 93;

std::string example(const char* name) { return kxtest::read_file(kxtest::source_path(std::string("examples/") + name)); }

// The example menu file with another resident program path line.
std::string menu_recording(const std::string& resident) {
  std::string bytes = example("kx.mnu");
  size_t start = bytes.find('\x1a') + 1;
  size_t end = bytes.find('\n', start);
  return bytes.substr(0, start) + resident + bytes.substr(end);
}

// The 130 bytes at the stand-in's block, found by its signature.
std::string block_of(const std::string& resident_file) {
  size_t at = kxtest::read_file(resident_file).find(std::string("Qov10\0", 6));
  if (at == std::string::npos) return "";
  return kxtest::read_file(resident_file).substr(at, BLOCK_SIZE);
}

std::string menu_path_of(const std::string& block) {
  std::string field = block.substr(MENU_PATH_AT, MENU_PATH_SIZE);
  return field.substr(0, field.find('\0'));
}

void make_folder(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }

RunOptions in_folder(const std::string& cwd, std::vector<std::string> env = {}) {
  RunOptions options;
  options.cwd = cwd;
  options.env = std::move(env);
  return options;
}

// ---- options that only print ---------------------------------------------

TEST(Options, HelpAndVersionPrintAndTouchNothing) {
  TempDir dir;
  kxtest::write_file(dir.file("kx.mnu"), example("kx.mnu"));
  kxtest::write_file(dir.file("kxres.exe"), example("kxres.exe"));
  // Settings that would stop a run, and a dump that a run would write: both
  // options come before every check, and neither touches the screen.
  std::vector<std::string> env = {"KXCONFIG_ADAPTER=nonsense", "KXCONFIG_DRIVE_C=" + dir.file("missing"),
                                  "KXCONFIG_SCREEN_DUMP=" + dir.file("dump")};
  RunResult help = kxtest::run_kxconfig({"--help"}, ALL_EMPTY_AND_SAVE, in_folder(dir.path(), env));
  EXPECT_EQ(help.exit_status, 0) << help.out;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: kxconfig", 0), 0u) << help.out;
  for (const char* variable : {"KXCONFIG_DRIVE_A", "KXCONFIG_DRIVE_Z", "KXCONFIG_ADAPTER", "KXCONFIG_MODE",
                               "KXCONFIG_ROWS", "KXCONFIG_SCREEN_DUMP", "KXCONFIG_DISPLAY", "KXCONFIG_COLORS",
                               "NO_COLOR", "COLORTERM", "TERM", "LC_ALL", "LC_CTYPE", "LANG", "--verbose",
                               "--strict"})
    EXPECT_NE(help.out.find(variable), std::string::npos) << variable;

  RunResult version = kxtest::run_kxconfig({"--version", "kx.mnu", "--bogus"}, "", in_folder(dir.path(), env));
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, "kxconfig 1.0.0\n");
  EXPECT_EQ(version.err, "");

  EXPECT_FALSE(kxtest::file_exists(dir.file("dump")));
  EXPECT_EQ(kxtest::read_file(dir.file("kx.mnu")), example("kx.mnu"));
  EXPECT_EQ(kxtest::read_file(dir.file("kxres.exe")), example("kxres.exe"));
}

// ---- which argument is what ----------------------------------------------

TEST(Options, ArgumentsAreTakenInOrder) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    int status;
    const char* out_start;      // standard output begins with this
    const char* err_has;        // standard error holds this ("" : empty)
    bool saved;                 // the menu file named "-dash.mnu" or "kx.mnu" was written
  } cases[] = {
      {"unknown option", {"--bogus", "kx.mnu"}, 2, "", "--bogus", false},
      {"unknown option after a known one", {"--strict", "--colour"}, 2, "", "--colour", false},
      {"-- ends the options", {"--", "-dash.mnu"}, 0, "Enter the background", "", true},
      {"options after the file are ignored", {"kx.mnu", "--bogus", "--strict"}, 0, "Enter the background", "",
       true},
      {"one dash is a file name", {"-x"}, 1, "Unable to open menu file: -x", "", false},
      {"-- after the file name is ignored", {"kx.mnu", "--", "other"}, 0, "Enter the background", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    kxtest::write_file(dir.file("kx.mnu"), menu_recording("kxres.exe"));
    kxtest::write_file(dir.file("-dash.mnu"), menu_recording("kxres.exe"));
    kxtest::write_file(dir.file("kxres.exe"), example("kxres.exe"));
    // A background answer of 1 shows whether a save happened.
    RunResult r = kxtest::run_kxconfig(c.args, "1\n\n\n\n\n\n\n\ny\n", in_folder(dir.path()));
    EXPECT_EQ(r.exit_status, c.status) << r.out << r.err;
    EXPECT_EQ(r.out.rfind(c.out_start, 0), 0u) << r.out;
    if (*c.err_has) {
      EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    bool changed = kxtest::read_file(dir.file("kx.mnu")) != menu_recording("kxres.exe") ||
                   kxtest::read_file(dir.file("-dash.mnu")) != menu_recording("kxres.exe");
    EXPECT_EQ(changed, c.saved);
    if (!c.saved) {
      EXPECT_EQ(kxtest::read_file(dir.file("kxres.exe")), example("kxres.exe"));
    }
  }
}

// ---- --strict ------------------------------------------------------------

TEST(Options, StrictEndsAFailedPatchWithStatusThree) {
  struct Case {
    bool strict;
    bool resident_there;
    int status;
    const char* tail;
  } cases[] = {
      {true, false, 3, "Saved.\nError - Unable to configure: kxres.exe\n"},
      {false, false, 0, "Saved.\nError - Unable to configure: kxres.exe\n"},
      {true, true, 0, "Saved.\nConfigured.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.strict ? "strict" : "plain") + (c.resident_there ? ", found" : ", missing"));
    TempDir dir;
    kxtest::write_file(dir.file("kx.mnu"), menu_recording("kxres.exe"));
    if (c.resident_there) kxtest::write_file(dir.file("kxres.exe"), example("kxres.exe"));
    std::vector<std::string> args = {"kx.mnu"};
    if (c.strict) args.insert(args.begin(), "--strict");
    RunResult r = kxtest::run_kxconfig(args, ALL_EMPTY_AND_SAVE, in_folder(dir.path()));
    EXPECT_EQ(r.exit_status, c.status);
    ASSERT_GE(r.out.size(), std::string(c.tail).size());
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(c.tail).size()), c.tail) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

// ---- DOS setups ------------------------------------------------------------

// A drive folder as an emulator mounts it:
//   c/MENU/KX.MNU   recording the resident program as path
//   c/menu2/Kxres.Exe, c/twin/kxres.exe, c/twin/KXRES.EXE
class DosSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    make_folder(dir_.file("c"));
    make_folder(dir_.file("c/MENU"));
    make_folder(dir_.file("c/menu2"));
    make_folder(dir_.file("c/twin"));
    kxtest::write_file(dir_.file("c/menu2/Kxres.Exe"), example("kxres.exe"));
    kxtest::write_file(dir_.file("c/twin/kxres.exe"), example("kxres.exe"));
    kxtest::write_file(dir_.file("c/twin/KXRES.EXE"), example("kxres.exe"));
    kxtest::write_file(dir_.file("outside.exe"), example("kxres.exe"));
  }
  RunResult run(const std::string& resident, std::vector<std::string> args, std::vector<std::string> env) {
    kxtest::write_file(dir_.file("c/MENU/KX.MNU"), menu_recording(resident));
    return kxtest::run_kxconfig(args, ALL_EMPTY_AND_SAVE, in_folder(dir_.path(), std::move(env)));
  }
  std::string drive_c() const { return "KXCONFIG_DRIVE_C=" + dir_.file("c"); }
  TempDir dir_;
};

TEST_F(DosSetup, ResidentProgramFoundOnTheDriveAndGivenTheMenusDosName) {
  RunResult r = run("C:\\MENU2\\KXRES.EXE\r", {"c/MENU/KX.MNU"}, {drive_c()});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_NE(r.out.find("Saved.\nConfigured.\n"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  std::string block = block_of(dir_.file("c/menu2/Kxres.Exe"));
  ASSERT_EQ(block.size(), BLOCK_SIZE);
  EXPECT_EQ(menu_path_of(block), "C:\\MENU\\KX.MNU");
  EXPECT_EQ(block.substr(MENU_PATH_AT + 14, MENU_PATH_SIZE - 14), std::string(MENU_PATH_SIZE - 14, '\0'));
  EXPECT_EQ(block.substr(OPTIONS_AT, 4), std::string("\x01\x02\x04\x00", 4));
}

TEST_F(DosSetup, MenuOutsideEveryDriveKeepsItsNameAsGiven) {
  kxtest::write_file(dir_.file("kx.mnu"), menu_recording("C:\\MENU2\\KXRES.EXE"));
  RunResult r = kxtest::run_kxconfig({"kx.mnu"}, ALL_EMPTY_AND_SAVE, in_folder(dir_.path(), {drive_c()}));
  EXPECT_NE(r.out.find("Saved.\nConfigured.\n"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(menu_path_of(block_of(dir_.file("c/menu2/Kxres.Exe"))), "kx.mnu");
}

// The host path may be long; only the DOS name must fit 64 characters.
TEST_F(DosSetup, LongHostPathInsideADriveIsFine) {
  std::string deep = dir_.file("c/MENU");
  std::string folder_name(40, 'd');
  deep += "/" + folder_name;
  make_folder(deep);
  kxtest::write_file(deep + "/KX.MNU", menu_recording("C:\\MENU2\\KXRES.EXE"));
  std::string host = deep + "/KX.MNU";
  ASSERT_GT(host.size(), 64u);
  RunResult r = kxtest::run_kxconfig({host}, ALL_EMPTY_AND_SAVE, in_folder(dir_.path(), {drive_c()}));
  EXPECT_NE(r.out.find("Saved.\nConfigured.\n"), std::string::npos) << r.out << r.err;
  std::string dos = "C:\\MENU\\" + std::string(40, 'D') + "\\KX.MNU";
  EXPECT_EQ(menu_path_of(block_of(dir_.file("c/menu2/Kxres.Exe"))), dos);

  // A DOS name of more than 64 characters is refused before anything is written.
  std::string longer = deep + "/KXLONGERNAME1.MNU";
  kxtest::write_file(longer, menu_recording("C:\\MENU2\\KXRES.EXE"));
  RunResult refused = kxtest::run_kxconfig({longer}, ALL_EMPTY_AND_SAVE, in_folder(dir_.path(), {drive_c()}));
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.out.rfind("Menu file name longer than 64 characters: ", 0), 0u) << refused.out;
  EXPECT_EQ(kxtest::read_file(longer), menu_recording("C:\\MENU2\\KXRES.EXE"));
}

TEST_F(DosSetup, FailuresGiveTheErrorLineAndSayWhyOnStandardError) {
  struct Case {
    const char* why;
    const char* resident;
    bool verbose;
    bool with_drive;
    const char* err_has;  // "" : standard error stays empty
  } cases[] = {
      {"no variable, quiet", "C:\\MENU2\\KXRES.EXE", false, false, ""},
      {"no variable, verbose names it", "C:\\MENU2\\KXRES.EXE", true, false, "KXCONFIG_DRIVE_C"},
      {"twins named even when quiet", "C:\\TWIN\\KXRES.EXE", false, true, "KXRES.EXE"},
      {".. above the drive refused", "C:\\..\\OUTSIDE.EXE", true, true, "drive's folder"},
      {"missing file", "C:\\MENU2\\NONE.EXE", true, true, "NONE.EXE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> args = {"c/MENU/KX.MNU"};
    if (c.verbose) args.insert(args.begin(), "--verbose");
    std::vector<std::string> env;
    if (c.with_drive) env.push_back(drive_c());
    RunResult r = run(c.resident, args, env);
    EXPECT_EQ(r.exit_status, 0);
    std::string tail = std::string("Saved.\nError - Unable to configure: ") + c.resident + "\n";
    ASSERT_GE(r.out.size(), tail.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    if (*c.err_has) {
      EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    if (std::string(c.why).find("twins") != std::string::npos) {
      EXPECT_NE(r.err.find("twin/kxres.exe"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("twin/KXRES.EXE"), std::string::npos) << r.err;
    }
    for (const char* untouched : {"c/twin/kxres.exe", "c/twin/KXRES.EXE", "outside.exe", "c/menu2/Kxres.Exe"})
      EXPECT_EQ(kxtest::read_file(dir_.file(untouched)), example("kxres.exe")) << untouched;
  }
}

TEST_F(DosSetup, VerboseNamesTheFilesUsed) {
  RunResult r = run("C:\\MENU2\\KXRES.EXE", {"--verbose", "c/MENU/KX.MNU"}, {drive_c()});
  EXPECT_NE(r.out.find("Configured.\n"), std::string::npos) << r.out;
  size_t menu_line = r.err.find("c/MENU/KX.MNU");
  size_t dos_name = r.err.find("C:\\MENU\\KX.MNU");
  size_t host = r.err.find("c/menu2/Kxres.Exe");
  EXPECT_NE(menu_line, std::string::npos) << r.err;
  EXPECT_NE(dos_name, std::string::npos) << r.err;
  EXPECT_NE(host, std::string::npos) << r.err;
  EXPECT_LT(menu_line, host);

  // The menu file's line comes before anything can fail.
  RunResult missing = kxtest::run_kxconfig({"--verbose", "nowhere.mnu"}, "", in_folder(dir_.path()));
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.err.find("nowhere.mnu"), std::string::npos) << missing.err;
}

TEST_F(DosSetup, BadDriveVariableStopsTheRunBeforeAnythingIsWritten) {
  for (const std::string& value : {dir_.file("missing"), dir_.file("outside.exe")}) {
    SCOPED_TRACE(value);
    RunResult r = run("C:\\MENU2\\KXRES.EXE", {"c/MENU/KX.MNU"}, {"KXCONFIG_DRIVE_D=" + value, drive_c()});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out.rfind("KXCONFIG_DRIVE_D must name an existing folder", 0), 0u) << r.out;
    EXPECT_EQ(kxtest::read_file(dir_.file("c/MENU/KX.MNU")), menu_recording("C:\\MENU2\\KXRES.EXE"));
    EXPECT_EQ(kxtest::read_file(dir_.file("c/menu2/Kxres.Exe")), example("kxres.exe"));
  }
  // Unset or empty: no error until a path needs the drive.
  RunResult r = run("C:\\MENU2\\KXRES.EXE", {"c/MENU/KX.MNU"}, {"KXCONFIG_DRIVE_D=", drive_c()});
  EXPECT_NE(r.out.find("Configured.\n"), std::string::npos) << r.out;
}

}  // namespace
