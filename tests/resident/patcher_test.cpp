// The patcher through its one operation, on small files built here: where the
// block lands, what stays untouched, and that every failure leaves the file
// exactly as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "resident/patcher.h"
#include "resident/resident_config.h"
#include "os/fault.h"
#include "tests/support/resident_fixture.h"
#include "tests/support/test_support.h"

namespace {

const std::string& SIG = fixture::SIGNATURE;
using fixture::filler;  // never holds the signature

// A block shaped like the real one: the signature first, every other byte
// distinct from the fillers' neighbourhood so that a misplaced write shows.
ResidentConfig test_block() {
  ResidentConfig block = resident_config;
  for (int i = 0; i < 65; ++i) block.menu_path[i] = static_cast<char>('A' + i % 26);
  block.updown_damping = 0xEE;
  return block;
}

std::string block_bytes(const ResidentConfig& block) {
  return std::string(reinterpret_cast<const char*>(&block), sizeof block);
}

// What the file must hold after the block is written at place.
std::string patched(const std::string& content, size_t place, const std::string& block) {
  return fixture::with_bytes_at(content, place, block);
}

int patch(const std::string& path, const ResidentConfig& block) {
  // The real call shape: the signature is the start of the block itself.
  return patch_resident_program(path.c_str(), block.signature, &block, RESIDENT_CONFIG_SIZE);
}

struct PlaceCase {
  const char* name;
  std::string content;
  long place;  // where the block must land, or -1: refused and nothing changes
};

std::vector<PlaceCase> place_cases() {
  return {
      {"at offset 0", SIG + filler(300), 0},
      {"straddling the first read", filler(4093) + SIG + filler(200), 4093},
      {"only its NUL in the second read", filler(4091) + SIG + filler(200), 4091},
      {"starting the second read", filler(4096) + SIG + filler(200), 4096},
      {"first of two", filler(10) + SIG + filler(200) + SIG + filler(200), 10},
      {"characters then a byte other than NUL", filler(20) + "Qov10X" + filler(300), -1},
      {"found after a false one", filler(20) + "Qov10X" + filler(300) + SIG + filler(130), 326},
      {"after its first character twice", std::string("QQov10", 6) + std::string(1, '\0') + filler(200), 1},
      {"after a partial copy of its start", filler(5) + "Qov1Qov" + SIG + filler(200), 12},
      {"partial copy across the read boundary", filler(4094) + "Qo" + SIG + filler(200), 4096},
      {"near the end: the file grows", filler(50) + SIG + filler(20), 50},
      {"as the very last bytes", filler(5000) + SIG, 5000},
      {"empty file", "", -1},
      {"no signature", filler(9000), -1},
      {"characters without the NUL at the end", filler(100) + "Qov10", -1},
  };
}

TEST(Patcher, WritesTheBlockAtTheFirstTrueOccurrenceOnly) {
  const ResidentConfig block = test_block();
  const std::string bytes = block_bytes(block);
  for (const PlaceCase& c : place_cases()) {
    SCOPED_TRACE(c.name);
    kxtest::TempDir dir;
    std::string path = dir.file("resident.com");
    kxtest::write_file(path, c.content);
    int result = patch(path, block);
    std::string after = kxtest::read_file(path);
    if (c.place < 0) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(after, c.content);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(after, patched(c.content, static_cast<size_t>(c.place), bytes));
    }
  }
}

TEST(Patcher, FilesThatCannotBePatchedAreLeftAloneAndNoneIsCreated) {
  const ResidentConfig block = test_block();
  kxtest::TempDir dir;
  std::string content = filler(100) + SIG + filler(100);

  EXPECT_EQ(patch(dir.file("missing.com"), block), -1);
  EXPECT_FALSE(kxtest::file_exists(dir.file("missing.com")));

  EXPECT_EQ(patch(dir.path(), block), -1);  // a folder

  // Refused opening for writing, injected so that it holds under root too.
  std::string path = dir.file("locked.com");
  kxtest::write_file(path, content);
  os_fault_arm(1, EACCES);
  EXPECT_EQ(patch(path, block), -1);
  EXPECT_TRUE(os_fault_fired());
  EXPECT_STREQ(os_fault_what(), "open");
  os_fault_disarm();
  EXPECT_EQ(kxtest::read_file(path), content);

  if (geteuid() != 0) {
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(patch(path, block), -1);
    chmod(path.c_str(), 0644);
    EXPECT_EQ(kxtest::read_file(path), content);
  }

  EXPECT_EQ(kxtest::list_dir(dir.path()), std::vector<std::string>{"locked.com"});
}

