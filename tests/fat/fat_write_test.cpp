// Writing inside images: the replace of a whole file and the patch in place,
// each checked by mtools reading the file back and fsck.fat finding the
// volume clean; a full image, the read-only attribute, and every injected
// failure leaving the old or the new content.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "fat/fat_replace.h"
#include "os/fault.h"
#include "tests/fat/fat_test_setup.h"

namespace {

using fattest::Kind;
using fattest::OpenVolume;
using fattest::pattern;

// Replaces the file at path with bytes, written in pieces of `piece` bytes.
int replace_file(FatVolume* volume, const char* path, const std::string& bytes, size_t piece = 1000) {
  FatEntry entry;
  char dos_path[FAT_DOS_PATH_SIZE];
  if (fat_lookup_path(volume, path, &entry, dos_path, sizeof dos_path) != 0) return -1;
  FatReplace replace;
  if (fat_replace_begin(volume, &entry, dos_path, bytes.size(), &replace) != 0) return -1;
  for (size_t at = 0; at < bytes.size(); at += piece)
    if (fat_replace_write(&replace, bytes.data() + at, std::min(piece, bytes.size() - at)) != 0) {
      fat_replace_abort(&replace);
      return -1;
    }
  return fat_replace_commit(&replace, nullptr);
}

void expect_clean(const fatimg::Image& image, const std::string& context) {
  std::string report;
  EXPECT_EQ(fatimg::fsck(image, &report), 0) << context << "\n" << report;
}

class FatWrite : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
    image = fatimg::make_image(dir.file("disk.img"), GetParam().fat_type, GetParam().mbr);
    fatimg::mmd(image, "/MENU");
    fatimg::mcopy_bytes_in(image, pattern(7000, 1), "/MENU/KX.MNU");
    fatimg::mcopy_bytes_in(image, resident, "/MENU/Resident Program.exe");
    ASSERT_TRUE(fatimg::copy_fragmented(image, pattern(9000, 2), "/MENU/SPREAD.MNU"));
  }
  kxtest::TempDir dir;
  fatimg::Image image;
  std::string resident = pattern(12000, 3);
};

TEST_P(FatWrite, ReplacedContentReadsBackThroughMtoolsAndTheVolumeStaysClean) {
  const std::string contents[] = {pattern(20000, 4), pattern(300, 5), "", pattern(4096, 6), pattern(7000, 7)};
  for (const char* path : {"\\MENU\\KX.MNU", "\\menu\\spread.mnu"}) {
    for (const std::string& content : contents) {
      {
        OpenVolume open(image.path);
        ASSERT_EQ(open.status, 0) << open.volume.reason;
        ASSERT_EQ(replace_file(&open.volume, path, content), 0) << path << ": " << open.volume.reason;
      }
      std::string dos = path[1] == 'M' ? "/MENU/KX.MNU" : "/MENU/SPREAD.MNU";
      EXPECT_EQ(fatimg::mread(image, dos), content) << path << ", " << content.size() << " bytes";
      expect_clean(image, std::string(path) + ", " + std::to_string(content.size()) + " bytes");
    }
  }
  EXPECT_EQ(fatimg::mread(image, "/MENU/Resident Program.exe"), resident);
}

// Two saves through one open volume: the second starts from the free count
// that the first left (FAT32's FSInfo), not from a count never read.
TEST_P(FatWrite, SavesOneAfterAnotherOnOneOpenVolumeKeepItClean) {
  OpenVolume open(image.path);
  ASSERT_EQ(open.status, 0) << open.volume.reason;
  ASSERT_EQ(replace_file(&open.volume, "\\MENU\\KX.MNU", pattern(9000, 13)), 0) << open.volume.reason;
  ASSERT_EQ(replace_file(&open.volume, "\\MENU\\SPREAD.MNU", pattern(3000, 14)), 0) << open.volume.reason;
  EXPECT_EQ(fatimg::mread(image, "/MENU/KX.MNU"), pattern(9000, 13));
  EXPECT_EQ(fatimg::mread(image, "/MENU/SPREAD.MNU"), pattern(3000, 14));
  expect_clean(image, "after two saves");
}

