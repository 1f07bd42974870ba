// What a save keeps of the menu file's protection: ACL entries, extended
// attributes, the inode flags that chattr sets, and the group of a shared
// setup saved by a user who cannot give the file back to its owner; what it
// cannot keep refuses the save.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/menu_fixture.h"
#include "tests/support/resident_fixture.h"
#include "tests/support/test_support.h"

// After the fixtures: it defines BLOCK_SIZE, a name they use.
#include <linux/fs.h>

namespace {

using kxtest::contains;
using kxtest::RunOptions;
using kxtest::RunResult;
using kxtest::TempDir;

const std::string ANSWERS = "31\n" + std::string(7, '\n') + "y\n";

// Runs a shell command; gives its standard output, or nullopt-like "" with
// *ok false when it fails.
std::string shell(const std::string& command, bool* ok) {
  std::string out;
  *ok = kxtest::shell(command + " 2>/dev/null", &out) == 0;
  return out;
}

bool have_tool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

struct Scene {
  TempDir dir;
  std::string menu = fixture::sample_file();
  Scene() {
    kxtest::write_file(dir.file("kx.mnu"), menu);
    kxtest::write_file(dir.file("kxres.exe"), fixture::stand_in("kx.mnu"));
  }
  std::string file() const { return dir.file("kx.mnu"); }
  // Runs kxconfig in the folder with ANSWERS: it must save a new menu file.
  void save() const {
    RunOptions options;
    options.cwd = dir.path();
    RunResult r = kxtest::run_kxconfig({"kx.mnu"}, ANSWERS, options);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    ASSERT_TRUE(contains(r.out, "Saved.\n"));
    EXPECT_NE(kxtest::read_file(file()), menu) << "no new file was saved";
  }
};

TEST(Protection, ACLEntriesAndUserAttributesAreKept) {
  for (const char* tool : {"setfacl", "getfacl", "setfattr", "getfattr"})
    if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed (packages acl, attr)";
  Scene scene;
  bool ok = false;
  shell("setfacl -m u:1234:rw,g:4321:r '" + scene.file() + "'", &ok);
  if (!ok) GTEST_SKIP() << "the file system keeps no ACLs";
  shell("setfattr -n user.origin -v 'the old disk' '" + scene.file() + "'", &ok);
  if (!ok) GTEST_SKIP() << "the file system keeps no user attributes";
  std::string acl_before = shell("getfacl -cp '" + scene.file() + "'", &ok);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(contains(acl_before, "user:1234:rw-")) << acl_before;

  ASSERT_NO_FATAL_FAILURE(scene.save());
  EXPECT_EQ(shell("getfacl -cp '" + scene.file() + "'", &ok), acl_before);
  EXPECT_EQ(shell("getfattr --only-values -n user.origin '" + scene.file() + "'", &ok), "the old disk");
  EXPECT_TRUE(ok);
  EXPECT_EQ(kxtest::list_dir(scene.dir.path()), (std::vector<std::string>{"kx.mnu", "kxres.exe"}));
}

// The file's inode flags (chattr), or -1 when the file system keeps none.
long file_flags(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  int flags = 0;
  bool ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (fd >= 0) close(fd);
  return ok ? static_cast<long>(static_cast<unsigned>(flags)) : -1;
}

bool add_file_flags(const std::string& path, unsigned added) {
  long flags = file_flags(path);
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  int value = static_cast<int>(static_cast<unsigned>(flags) | added);
  bool ok = flags >= 0 && fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &value) == 0;
  if (fd >= 0) close(fd);
  return ok && (file_flags(path) & added) == added;
}

