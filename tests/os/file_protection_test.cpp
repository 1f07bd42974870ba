// The protection a new file takes from the old one: a property that cannot
// be set is a loss, never passed over in silence.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "os/fault.h"
#include "os/file_protection.h"
#include "os/posix_services.h"
#include "tests/support/test_support.h"

// After the project's headers: it defines names that they may use.
#include <linux/fs.h>

namespace {

// The old file with chattr +A +d +S, copied over to a new file beside it,
// with each call of the copy made to fail in turn: every failure is a loss,
// and a flag that cannot be set is told as one.
TEST(FileProtection, AFlagThatCannotBeSetIsALoss) {
  kxtest::TempDir dir;
  kxtest::write_file(dir.file("old"), "old\n");
  int old_fd = open(dir.file("old").c_str(), O_RDONLY);
  ASSERT_GE(old_fd, 0);
  const unsigned kept = FS_NOATIME_FL | FS_NODUMP_FL | FS_SYNC_FL;
  unsigned flags = 0;
  if (os_get_file_flags(old_fd, &flags) != 0 || os_set_file_flags(old_fd, flags | kept) != 0) {
    close(old_fd);
    GTEST_SKIP() << "the file system here keeps no A, d and S flags";
  }
  struct stat old_info;
  ASSERT_EQ(fstat(old_fd, &old_info), 0);
  bool flags_failure_seen = false;
  for (long at = 1;; ++at) {
    SCOPED_TRACE(at);
    unlink(dir.file("new").c_str());
    int new_fd = open(dir.file("new").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(new_fd, 0);
    os_fault_arm(at, EPERM);
    ProtectionLoss loss = copy_file_protection(old_fd, old_info, new_fd);
    bool fired = os_fault_fired();
    const char* what = fired ? os_fault_what() : "";
    os_fault_disarm();
    unsigned new_flags = 0;
    ASSERT_EQ(os_get_file_flags(new_fd, &new_flags), 0);
    close(new_fd);
    if (!fired) {
      EXPECT_EQ(loss, PROTECTION_KEPT);
      EXPECT_EQ(new_flags & kept, kept) << "a clean copy lost a flag";
      break;
    }
    // Every failed call is a loss (the copy stops at the first); the flags'
    // own is told as theirs, and only when a flag is indeed missing.
    EXPECT_NE(loss, PROTECTION_KEPT) << what;
    if (loss == PROTECTION_FLAGS_LOST) {
      EXPECT_NE(new_flags & kept, kept);
      flags_failure_seen = true;
    }
    ASSERT_LT(at, 100) << "the copy never ends";
  }
  close(old_fd);
  EXPECT_TRUE(flags_failure_seen) << "no failure reached the flags";
  EXPECT_STREQ(protection_loss_name(PROTECTION_FLAGS_LOST), "its file attributes (chattr)");
}

}  // namespace
