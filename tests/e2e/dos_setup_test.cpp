// DOS setups through runs of the real program: the drive folders, the
// resident program found on a drive, the DOS names it is given, and the
// failures told on standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/example_scene.h"

namespace {

using namespace example_scene;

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
      {"no variable, named even when quiet", "C:\\MENU2\\KXRES.EXE", false, false, "set KXCONFIG_DRIVE_C"},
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
