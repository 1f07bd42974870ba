// DOS paths found on the host through drive folders, and the DOS names of
// host files, over a small tree built in a scratch folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "drive/dos_path.h"
#include "os/fault.h"
#include "tests/support/test_support.h"

namespace {

// The tree:
//   drive/            KXCONFIG_DRIVE_C
//     Menu/KxRes.Exe    mixed case on the disk
//     twin/kxres.exe, twin/KXRES.EXE
//     caf\x82.exe       a code-page letter, which DOS does not fold
//     out -> ../outside   inlink -> Menu   link.exe -> ../outside/secret.exe
//     D2/GAMES/kx.exe   KXCONFIG_DRIVE_D, a drive inside drive C's folder
//   outside/secret.exe
class DosPathTest : public ::testing::Test {
 protected:
  // Builds the tree afresh for each test, with drive D's folder inside drive C's, so that one host
  // file can lie below two drives.
  void SetUp() override {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    old_cwd_ = here;
    // Drives set in the environment of the test run would otherwise change which paths are found.
    for (char letter = 'A'; letter <= 'Z'; ++letter) unsetenv(variable(letter).c_str());
    make_folder("drive");
    make_folder("drive/Menu");
    make_folder("drive/twin");
    make_folder("drive/D2");
    make_folder("drive/D2/GAMES");
    make_folder("outside");
    kxtest::write_file(at("drive/Menu/KxRes.Exe"), "resident");
    kxtest::write_file(at("drive/twin/kxres.exe"), "one");
    // The two twins differ only in case, so the scratch folder must be on a file system that tells
    // case apart; elsewhere this write would replace the first file.
    kxtest::write_file(at("drive/twin/KXRES.EXE"), "two");
    kxtest::write_file(at("drive/caf\x82.exe"), "cafe");
    kxtest::write_file(at("drive/D2/GAMES/kx.exe"), "games");
    kxtest::write_file(at("outside/secret.exe"), "secret");
    // A relative link target is resolved from the folder that holds the link, so "../outside" here
    // is the outside folder next to drive.
    ASSERT_EQ(symlink("../outside", at("drive/out").c_str()), 0);
    ASSERT_EQ(symlink("Menu", at("drive/inlink").c_str()), 0);
    ASSERT_EQ(symlink("../outside/secret.exe", at("drive/link.exe").c_str()), 0);
    setenv("KXCONFIG_DRIVE_C", at("drive").c_str(), 1);
    setenv("KXCONFIG_DRIVE_D", at("drive/D2").c_str(), 1);
    real_tmp_ = real(tmp_.path());
  }
  // Leaves the scratch folder before tmp_ is destroyed, which happens after TearDown, and clears
  // any fault still armed so that it cannot hit the next test.
  void TearDown() override {
    ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
    for (char letter = 'A'; letter <= 'Z'; ++letter) unsetenv(variable(letter).c_str());
    os_fault_disarm();
  }

  static std::string variable(char letter) { return std::string("KXCONFIG_DRIVE_") + letter; }
  // Gives an empty string for a path that does not resolve, so two such paths compare equal.
  static std::string real(const std::string& path) {
    char buffer[4096];
    return realpath(path.c_str(), buffer) ? buffer : "";
  }
  std::string at(const std::string& relative) const { return tmp_.file(relative); }
  void make_folder(const std::string& relative) { ASSERT_EQ(mkdir(at(relative).c_str(), 0755), 0); }

