// Each name is resolved once, at the load: what appears under a name, or
// takes the place of the file or the image, while the run waits at its save
// question is never written. The file that was loaded is saved, or the save
// is refused; the resident program that was found is patched, or nothing is.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/fat_images.h"
#include "tests/support/live_run.h"
#include "tests/support/menu_fixture.h"
#include "tests/support/resident_fixture.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::LiveRun;
using kxtest::RunOptions;
using kxtest::RunResult;
using kxtest::TempDir;

const std::string MENU = "C:\\MENU\\KX.MNU";
const std::string RESIDENT = "C:\\MENU\\KXRES.EXE";
const std::string MENU_INSIDE = "/MENU/KX.MNU";  // as mtools names them
const std::string RESIDENT_INSIDE = "/MENU/KXRES.EXE";
const std::string SAVE_PROMPT = "Save the new menu file (y/n)? ";
// The eight answers of kxtest::SAVE_CHANGES (a color and a damping factor
// changed), without the "y" that the test sends after acting.
const std::string EIGHT_ANSWERS = kxtest::SAVE_CHANGES.substr(0, kxtest::SAVE_CHANGES.size() - 2);
const std::string VICTIM = "a file that only its owner may change\n";

// Answers the eight questions, lets act change the setup while the run
// waits at the save question, then answers "y".
template <typename Act>
RunResult run_acting_before_yes(const std::vector<std::string>& args, const RunOptions& options, Act act) {
  LiveRun run(kxtest::program_path(), args, options);
  run.send(EIGHT_ANSWERS);
  EXPECT_TRUE(run.wait_for(SAVE_PROMPT)) << run.out();
  act();
  return run.finish("y\n");
}

// ---- an image drive: a host file, a link, a folder under the image's name --

struct ImageScene {
  TempDir dir;
  fatimg::Image image;
  std::string menu_before, resident_before;
  ImageScene() {
    image = fatimg::make_example_image(dir.file("c.img"), 12, false);
    menu_before = fatimg::mread(image, MENU_INSIDE);
    resident_before = fatimg::mread(image, RESIDENT_INSIDE);
  }
  RunOptions options() const { return kxtest::in_folder(dir, {"KXCONFIG_DRIVE_C=" + image.path}); }
};

struct ImageCase {
  const char* what;
  void (*act)(const ImageScene&);
  bool saved;  // the save goes into the image (else it is refused)
};

void host_file_named_like_the_menu_file(const ImageScene& s) {
  kxtest::write_file(s.dir.file(MENU), VICTIM);
}

void link_named_like_the_menu_file(const ImageScene& s) {
  kxtest::write_file(s.dir.file("victim"), VICTIM);
  ASSERT_EQ(symlink(s.dir.file("victim").c_str(), s.dir.file(MENU).c_str()), 0);
}

