// Another program that rewrites the menu file in place, with the same size,
// between the load and the "y", so that neither the size nor the time stamp
// tells: the save compares the bytes under the name with the bytes it read
// and refuses, leaving the other program's edit as it is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/live_run.h"
#include "tests/support/menu_fixture.h"
#include "tests/support/resident_fixture.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::contains;
using kxtest::RunResult;
using kxtest::TempDir;

std::string menu_bytes() {
  fixture::Menu menu;
  menu.items = {{"~E~dit", "Edit a file"}, {"~Q~uit", ""}};
  return fixture::menu_file(fixture::header("kxres.exe"), {menu}).bytes;
}

// Overwrites one byte of the file in place (no new file, no truncation);
// with keep_times, its access and modification times are put back as they
// were, as a tool that keeps them does.
void edit_in_place(const std::string& path, size_t at, char byte, bool keep_times) {
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, &byte, 1, static_cast<off_t>(at)), 1);
  ASSERT_EQ(close(fd), 0);
  if (keep_times) {
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
}

// A small ext2 file system with 128-byte inodes (time stamps in whole
// seconds), loop-mounted on a folder; usable() is false where it cannot be
// made (not root, no mkfs.ext2, no loop devices).
class SecondsFileSystem {
 public:
  SecondsFileSystem() {
    if (geteuid() != 0) return;
    image_ = dir_.file("fs.img");
    mount_point_ = dir_.file("mnt");
    if (mkdir(mount_point_.c_str(), 0755) != 0) return;
    mounted_ = kxtest::shell("truncate -s 4M " + kxtest::quote(image_) + " && mkfs.ext2 -q -I 128 " +
                            kxtest::quote(image_) + " 2>/dev/null && mount -o loop " + kxtest::quote(image_) +
                            " " + kxtest::quote(mount_point_) + " 2>/dev/null") == 0;
    usable_ = mounted_ && mkdir(folder().c_str(), 0755) == 0;
  }
  ~SecondsFileSystem() {
    if (mounted_) kxtest::shell("umount " + kxtest::quote(mount_point_));
  }
  bool usable() const { return usable_; }
  // A folder of its own on it (its root holds lost+found).
  std::string folder() const { return mount_point_ + "/setup"; }

 private:
  TempDir dir_;
  std::string image_, mount_point_;
  bool mounted_ = false, usable_ = false;
};

TEST(InPlaceEdit, ASameSizeEditBetweenTheLoadAndTheYesRefusesTheSave) {
  SecondsFileSystem seconds;
  TempDir plain;
  struct Case {
    const char* what;
    std::string folder;
    bool keep_times;
  };
  std::vector<Case> cases = {{"the edit keeps the time stamps", plain.path(), true}};
  if (seconds.usable()) {
    cases.push_back({"a file system with one-second time stamps", seconds.folder(), false});
  } else {
    std::cout << "no one-second file system here (needs root, mkfs.ext2 and a loop mount): that case is left out\n";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string menu = menu_bytes(), path = c.folder + "/kx.mnu";
    kxtest::write_file(path, menu);
    kxtest::write_file(c.folder + "/kxres.exe", fixture::stand_in("kx.mnu"));
    const size_t at = menu.find("Edit a file") + 10;
    std::string edited = menu;
    edited[at] = 'X';
    kxtest::LiveRun run(kxtest::program_path(), {"kx.mnu"}, kxtest::in_folder(c.folder));
    run.send("31\n" + std::string(7, '\n'));
    ASSERT_TRUE(run.wait_for("Save the new menu file (y/n)? ")) << run.out();
    edit_in_place(path, at, 'X', c.keep_times);
    RunResult r = run.finish("y\n");
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_TRUE(kxtest::ends_with(r.out, "Unable to write menu file: kx.mnu\n")) << r.out;
    EXPECT_TRUE(contains(r.err, "kxconfig: kx.mnu: changed")) << r.err;
    EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(path), edited)) << "the other program's edit was lost";
    EXPECT_EQ(kxtest::list_dir(c.folder), (std::vector<std::string>{"kx.mnu", "kxres.exe"}))
        << "a temporary file was left";
    unlink(path.c_str());
    unlink((c.folder + "/kxres.exe").c_str());
  }
}

}  // namespace
