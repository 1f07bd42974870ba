// A backup's copy when the bytes copied must hold the resident program's
// signature: a file without it leaves nothing (no backup, no temporary file,
// an older backup as it was); one that holds it, also across the copy's
// pieces, is copied whole with its modification time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "config/backup.h"
#include "resident/resident_config.h"
#include "tests/support/resident_fixture.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::TempDir;

TEST(BackupCopy, BytesWithoutTheSignatureMakeNoBackup) {
  TempDir dir;
  // The signature without its NUL is no signature.
  const std::string lacking[] = {fixture::filler(200000), "x" + std::string(RESIDENT_SIGNATURE) + "x", ""};
  for (const std::string& bytes : lacking) {
    SCOPED_TRACE(bytes.size());
    kxtest::write_file(dir.file("victim"), bytes);
    kxtest::write_file(dir.file("victim~"), "older");
    EXPECT_EQ(copy_to_backup(dir.file("victim").c_str(), dir.file("victim~").c_str(), false, RESIDENT_SIGNATURE),
              COPY_LACKS_SIGNATURE);
    EXPECT_EQ(kxtest::read_file(dir.file("victim~")), "older");
    EXPECT_EQ(kxtest::list_dir(dir.path()), (std::vector<std::string>{"victim", "victim~"}));
  }
}

TEST(BackupCopy, BytesWithTheSignatureAreCopiedWholeWithTheirTime) {
  const std::string signature(RESIDENT_SIGNATURE, sizeof RESIDENT_SIGNATURE);  // with its NUL
  for (size_t at : {size_t{0}, size_t{64 * 1024 - 3}, size_t{64 * 1024}, size_t{150000}}) {
    SCOPED_TRACE(at);
    TempDir dir;
    std::string bytes = fixture::filler(at) + signature + fixture::filler(1000);
    kxtest::write_file(dir.file("kxres.exe"), bytes);
    const struct timespec times[2] = {{1000000000, 1}, {900000000, 2}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("kxres.exe").c_str(), times, 0), 0);
    ASSERT_EQ(copy_to_backup(dir.file("kxres.exe").c_str(), dir.file("kxres.exe~").c_str(), false, RESIDENT_SIGNATURE),
              0);
    EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kxres.exe~")), bytes));
    struct stat info;
    ASSERT_EQ(stat(dir.file("kxres.exe~").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 900000000);
    EXPECT_EQ(info.st_mtim.tv_nsec, 2);
    EXPECT_EQ(kxtest::list_dir(dir.path()), (std::vector<std::string>{"kxres.exe", "kxres.exe~"}));
  }
}

}  // namespace
