// The fault counter: one count over every kind of call, only the armed call fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>

#include "os/fault.h"
#include "os/posix_services.h"
#include "tests/support/test_support.h"

namespace {

TEST(FaultPoints, OnlyTheArmedCallFailsWithItsErrno) {
  kxtest::TempDir dir;
  std::string path = dir.file("f");
  kxtest::write_file(path, "abc");
  os_fault_arm(3, ENOSPC);
  int fd = os_open(path.c_str(), O_RDWR);  // call 1
  ASSERT_GE(fd, 0);
  char buffer[3];
  EXPECT_EQ(os_read(fd, buffer, 3), 3);  // call 2
  errno = 0;
  EXPECT_EQ(os_write(fd, "x", 1), -1);   // call 3 fails
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(os_fault_fired());
  EXPECT_STREQ(os_fault_what(), "write");
  EXPECT_EQ(os_write(fd, "x", 1), 1);    // call 4 goes ahead
  EXPECT_EQ(os_close(fd), 0);
  EXPECT_EQ(os_fault_calls(), 5);
  os_fault_disarm();
  EXPECT_EQ(kxtest::read_file(path), "abcx");
}

TEST(FaultPoints, AllocationsFailWithoutMemoryByDefault) {
  os_fault_arm(1, 0);
  errno = 0;
  EXPECT_EQ(os_alloc(16), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  void* block = os_alloc(16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(block)[15], 0);
  os_free(block);
  os_fault_disarm();
}

TEST(FaultPoints, CloseReleasesTheDescriptorEvenWhenItFails) {
  kxtest::TempDir dir;
  int fd = os_open(dir.file("g").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  os_fault_arm(1, EIO);
  EXPECT_EQ(os_close(fd), -1);
  os_fault_disarm();
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // the descriptor is gone
}

}  // namespace

namespace {

// A write that reports fewer bytes than asked is followed by the rest.
TEST(FaultPoints, WriteAllGoesOnAfterAShortWrite) {
  kxtest::TempDir dir;
  std::string path = dir.file("h");
  int fd = os_open(path.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  os_fault_arm_short_write(1);
  EXPECT_EQ(os_write_all(fd, "0123456789", 10), 0);
  EXPECT_TRUE(os_fault_fired());
  os_fault_disarm();
  EXPECT_EQ(os_close(fd), 0);
  EXPECT_EQ(kxtest::read_file(path), "0123456789");
}

}  // namespace