TEST(Patcher, RefusesArgumentsItCannotHonour) {
  const ResidentConfig block = test_block();
  kxtest::TempDir dir;
  std::string path = dir.file("resident.com");
  std::string content = SIG + filler(5000);
  kxtest::write_file(path, content);
  std::string long_text(64, 'x');  // one more than a signature may hold
  EXPECT_EQ(patch_resident_program(path.c_str(), long_text.c_str(), &block, RESIDENT_CONFIG_SIZE), -1);
  EXPECT_EQ(patch_resident_program(path.c_str(), nullptr, &block, RESIDENT_CONFIG_SIZE), -1);
  EXPECT_EQ(patch_resident_program(path.c_str(), block.signature, &block, -1), -1);
  EXPECT_EQ(patch_resident_program(path.c_str(), block.signature, content.data(), 4097), -1);
  EXPECT_EQ(patch_resident_program(path.c_str(), block.signature, nullptr, 10), -1);
  EXPECT_EQ(kxtest::read_file(path), content);
}

// The file opened must be the one that was found: one swapped in between
// is left alone, and so is one whose lock another process holds.
TEST(Patcher, OnlyTheFileFoundIsPatchedAndOnlyUnderItsLock) {
  const ResidentConfig block = test_block();
  kxtest::TempDir dir;
  std::string content = filler(100) + SIG + filler(100);
  std::string path = dir.file("resident.com");
  kxtest::write_file(path, content);
  kxtest::write_file(dir.file("other.com"), content);
  struct stat found, other;
  ASSERT_EQ(stat(path.c_str(), &found), 0);
  ASSERT_EQ(stat(dir.file("other.com").c_str(), &other), 0);
  FileIdentity other_identity = file_identity(other);
  EXPECT_EQ(patch_resident_program(path.c_str(), block.signature, &block, RESIDENT_CONFIG_SIZE, &other_identity),
            PATCH_CHANGED);
  EXPECT_EQ(kxtest::read_file(path), content);

  int holder = open(path.c_str(), O_RDONLY);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  FileIdentity identity = file_identity(found);
  EXPECT_EQ(patch_resident_program(path.c_str(), block.signature, &block, RESIDENT_CONFIG_SIZE, &identity),
            PATCH_BUSY);
  EXPECT_EQ(kxtest::read_file(path), content);
  close(holder);
  EXPECT_EQ(patch_resident_program(path.c_str(), block.signature, &block, RESIDENT_CONFIG_SIZE, &identity),
            PATCH_DONE);
  EXPECT_EQ(kxtest::read_file(path), patched(content, 100, block_bytes(block)));
}

// The scan reads into a buffer that starts on a page, wherever the
// allocator would have put it: a read into one a few bytes past a page
// boundary copies at half the speed on some machines.
TEST(Patcher, ReadsIntoABufferOnAPage) {
  const ResidentConfig block = test_block();
  kxtest::TempDir dir;
  std::string path = dir.file("resident.com");
  // The block lies inside one read, so every read is the scan's own.
  kxtest::write_file(path, filler(20000) + SIG + filler(5000));
  os_fault_arm(0, 0);
  ASSERT_EQ(patch(path, block), 0);
  EXPECT_EQ(os_fault_reads_off_page(), 0);
  EXPECT_GE(os_fault_calls(), 5);  // the reads were counted
}