  kxtest::TempDir tmp_;
  std::string old_cwd_;
  // The scratch folder with its links resolved, needed because paths found on a drive come back as
  // real paths.
  std::string real_tmp_;
};

struct Case {
  const char* why;
  const char* path;
  const char* cwd;      // below the scratch folder
  int status;
  const char* found;    // below the scratch folder, for DOS_PATH_FOUND
};

// A path that opens as it stands is taken before any DOS reading: drive/twin/kxres.exe is found,
// although C:\TWIN\KXRES.EXE is ambiguous because of the second spelling beside it.
TEST_F(DosPathTest, FindsOneHostFileOrSaysWhyNot) {
  const Case cases[] = {
      {"drive letter, mixed case on disk", "C:\\MENU\\KXRES.EXE", "", DOS_PATH_FOUND, "drive/Menu/KxRes.Exe"},
      {"lower-case letter and names", "c:\\menu\\kxres.exe", "", DOS_PATH_FOUND, "drive/Menu/KxRes.Exe"},
      {"a second drive", "D:\\GAMES\\KX.EXE", "", DOS_PATH_FOUND, "drive/D2/GAMES/kx.exe"},
      {"trailing carriage return", "C:\\MENU\\KXRES.EXE\r", "", DOS_PATH_FOUND, "drive/Menu/KxRes.Exe"},
      {"leading backslash is drive C", "\\MENU\\KXRES.EXE", "", DOS_PATH_FOUND, "drive/Menu/KxRes.Exe"},
      {"letter without backslash", "C:MENU\\KXRES.EXE", "", DOS_PATH_FOUND, "drive/Menu/KxRes.Exe"},
      {". and .. inside the drive", "C:\\MENU\\.\\..\\MENU\\KXRES.EXE", "", DOS_PATH_FOUND, "drive/Menu/KxRes.Exe"},
      {"a link that stays inside", "C:\\INLINK\\KXRES.EXE", "", DOS_PATH_FOUND, "drive/Menu/KxRes.Exe"},
      {"code-page byte compared exactly", "C:\\CAF\x82.EXE", "", DOS_PATH_FOUND, "drive/caf\x82.exe"},
      {"code-page byte not folded", "C:\\CAF\x90.EXE", "", DOS_PATH_NOT_FOUND, nullptr},
      {"drive without its variable", "E:\\KXRES.EXE", "", DOS_PATH_NO_DRIVE, nullptr},
      {"missing folder", "C:\\NOPE\\KXRES.EXE", "", DOS_PATH_NOT_FOUND, nullptr},
      {"missing file", "C:\\MENU\\NOPE.EXE", "", DOS_PATH_NOT_FOUND, nullptr},
      {"a file used as a folder", "C:\\MENU\\KXRES.EXE\\X", "", DOS_PATH_NOT_FOUND, nullptr},
      {"two names differing in case", "C:\\TWIN\\KXRES.EXE", "", DOS_PATH_AMBIGUOUS, nullptr},
      {".. above the drive", "C:\\..\\OUTSIDE\\SECRET.EXE", "", DOS_PATH_ESCAPES, nullptr},
      {".. above the drive, deeper", "C:\\MENU\\..\\..\\OUTSIDE\\SECRET.EXE", "", DOS_PATH_ESCAPES, nullptr},
      {"folder link leading out", "C:\\OUT\\SECRET.EXE", "", DOS_PATH_ESCAPES, nullptr},
      {"file link leading out", "C:\\LINK.EXE", "", DOS_PATH_ESCAPES, nullptr},
      {"inner drive may not reach the outer", "D:\\..\\MENU\\KXRES.EXE", "", DOS_PATH_ESCAPES, nullptr},
      {"relative, in a drive's folder", "KXRES.EXE", "drive/Menu", DOS_PATH_FOUND, "drive/Menu/KxRes.Exe"},
      {"relative .., in a drive's folder", "..\\TWIN\\..\\MENU\\KXRES.EXE", "drive/Menu", DOS_PATH_FOUND,
       "drive/Menu/KxRes.Exe"},
      {"relative .. out of the drive", "..\\..\\OUTSIDE\\SECRET.EXE", "drive/Menu", DOS_PATH_ESCAPES, nullptr},
      {"relative, outside every drive", "OUTSIDE\\SECRET.EXE", "", DOS_PATH_FOUND, "outside/secret.exe"},
      {"relative .. outside every drive", "..\\OUTSIDE\\SECRET.EXE", "drive/../outside", DOS_PATH_FOUND,
       "outside/secret.exe"},
      {"opens as it stands", "outside/secret.exe", "", DOS_PATH_FOUND, "outside/secret.exe"},
      {"an empty path names no file", "\r", "", DOS_PATH_NOT_FOUND, nullptr},
      {"as it stands wins over the DOS reading", "drive/twin/kxres.exe", "", DOS_PATH_FOUND,
       "drive/twin/kxres.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Set anew for each row, because the current folder decides how a relative path is read:
    // inside drive/Menu, ".." is held within drive C, while outside every drive it may climb
    // freely.
    ASSERT_EQ(chdir(at(c.cwd).c_str()), 0);
    // The same result is reused for all rows, so a path left over from a row that was found would
    // show in the next row that is not.
    static DosPathResult result;
    int r = find_host_path(c.path, &result);
    EXPECT_EQ(result.status, c.status) << result.detail;
    EXPECT_EQ(r, c.status == DOS_PATH_FOUND ? 0 : -1);
    if (c.found) {
      // Paths on a drive come back as real paths; others as built.
      EXPECT_EQ(real(result.host_path), real(at(c.found)));
      // Reading through the returned path shows that it can be used from the current folder, also
      // where it is not a real path.
      EXPECT_EQ(kxtest::read_file(result.host_path), kxtest::read_file(at(c.found)));
    } else {
      // Every failure must clear the path and give a reason, whatever its status.
      EXPECT_STREQ(result.host_path, "");
      EXPECT_NE(result.detail[0], '\0');
    }
  }
}

TEST_F(DosPathTest, DetailsNameTheVariableAndBothTwins) {
  static DosPathResult result;
  ASSERT_EQ(chdir(tmp_.path().c_str()), 0);
  ASSERT_EQ(find_host_path("E:\\KXRES.EXE", &result), -1);
  EXPECT_NE(std::string(result.detail).find("KXCONFIG_DRIVE_E"), std::string::npos) << result.detail;
  // The drive letter is filled in even though the look-up failed.
  EXPECT_EQ(result.drive, 'E');
  ASSERT_EQ(find_host_path("C:\\TWIN\\KXRES.EXE", &result), -1);
  std::string detail = result.detail;
  // The search is case-sensitive, so one twin's name cannot satisfy both checks.
  EXPECT_NE(detail.find("twin/kxres.exe"), std::string::npos) << detail;
  EXPECT_NE(detail.find("twin/KXRES.EXE"), std::string::npos) << detail;
}

TEST_F(DosPathTest, FoundPathOnADriveIsTheRealFileInsideIt) {
  static DosPathResult result;
  ASSERT_EQ(find_host_path("C:\\INLINK\\KXRES.EXE", &result), 0);
  // The link's name inlink is gone from the result: the path is spelled with the folder it leads
  // to, in the case used on the disk.
  EXPECT_STREQ(result.host_path, (real_tmp_ + "/drive/Menu/KxRes.Exe").c_str());
  EXPECT_FALSE(result.as_it_stands);
  EXPECT_EQ(result.drive, 'C');
}

// A folder that cannot be read must never be taken for one without the
// name: a lost entry could hide the second of two twins.
TEST_F(DosPathTest, ListingFaultsFailTheLookUpNeverGuess) {
  static DosPathResult result;
  for (const char* path : {"C:\\MENU\\KXRES.EXE", "C:\\TWIN\\KXRES.EXE"}) {
    SCOPED_TRACE(path);
    bool fired = true;
    int listing_faults = 0;
    // Each turn makes a later call fail, starting with the first. The loop ends with the first run
    // that gets through without meeting its fault, and that run must give the normal status.
    for (long at_call = 1; fired; ++at_call) {
      os_fault_arm(at_call, EIO);
      int r = find_host_path(path, &result);
      // What happened is noted before the disarm, so the checks do not depend on what a disarm
      // leaves behind.
      fired = os_fault_fired();
      if (fired && std::string(os_fault_what()) == "listing") ++listing_faults;
      os_fault_disarm();
      if (fired) {
        EXPECT_EQ(r, -1) << "fault at call " << at_call;
        // Holds for whichever call failed. For the twins, FOUND would mean that one of them was
        // overlooked.
        EXPECT_EQ(result.status, DOS_PATH_LISTING_FAILED) << "fault at call " << at_call;
      } else {
        // Character 3 is the first letter after "C:\", which is M for MENU and T for TWIN.
        EXPECT_EQ(result.status, path[3] == 'M' ? DOS_PATH_FOUND : DOS_PATH_AMBIGUOUS);
      }
    }
    // Counted for each path separately; without it the loop could pass by ending at once with no
    // fault met.
    EXPECT_GE(listing_faults, 4) << "the loop failed too few folder listings";
  }
}

TEST_F(DosPathTest, DriveVariablesMustNameFolders) {
  EXPECT_EQ(check_drive_variables(), nullptr);
  setenv("KXCONFIG_DRIVE_A", "", 1);  // empty counts as not set
  EXPECT_EQ(check_drive_variables(), nullptr);
  setenv("KXCONFIG_DRIVE_Q", at("missing").c_str(), 1);
  const char* message = check_drive_variables();
  ASSERT_NE(message, nullptr);
  EXPECT_NE(std::string(message).find("KXCONFIG_DRIVE_Q"), std::string::npos) << message;
  // The path now exists but is a file, which is refused just as a missing one is.
  setenv("KXCONFIG_DRIVE_Q", at("outside/secret.exe").c_str(), 1);
  EXPECT_NE(check_drive_variables(), nullptr);
  unsetenv("KXCONFIG_DRIVE_Q");
  // The variables are read again on each call, so removing the bad one is enough to clear the
  // complaint.
  EXPECT_EQ(check_drive_variables(), nullptr);
  // A partition variable is refused when it is the only drive variable set.
  setenv("KXCONFIG_DRIVE_M_PARTITION", "1", 1);
  // C and D are still set by SetUp at this point; what is absent is KXCONFIG_DRIVE_M, the folder
  // variable for the same letter.
  message = check_drive_variables();
  ASSERT_NE(message, nullptr);
  EXPECT_NE(std::string(message).find("KXCONFIG_DRIVE_M_PARTITION is set"), std::string::npos) << message;
  // TearDown removes only the plain letter variables, so this one has to be removed here or it
  // would reach later tests.
  unsetenv("KXCONFIG_DRIVE_M_PARTITION");
  EXPECT_EQ(check_drive_variables(), nullptr);
}

// The result is 1 with the name stored, 0 for a file on no drive, or -1 for a buffer that is too
// small. Links are resolved first, so drive/inlink gives C:\MENU and drive/out is on no drive. A
// file below both drives is named from the deeper one: D:\GAMES\KX.MNU, not C:\D2\GAMES\KX.MNU.
TEST_F(DosPathTest, DosNameOfAMenuFileInsideADrive) {
  kxtest::write_file(at("drive/Menu/kx.mnu"), "menu");
  kxtest::write_file(at("drive/kx.mnu"), "menu");
  kxtest::write_file(at("drive/D2/GAMES/kx.mnu"), "menu");
  kxtest::write_file(at("outside/kx.mnu"), "menu");
  struct NameCase {
    const char* host;  // below the scratch folder, or relative to cwd "drive"
    bool relative;
    int result;
    const char* dos;
  } cases[] = {
      {"drive/Menu/kx.mnu", false, 1, "C:\\MENU\\KX.MNU"},
      {"drive/kx.mnu", false, 1, "C:\\KX.MNU"},
      {"drive/D2/GAMES/kx.mnu", false, 1, "D:\\GAMES\\KX.MNU"},  // the deeper drive
      {"drive/inlink/kx.mnu", false, 1, "C:\\MENU\\KX.MNU"},
      {"outside/kx.mnu", false, 0, nullptr},
      {"drive/out/kx.mnu", false, 0, nullptr},
      {"Menu/kx.mnu", true, 1, "C:\\MENU\\KX.MNU"},
      {"kx.mnu", true, 1, "C:\\KX.MNU"},
  };
  // The rows marked relative are resolved from here.
  ASSERT_EQ(chdir(at("drive").c_str()), 0);
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.host);
    std::string host = c.relative ? c.host : at(c.host);
    char name[65] = "untouched";
    EXPECT_EQ(dos_name_of(host.c_str(), name, sizeof name), c.result);
    EXPECT_STREQ(name, c.dos ? c.dos : "untouched");
  }
  char small[10] = "untouched";
  // C:\MENU\KX.MNU takes 14 characters and a NUL, more than the 10 bytes offered. The buffer must
  // stay as it was, with no shortened name in it.
  EXPECT_EQ(dos_name_of(at("drive/Menu/kx.mnu").c_str(), small, sizeof small), -1);
  EXPECT_STREQ(small, "untouched");
}