TEST_P(FatWrite, ThePatchWritesInPlaceGrowsAtTheEndAndIsUndone) {
  OpenVolume open(image.path);
  ASSERT_EQ(open.status, 0) << open.volume.reason;
  FatFile file;
  ASSERT_TRUE(fattest::open_file(&open.volume, "\\MENU\\RESIDENT PROGRAM.EXE", &file));
  std::vector<uint32_t> before = fatimg::clusters_of(image, "/MENU/Resident Program.exe");
  std::string block = pattern(130, 8);
  ASSERT_EQ(fat_file_write(&file, 5000, block.data(), block.size()), 0) << open.volume.reason;
  ASSERT_EQ(fat_file_sync(&file), 0) << open.volume.reason;
  std::string expected = resident;
  expected.replace(5000, block.size(), block);
  EXPECT_EQ(fatimg::mread(image, "/MENU/Resident Program.exe"), expected);
  EXPECT_EQ(fatimg::clusters_of(image, "/MENU/Resident Program.exe"), before) << "in place";
  expect_clean(image, "in place");

  // Past the end, across the last cluster's end: new clusters and size.
  uint64_t place = resident.size() - 30;
  std::string long_block = pattern(open.volume.cluster_bytes + 100, 9);
  ASSERT_EQ(fat_file_write(&file, place, long_block.data(), long_block.size()), 0) << open.volume.reason;
  ASSERT_EQ(fat_file_sync(&file), 0) << open.volume.reason;
  std::string grown = expected.substr(0, place) + long_block;
  EXPECT_EQ(fatimg::mread(image, "/MENU/Resident Program.exe"), grown);
  expect_clean(image, "grown");

  // The undo of a patch that could not finish: the old bytes and length.
  ASSERT_EQ(fat_file_write(&file, place, expected.data() + place, 30), 0);
  ASSERT_EQ(fat_file_truncate(&file, expected.size()), 0);
  ASSERT_EQ(fat_file_sync(&file), 0) << open.volume.reason;
  EXPECT_EQ(fatimg::mread(image, "/MENU/Resident Program.exe"), expected);
  EXPECT_EQ(fatimg::clusters_of(image, "/MENU/Resident Program.exe"), before);
  expect_clean(image, "cut back");
  fat_file_close(&file);
}

TEST_P(FatWrite, TheReadOnlyAttributeRefusesTheSaveAndThePatch) {
  fatimg::mattrib(image, "+r", "/MENU/KX.MNU");
  fatimg::mattrib(image, "+r", "/MENU/Resident Program.exe");
  std::string before = kxtest::read_file(image.path);
  OpenVolume open(image.path);
  ASSERT_EQ(open.status, 0) << open.volume.reason;
  EXPECT_EQ(replace_file(&open.volume, "\\MENU\\KX.MNU", "new"), -1);
  EXPECT_EQ(open.volume.status, FAT_READ_ONLY) << open.volume.reason;
  FatFile file;
  ASSERT_TRUE(fattest::open_file(&open.volume, "\\MENU\\RESIDENT PROGRAM.EXE", &file));
  EXPECT_EQ(fat_file_write(&file, 0, "x", 1), -1);
  EXPECT_EQ(open.volume.status, FAT_READ_ONLY) << open.volume.reason;
  fat_file_close(&file);
  EXPECT_TRUE(kxtest::read_file(image.path) == before) << "the image changed";
}