// A file system that keeps no locks (some network and FUSE mounts) is no
// reason to refuse the patch, as it is none for the menu file's save; any
// other failure of the lock is.
TEST(Patcher, AFileSystemWithoutLocksIsPatchedAnyOtherLockFailureIsNot) {
  const ResidentConfig block = test_block();
  const std::string content = filler(100) + SIG + filler(100);
  struct Case {
    int error_number;
    int expected;
  };
  for (Case c : {Case{EINVAL, 0}, Case{ENOTSUP, 0}, Case{EIO, -1}, Case{ENOLCK, -1}}) {
    SCOPED_TRACE(c.error_number);
    bool reached_lock = false;
    for (long at = 1; at < 20 && !reached_lock; ++at) {
      kxtest::TempDir dir;
      std::string path = dir.file("resident.com");
      kxtest::write_file(path, content);
      os_fault_arm(at, c.error_number);
      int result = patch(path, block);
      reached_lock = os_fault_fired() && std::string(os_fault_what()) == "lock";
      os_fault_disarm();
      if (!reached_lock) continue;
      EXPECT_EQ(result, c.expected);
      EXPECT_EQ(kxtest::read_file(path), c.expected == 0 ? patched(content, 100, block_bytes(block)) : content);
    }
    EXPECT_TRUE(reached_lock);
  }
}

// Every call the patcher makes fails once in turn: each run either writes the
// whole block and reports 0, or reports -1 with every byte and the length as
// they were.
TEST(Patcher, EveryInjectedFaultLeavesTheFileWholeOrUntouched) {
  const ResidentConfig block = test_block();
  const std::string bytes = block_bytes(block);
  struct Fixture {
    const char* name;
    std::string content;
    size_t place;
  };
  const Fixture fixtures[] = {
      {"block inside the file, signature straddling reads", filler(4093) + SIG + filler(3000), 4093},
      {"block past the end", filler(6000) + SIG + filler(7), 6000},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    const std::string expected = patched(f.content, f.place, bytes);
    std::set<std::string> failed_kinds;
    for (long at = 1;; ++at) {
      SCOPED_TRACE(at);
      kxtest::TempDir dir;
      std::string path = dir.file("resident.com");
      kxtest::write_file(path, f.content);
      os_fault_arm(at, 0);
      int result = patch(path, block);
      bool fired = os_fault_fired();
      std::string what = os_fault_what();
      os_fault_disarm();
      std::string after = kxtest::read_file(path);
      if (!fired) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(after, expected);
        break;
      }
      failed_kinds.insert(what);
      if (result == 0) {
        EXPECT_EQ(after, expected) << "reported success after failing " << what;
      } else {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(after, f.content) << "file changed after failing " << what;
      }
      ASSERT_LT(at, 200);
    }
    for (const char* kind : {"open", "lock", "alloc", "read", "seek", "write", "fsync", "close"})
      EXPECT_TRUE(failed_kinds.count(kind)) << kind;
  }
}

// A write may report fewer bytes than asked without an error (a nearly full
// disk): that is no success yet, and the rest is written after it.
TEST(Patcher, AShortWriteIsFollowedByTheRest) {
  const ResidentConfig block = test_block();
  const std::string bytes = block_bytes(block);
  const std::string content = filler(4093) + SIG + filler(30);  // the block grows the file
  const std::string expected = patched(content, 4093, bytes);
  for (long nth = 1; nth <= 3; ++nth) {
    SCOPED_TRACE(nth);
    kxtest::TempDir dir;
    std::string path = dir.file("resident.com");
    kxtest::write_file(path, content);
    os_fault_arm_short_write(nth);
    int result = patch(path, block);
    bool cut_short = os_fault_fired();
    os_fault_disarm();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(kxtest::read_file(path), expected);
    if (nth == 1) {
      EXPECT_TRUE(cut_short) << "the block's write was never cut short";
    }
  }
}

// A file-size limit stops the growing write for real, part way: the patcher
// must put back what it overwrote and cut the file to its old length.
TEST(Patcher, AFileSizeLimitThatStopsTheWriteLeavesTheFileAsItWas) {
  const ResidentConfig block = test_block();
  const std::string content = filler(7000) + SIG + filler(40);
  for (long over : {0L, 10L}) {
    SCOPED_TRACE(over);
    kxtest::TempDir dir;
    std::string path = dir.file("resident.com");
    kxtest::write_file(path, content);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{static_cast<rlim_t>(content.size() + over), static_cast<rlim_t>(content.size() + over)};
      setrlimit(RLIMIT_FSIZE, &limit);
      _exit(patch(path, block) == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the patch reported success";
    EXPECT_EQ(kxtest::read_file(path), content);
  }
}

}  // namespace