// A folder that is there but cannot be resolved leaves unknown whether the
// file lies on a drive: never guess "not on a drive" (the resident program
// would be given a host name it cannot open under DOS).
TEST_F(DosPathTest, AResolutionFaultIsNoNameOffADrive) {
  // No kx.mnu is created in this test, yet the run without a fault returns 1: the folder has to
  // resolve, the file need not exist.
  std::string host = at("drive/Menu/kx.mnu");
  int resolve_faults = 0;
  for (long at_call = 1;; ++at_call) {
    char name[65] = "untouched";
    os_fault_arm(at_call, EIO);
    int r = dos_name_of(host.c_str(), name, sizeof name);
    bool fired = os_fault_fired();
    std::string what = os_fault_what();
    os_fault_disarm();
    // The fault lay beyond the last call, so this run was undisturbed and ends the loop.
    if (!fired) {
      EXPECT_EQ(r, 1);
      break;
    }
    // Resolving is the only kind of call that may fail in this look-up; another kind stops the
    // test, since the result expected below is meant for resolving.
    ASSERT_EQ(what, "resolve");
    ++resolve_faults;
    // This must differ from 0, which a caller would take as a firm answer that the file is on no
    // drive.
    EXPECT_EQ(r, DOS_NAME_UNRESOLVED) << "fault at call " << at_call;
    EXPECT_STREQ(name, "untouched");
  }
  EXPECT_GE(resolve_faults, 3);  // the folder, drives C and D
  // A folder that is not there is no fault: the file lies on no drive.
  char name[65];
  EXPECT_EQ(dos_name_of(at("missing/kx.mnu").c_str(), name, sizeof name), 0);
}

}  // namespace