void image_swapped_for_a_folder(const ImageScene& s) {
  ASSERT_EQ(rename(s.image.path.c_str(), s.dir.file("moved.img").c_str()), 0);
  ASSERT_EQ(mkdir(s.image.path.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((s.image.path + "/MENU").c_str(), 0755), 0);
}

void image_swapped_for_a_copy(const ImageScene& s) {
  std::string bytes = kxtest::read_file(s.image.path);
  ASSERT_EQ(rename(s.image.path.c_str(), s.dir.file("moved.img").c_str()), 0);
  kxtest::write_file(s.image.path, bytes);
}

const ImageCase IMAGE_CASES[] = {
    {"a host file named like the menu file's DOS name", host_file_named_like_the_menu_file, true},
    {"a link named like the menu file's DOS name", link_named_like_the_menu_file, true},
    {"the image swapped for a folder", image_swapped_for_a_folder, false},
    {"the image swapped for a copy of itself", image_swapped_for_a_copy, false},
};

TEST(ResolvedOnce, WhatAppearsOnAnImageDriveAfterTheLoadIsNeverWritten) {
  if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
  for (const ImageCase& c : IMAGE_CASES) {
    SCOPED_TRACE(c.what);
    ImageScene s;
    RunResult r = run_acting_before_yes({MENU}, s.options(), [&] { c.act(s); });
    // What the act put in place stays as it was made.
    struct stat info;
    if (lstat(s.dir.file("victim").c_str(), &info) == 0) {
      EXPECT_EQ(kxtest::read_file(s.dir.file("victim")), VICTIM);
      EXPECT_EQ(lstat(s.dir.file(MENU).c_str(), &info), 0);
      EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
    } else if (lstat(s.dir.file(MENU).c_str(), &info) == 0) {
      EXPECT_EQ(kxtest::read_file(s.dir.file(MENU)), VICTIM);
    }
    if (c.saved) {
      EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
      EXPECT_NE(r.out.find("Saved.\nConfigured.\n"), std::string::npos) << r.out;
      EXPECT_FALSE(fatimg::mread(s.image, MENU_INSIDE) == s.menu_before) << "the menu file inside the image was not saved";
      EXPECT_FALSE(fatimg::mread(s.image, RESIDENT_INSIDE) == s.resident_before) << "the resident program was not patched";
      EXPECT_EQ(fatimg::fsck(s.image), 0);
      continue;
    }
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_EQ(r.out.find("Saved."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Unable to write menu file: " + MENU + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("the image was replaced"), std::string::npos) << r.err;
    // Neither the image that was loaded nor what took its name was written.
    fatimg::Image moved = s.image;
    moved.path = s.dir.file("moved.img");
    EXPECT_TRUE(fatimg::mread(moved, MENU_INSIDE) == s.menu_before) << "the image loaded was written";
    EXPECT_TRUE(fatimg::mread(moved, RESIDENT_INSIDE) == s.resident_before) << "the image loaded was patched";
    if (lstat(s.image.path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      EXPECT_TRUE(fatimg::mread(s.image, MENU_INSIDE) == s.menu_before) << "the image put in its place was written";
    }
    EXPECT_NE(lstat((s.image.path + "/MENU/KX.MNU").c_str(), &info), 0) << "a stray host file was made";
    EXPECT_NE(lstat(s.dir.file(MENU).c_str(), &info), 0) << "a stray host file was made";
  }
}

// ---- a folder: the resident program renamed away and a link put there ----

TEST(ResolvedOnce, AResidentProgramReplacedByALinkToAnotherProgramIsNotPatched) {
  TempDir dir;
  kxtest::write_example(dir);
  std::string other = fixture::stand_in("other.mnu");
  kxtest::write_file(dir.file("other.exe"), other);
  std::string resident = kxtest::read_file(dir.file("kxres.exe"));
  RunResult r = run_acting_before_yes({"kx.mnu"}, kxtest::in_folder(dir), [&] {
    ASSERT_EQ(rename(dir.file("kxres.exe").c_str(), dir.file("away.exe").c_str()), 0);
    ASSERT_EQ(symlink("other.exe", dir.file("kxres.exe").c_str()), 0);
  });
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Saved.\nError - Unable to configure: "), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("nothing was patched"), std::string::npos) << r.err;
  EXPECT_TRUE(kxtest::read_file(dir.file("other.exe")) == other) << "the link's target was patched";
  EXPECT_TRUE(kxtest::read_file(dir.file("away.exe")) == resident) << "the file renamed away was patched";
}

// ---- backups: the names and the file the plan chose -------------------

// What the backups find at the "y" must be what the save planned before the
// questions: a numbered name that another file took meanwhile is not
// replaced, a resident program replaced by another file is neither copied
// nor patched, and one that could not be written when the plan left it
// without a backup is not patched without one now; each stops the run with
// nothing written.
struct BackupCase {
  const char* what;
  const char* control;
  void (*setup)(const TempDir&);  // before the run, or nullptr
  void (*act)(const TempDir&);    // at the save question
  bool unprivileged;              // as root: run as the user 65534
  const char* refused;            // the backup named by "Unable to make backup: "
  const char* reason;             // its reason on standard error
};

const std::string OTHER_FILE = "another program's file\n";

void resident_read_only(const TempDir& dir) {
  chmod(dir.path().c_str(), 0777);
  chmod(dir.file("kx.mnu").c_str(), 0666);
  chmod(dir.file("kxres.exe").c_str(), 0444);
}

const BackupCase BACKUP_CASES[] = {
    {"a numbered backup's name taken by another file", "--backup=numbered", nullptr,
     [](const TempDir& dir) { kxtest::write_file(dir.file("kx.mnu.~1~"), OTHER_FILE); }, false, "kx.mnu.~1~",
     "kx.mnu.~1~: taken by another file since the run chose this name; nothing was written"},
    {"the resident program replaced by another program", "--backup", nullptr,
     [](const TempDir& dir) {
       ASSERT_EQ(rename(dir.file("kxres.exe").c_str(), dir.file("away.exe").c_str()), 0);
       kxtest::write_file(dir.file("kxres.exe"), fixture::stand_in("other.mnu"));
     },
     false, "kxres.exe", "kxres.exe: changed since it was loaded; nothing was written"},
    {"a read-only resident program made writable", "--backup", resident_read_only,
     [](const TempDir& dir) { chmod(dir.file("kxres.exe").c_str(), 0666); }, true, "kxres.exe",
     "kxres.exe: changed since the save was planned; nothing was written"},
};

TEST(ResolvedOnce, BackupsFindWhatTheSavePlannedOrNothingIsWritten) {
  for (const BackupCase& c : BACKUP_CASES) {
    SCOPED_TRACE(c.what);
    // The names and bytes that must stay: the example as the setup and the
    // act leave it.
    TempDir expected;
    kxtest::write_example(expected);
    if (c.setup) c.setup(expected);
    c.act(expected);
    std::vector<std::string> names = kxtest::list_dir(expected.path());
    std::vector<std::string> bytes;
    for (const std::string& name : names) bytes.push_back(kxtest::read_file(expected.file(name)));
    TempDir dir;
    kxtest::write_example(dir);
    if (c.setup) c.setup(dir);
    RunOptions options = kxtest::in_folder(dir);
    if (c.unprivileged && geteuid() == 0) options.run_as_uid = 65534;
    RunResult r = run_acting_before_yes({c.control, "kx.mnu"}, options, [&] { c.act(dir); });
    chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_EQ(r.out.substr(r.out.find(SAVE_PROMPT) + SAVE_PROMPT.size()),
              std::string("Unable to make backup: ") + c.refused + "\n");
    EXPECT_NE(r.err.find(std::string("kxconfig: ") + c.reason + "\n"), std::string::npos) << r.err;
    // Every file as the act left it, byte for byte; no backup, no temporary.
    EXPECT_EQ(kxtest::list_dir(dir.path()), names);
    for (size_t i = 0; i < names.size(); ++i)
      EXPECT_TRUE(kxtest::read_file(dir.file(names[i])) == bytes[i]) << names[i] << " was written";
  }
}

}  // namespace