TEST_P(FatWrite, AFullImageFailsTheSaveWithNothingChanged) {
  // Fill the volume with one file, leaving less than the new content needs.
  fatimg::Layout layout = fatimg::layout_of(image);
  uint64_t cluster = uint64_t{layout.bytes_per_sector} * layout.sectors_per_cluster;
  std::string free_text;
  fatimg::shell("mdir -i " + fatimg::quote(image.mtools_name()) + " ::/ | grep 'bytes free'", &free_text);
  std::string digits;
  for (char c : free_text) if (c >= '0' && c <= '9') digits += c;
  uint64_t free_bytes = std::stoull(digits);
  fatimg::mcopy_bytes_in(image, std::string(free_bytes - 2 * cluster, 'z'), "/FILLER.BIN");
  std::string old_content = fatimg::mread(image, "/MENU/KX.MNU");
  const std::string before = kxtest::read_file(image.path);
  {
    OpenVolume open(image.path);
    ASSERT_EQ(open.status, 0) << open.volume.reason;
    EXPECT_EQ(replace_file(&open.volume, "\\MENU\\KX.MNU", pattern(10 * cluster, 10)), -1);
    EXPECT_EQ(open.volume.status, FAT_FULL) << open.volume.reason;
    EXPECT_EQ(open.volume.bytes_written, 0u);
  }
  // Not a byte changed, free clusters included: a checksum of the image holds.
  EXPECT_TRUE(kxtest::read_file(image.path) == before) << "the image changed";
  EXPECT_EQ(fatimg::mread(image, "/MENU/KX.MNU"), old_content);
  expect_clean(image, "after the full image's refusal");
  {
    // What fits still goes, up to the last free cluster.
    OpenVolume open(image.path);
    ASSERT_EQ(open.status, 0) << open.volume.reason;
    EXPECT_EQ(replace_file(&open.volume, "\\MENU\\KX.MNU", pattern(2 * cluster, 11)), 0) << open.volume.reason;
  }
  EXPECT_EQ(fatimg::mread(image, "/MENU/KX.MNU"), pattern(2 * cluster, 11));
  expect_clean(image, "after a save that fits");
}

// Every counted call of the save failing in turn: the file is the old or the
// new content, the volume clean, and success only when the new one is there.
TEST_P(FatWrite, EveryFailedCallLeavesTheOldOrTheNewContentAndACleanVolume) {
  std::string old_content = fatimg::mread(image, "/MENU/SPREAD.MNU");
  std::string new_content = pattern(15000, 12);
  std::set<std::string> kinds;  // the kinds of call that were made to fail
  for (long at = 1;; ++at) {
    int result;
    {
      OpenVolume open(image.path);
      ASSERT_EQ(open.status, 0) << open.volume.reason;
      os_fault_arm(at, EIO);
      result = replace_file(&open.volume, "\\MENU\\SPREAD.MNU", new_content, 4000);
      if (os_fault_fired()) kinds.insert(os_fault_what());
      os_fault_disarm();
    }
    std::string now = fatimg::mread(image, "/MENU/SPREAD.MNU");
    std::string report;
    int fsck_status = fatimg::fsck(image, &report);
    ASSERT_TRUE(now == old_content || now == new_content) << "call " << at;
    if (result == 0) {
      ASSERT_EQ(now, new_content) << "call " << at;
    }
    ASSERT_EQ(fsck_status, 0) << "call " << at << "\n" << report;
    if (now == new_content) {
      // Put the old content back for the next round.
      OpenVolume open(image.path);
      ASSERT_EQ(replace_file(&open.volume, "\\MENU\\SPREAD.MNU", old_content), 0);
    }
    if (result == 0 && !os_fault_fired()) break;
    ASSERT_LT(at, 400) << "the save never ran without a failure";
  }
  for (const char* kind : {"read", "write", "fsync"})
    EXPECT_TRUE(kinds.count(kind)) << "no " << kind << " fault was injected";
}

INSTANTIATE_TEST_SUITE_P(Kinds, FatWrite, testing::ValuesIn(fattest::ALL_KINDS), fattest::kind_name);

}  // namespace
