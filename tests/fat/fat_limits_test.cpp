// Volumes at the largest cluster count of their FAT width: FAT12 with 4084
// clusters and FAT16 with 65524 have cluster numbers up to FF5h and FFF5h,
// so a chain there links through values (FF0h to FF5h, FFF0h to FFF5h) that
// on a smaller volume lie above its clusters. mkfs.fat stops a little short
// of those counts, so the test widens its volume by the boot sector's sector
// count; fsck.fat and mtools judge the result.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "fat/fat_replace.h"
#include "tests/fat/fat_test_setup.h"

namespace {

using fattest::OpenVolume;
using fattest::pattern;

struct Width {
  int fat_type;
  uint64_t size_kib;       // what mkfs.fat makes with one sector a cluster
  uint32_t cluster_count;  // the most clusters of the width
};

void PrintTo(const Width& width, std::ostream* out) { *out << "FAT" << width.fat_type; }

uint32_t little(const std::string& bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

std::string little_bytes(uint32_t value, size_t width) {
  std::string bytes(width, '\0');
  for (size_t i = 0; i < width; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

class FatLargestVolume : public testing::TestWithParam<Width> {
 protected:
  void SetUp() override {
    if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
    const Width& width = GetParam();
    image = fatimg::Image{dir.file("disk.img"), 0, width.fat_type};
    ASSERT_EQ(fatimg::shell("mkfs.fat -F " + std::to_string(width.fat_type) + " -s 1 -C " +
                            fatimg::quote(image.path) + " " + std::to_string(width.size_kib) + " >/dev/null"),
              0);
    // The sector count that gives the width's largest cluster count.
    std::string boot = fatimg::read_bytes(image.path, 0, 512);
    fatimg::Layout layout = fatimg::layout_of(image);
    uint32_t root_sectors = (little(boot, 17, 2) * 32 + layout.bytes_per_sector - 1) / layout.bytes_per_sector;
    uint32_t data_start = layout.reserved + layout.fat_count * layout.fat_sectors + root_sectors;
    uint32_t total = data_start + width.cluster_count;
    ASSERT_GE(uint64_t{layout.fat_sectors} * layout.bytes_per_sector * 8,
              uint64_t{width.cluster_count + 2} * width.fat_type);
    if (little(boot, 19, 2) != 0 && total <= 0xFFFF)
      fatimg::write_bytes(image.path, 19, little_bytes(total, 2));
    else
      fatimg::write_bytes(image.path, 32, little_bytes(total, 4));
    ASSERT_EQ(truncate(image.path.c_str(), static_cast<off_t>(uint64_t{total} * layout.bytes_per_sector)), 0);
    std::string report;
    ASSERT_EQ(fatimg::fsck(image, &report), 0) << report;
    ASSERT_NE(report.find("/" + std::to_string(width.cluster_count) + " clusters"), std::string::npos) << report;

    // FILL.BIN up to 12 clusters before the end, then B.BIN in one cluster
    // and A.BIN in the 6 after it, which reach the 6 highest numbers but the
    // last 5; those stay free.
    top = width.cluster_count + 1;
    std::string filler = dir.file("filler");
    kxtest::write_file(filler, "");
    ASSERT_EQ(truncate(filler.c_str(), static_cast<off_t>(uint64_t{width.cluster_count - 12} * 512)), 0);
    fatimg::mcopy_in(image, filler, "/FILL.BIN");
    unlink(filler.c_str());
    fatimg::mcopy_bytes_in(image, pattern(512, 1), "/B.BIN");
    fatimg::mcopy_bytes_in(image, a_bytes, "/A.BIN");
    std::vector<uint32_t> a_clusters = fatimg::clusters_of(image, "/A.BIN");
    ASSERT_EQ(a_clusters.size(), 6u);
    ASSERT_EQ(a_clusters.back(), top - 5);
  }
  kxtest::TempDir dir;
  fatimg::Image image;
  uint32_t top = 0;  // the highest cluster number
  std::string a_bytes = pattern(6 * 512, 2);
};

TEST_P(FatLargestVolume, ChainsThroughTheHighestClusterNumbersAreReadAndWritten) {
  std::string b_bytes = pattern(4 * 512, 3);
  {
    OpenVolume open(image.path);
    ASSERT_EQ(open.status, 0) << open.volume.reason;
    EXPECT_EQ(open.volume.type, GetParam().fat_type);
    FatFile file;
    ASSERT_TRUE(fattest::open_file(&open.volume, "\\A.BIN", &file));
    EXPECT_EQ(fattest::read_whole(&file), a_bytes);
    fat_file_close(&file);

    // B.BIN's new content takes 4 of the last 5 clusters.
    FatEntry entry;
    char dos_path[FAT_DOS_PATH_SIZE];
    ASSERT_EQ(fat_lookup_path(&open.volume, "\\B.BIN", &entry, dos_path, sizeof dos_path), 0);
    FatReplace replace;
    ASSERT_EQ(fat_replace_begin(&open.volume, &entry, dos_path, b_bytes.size(), &replace), 0) << open.volume.reason;
    ASSERT_EQ(fat_replace_write(&replace, b_bytes.data(), b_bytes.size()), 0) << open.volume.reason;
    ASSERT_EQ(fat_replace_commit(&replace, nullptr), 0) << open.volume.reason;
  }
  std::vector<uint32_t> b_clusters = fatimg::clusters_of(image, "/B.BIN");
  ASSERT_EQ(b_clusters.size(), 4u);
  EXPECT_GT(b_clusters.front(), top - 5);
  EXPECT_EQ(fatimg::mread(image, "/B.BIN"), b_bytes);
  std::string report;
  EXPECT_EQ(fatimg::fsck(image, &report), 0) << report;

  // What the save wrote is read again by the next run.
  OpenVolume again(image.path);
  ASSERT_EQ(again.status, 0) << again.volume.reason;
  FatFile file;
  ASSERT_TRUE(fattest::open_file(&again.volume, "\\B.BIN", &file));
  EXPECT_EQ(fattest::read_whole(&file), b_bytes);
  fat_file_close(&file);
}

INSTANTIATE_TEST_SUITE_P(Widths, FatLargestVolume,
                         testing::Values(Width{12, 2076, 4084}, Width{16, 33020, 65524}),
                         [](const testing::TestParamInfo<Width>& info) {
                           return "FAT" + std::to_string(info.param.fat_type);
                         });

}  // namespace