// chattr +A +d +S on the menu file: the saved file and its backup have them too.
TEST(Protection, TheFlagsThatChattrSetsAreKeptBySaveAndBackup) {
  Scene scene;
  const unsigned flags = FS_NOATIME_FL | FS_NODUMP_FL | FS_SYNC_FL;
  if (!add_file_flags(scene.file(), flags)) GTEST_SKIP() << "the file system here keeps no A, d and S flags";
  RunResult r = kxtest::run_kxconfig({"--backup", "kx.mnu"}, ANSWERS, kxtest::in_folder(scene.dir));
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(kxtest::read_file(scene.file()), scene.menu) << "no new file was saved";
  for (const char* name : {"kx.mnu", "kx.mnu~"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(file_flags(scene.dir.file(name)) & flags, flags);
  }
  EXPECT_EQ(kxtest::list_dir(scene.dir.path()), (std::vector<std::string>{"kx.mnu", "kx.mnu~", "kxres.exe"}));
}

// The new file is made in the menu file's folder, so it starts with the
// folder's default ACL; a menu file that holds no ACL of its own must not
// come out of the save with the folder's entries (a user who gains access,
// a group that loses it).
TEST(Protection, AFoldersDefaultACLGivesTheSavedFileNoEntries) {
  for (const char* tool : {"setfacl", "getfacl"})
    if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed (package acl)";
  Scene scene;
  bool ok = false;
  shell("setfacl -d -m u:1234:rw,g::r-x '" + scene.dir.path() + "'", &ok);
  if (!ok) GTEST_SKIP() << "the file system keeps no ACLs";
  ASSERT_EQ(chmod(scene.file().c_str(), 0664), 0);
  std::string acl_before = shell("getfacl -cp '" + scene.file() + "'", &ok);
  ASSERT_TRUE(ok);
  ASSERT_FALSE(contains(acl_before, "1234")) << acl_before;

  ASSERT_NO_FATAL_FAILURE(scene.save());
  EXPECT_EQ(shell("getfacl -cp '" + scene.file() + "'", &ok), acl_before);
  struct stat info;
  ASSERT_EQ(stat(scene.file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0664u);
}

// Root sets up a shared folder: the menu file belongs to another user and
// to the group that the saver shares with them. setpriv runs kxconfig as
// that unprivileged user.
struct SharedSetup {
  static constexpr int SAVER = 1234, OWNER = 5678, SHARED_GROUP = 4321;
  Scene scene;
  bool ready = false;
  std::string why;

  explicit SharedSetup(mode_t mode) {
    if (geteuid() != 0) {
      why = "needs root to make a shared setup";
      return;
    }
    if (!have_tool("setpriv")) {
      why = "setpriv is not installed (package util-linux)";
      return;
    }
    ready = chown(scene.dir.path().c_str(), 0, SHARED_GROUP) == 0 && chmod(scene.dir.path().c_str(), 0777) == 0 &&
            chown(scene.file().c_str(), OWNER, SHARED_GROUP) == 0 && chmod(scene.file().c_str(), mode) == 0 &&
            chmod(scene.dir.file("kxres.exe").c_str(), 0666) == 0;
    if (!ready) why = "cannot set up the shared folder";
  }

  RunResult run_as_saver(bool in_shared_group) const {
    RunOptions options;
    options.cwd = scene.dir.path();
    std::vector<std::string> args = {"--reuid=" + std::to_string(SAVER), "--regid=" + std::to_string(SAVER),
                                     in_shared_group ? "--groups=" + std::to_string(SHARED_GROUP) : "--clear-groups",
                                     "--", kxtest::program_path(), "kx.mnu"};
    return kxtest::run_program("/usr/bin/setpriv", args, ANSWERS, options);
  }
};

TEST(Protection, AUserWhoCannotKeepTheOwnerKeepsTheGroup) {
  SharedSetup shared(0664);
  if (!shared.ready) GTEST_SKIP() << shared.why;
  RunResult r = shared.run_as_saver(true);
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "Saved.\n")) << r.out;
  struct stat info;
  ASSERT_EQ(stat(shared.scene.file().c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, static_cast<uid_t>(SharedSetup::SAVER));  // a user cannot give a file away
  EXPECT_EQ(info.st_gid, static_cast<gid_t>(SharedSetup::SHARED_GROUP)) << "the group was lost";
  EXPECT_EQ(info.st_mode & 07777, 0664u);
  EXPECT_NE(kxtest::read_file(shared.scene.file()), shared.scene.menu);
}

// A saver outside the file's group cannot give the new file that group;
// where the group's bits differ from the others', that would change who may
// read or write it, so nothing is saved.
TEST(Protection, AGroupThatCannotBeKeptRefusesTheSave) {
  SharedSetup shared(0646);  // the group may only read; everyone else may write
  if (!shared.ready) GTEST_SKIP() << shared.why;
  RunResult r = shared.run_as_saver(false);
  EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "Save the new menu file (y/n)? Unable to write menu file: kx.mnu\n")) << r.out;
  EXPECT_TRUE(contains(r.err, "group")) << r.err;
  struct stat info;
  ASSERT_EQ(stat(shared.scene.file().c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, static_cast<uid_t>(SharedSetup::OWNER));
  EXPECT_EQ(info.st_gid, static_cast<gid_t>(SharedSetup::SHARED_GROUP));
  EXPECT_EQ(kxtest::read_file(shared.scene.file()), shared.scene.menu);
  EXPECT_EQ(kxtest::list_dir(shared.scene.dir.path()), (std::vector<std::string>{"kx.mnu", "kxres.exe"}));
}

}  // namespace
