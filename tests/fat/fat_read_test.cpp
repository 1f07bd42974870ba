// Reading images that mkfs.fat made and mtools filled: paths by 8.3 and long
// names, fragmented chains, the bytes read, and damaged images refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fat/fat_table.h"
#include "tests/fat/fat_test_setup.h"

namespace {

using fattest::Kind;
using fattest::OpenVolume;
using fattest::pattern;

// Each test builds an image with outside tools, opens it through OpenVolume and compares what the
// FAT code returns with bytes or reasons the test knows. FatRead covers sound images: look up a
// path, open the entry, read it. FatDamage alters a sound image and checks the status and reason
// the volume records on refusal. The last test rewrites the partition table and checks which
// partition gets opened. The tools change the image file by its path, so each change is made
// before the volume that has to see it is opened.
class FatRead : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
    image = fatimg::make_image(dir.file("disk.img"), GetParam().fat_type, GetParam().mbr);
    fatimg::mmd(image, "/MENU");
    fatimg::mmd(image, "/MENU/Sub Folder");
    fatimg::mcopy_bytes_in(image, menu, "/MENU/KX.MNU");
    fatimg::mcopy_bytes_in(image, resident, "/MENU/Long Resident Name.exe");
    fatimg::mcopy_bytes_in(image, "inner", "/MENU/Sub Folder/inner.txt");
    // The result is kept because a SPREAD.BIN that lies in one run would let a reader pass that
    // just reads on from the first cluster without following the FAT.
    fragmented = fatimg::copy_fragmented(image, spread, "/MENU/SPREAD.BIN");
  }
  kxtest::TempDir dir;
  fatimg::Image image;
  // Each file gets its own seed, so reading the wrong file's clusters shows up as different bytes,
  // not just a wrong length.
  std::string menu = pattern(5000, 1);
  std::string resident = pattern(20000, 2);
  std::string spread = pattern(30000, 3);
  bool fragmented = false;
};

TEST_P(FatRead, FindsFilesByEitherNameInAnyCaseAndReadsThemWhole) {
  ASSERT_TRUE(fragmented) << "the fixture did not fragment SPREAD.BIN";
  OpenVolume open(image.path);
  ASSERT_EQ(open.status, 0) << open.volume.reason;
  EXPECT_EQ(open.volume.type, GetParam().fat_type);
  // The volume's base has to match the offset where make_image placed the file system, so the MBR
  // kinds check that the partition's start was found.
  EXPECT_EQ(open.volume.base, image.offset);
  // dos_path is what the lookup has to report whichever spelling was asked for: upper-case 8.3
  // names from the root. Asking for the long name gives LONGRE~1.EXE, a path without a leading
  // backslash starts at the root, and \Menu\.\..\MENU goes down, stays, climbs back to the root
  // and goes down again.
  struct Case {
    const char* path;
    const char* dos_path;
    const std::string* bytes;
  } cases[] = {
      {"\\MENU\\KX.MNU", "\\MENU\\KX.MNU", &menu},
      {"menu\\kx.mnu", "\\MENU\\KX.MNU", &menu},
      {"\\Menu\\.\\..\\MENU\\Kx.Mnu", "\\MENU\\KX.MNU", &menu},
      {"\\MENU\\long resident name.EXE", "\\MENU\\LONGRE~1.EXE", &resident},
      {"\\MENU\\LONGRE~1.EXE", "\\MENU\\LONGRE~1.EXE", &resident},
      {"\\menu\\spread.bin", "\\MENU\\SPREAD.BIN", &spread},
  };
  for (const Case& c : cases) {
    FatFile file;
    char dos_path[FAT_DOS_PATH_SIZE];
    ASSERT_TRUE(fattest::open_file(&open.volume, c.path, &file, dos_path)) << c.path;
    EXPECT_STREQ(dos_path, c.dos_path) << c.path;
    EXPECT_EQ(fattest::read_whole(&file), *c.bytes) << c.path;
    fat_file_close(&file);
  }
  FatFile inner;
  ASSERT_TRUE(fattest::open_file(&open.volume, "\\MENU\\SUB FOLDER\\INNER.TXT", &inner));
  EXPECT_EQ(fattest::read_whole(&inner), "inner");
  fat_file_close(&inner);
}

TEST_P(FatRead, ReadsPiecesAtAnyOffsetAcrossClusterEnds) {
  OpenVolume open(image.path);
  ASSERT_EQ(open.status, 0) << open.volume.reason;
  FatFile file;
  ASSERT_TRUE(fattest::open_file(&open.volume, "\\MENU\\SPREAD.BIN", &file));
  // The offsets sit on both sides of likely boundaries: 511 is the last byte of a 512-byte sector,
  // and 4095 and 4096 lie around a 4 KiB edge. Each read is 4096 bytes long, so the one from 511
  // runs on to byte 4606 and crosses several sectors.
  for (uint64_t offset : {0ul, 511ul, 4095ul, 4096ul, 29990ul}) {
    char piece[4096];
    ssize_t n = fat_file_read(&file, offset, piece, sizeof piece);
    // A read that meets the end of the file is cut short, not refused: at 29990 of 30000 bytes,
    // min(4096, 10) gives 10.
    size_t expected = std::min<size_t>(sizeof piece, spread.size() - offset);
    ASSERT_EQ(n, static_cast<ssize_t>(expected)) << offset;
    EXPECT_EQ(std::string(piece, expected), spread.substr(offset, expected)) << offset;
  }
  char past[8];
  // Starting exactly at the end gives 0 bytes, which is distinct from the -1 of an error.
  EXPECT_EQ(fat_file_read(&file, spread.size(), past, sizeof past), 0);
  fat_file_close(&file);
}

TEST_P(FatRead, ReadsOnlyTheSectorsOnThePath) {
  OpenVolume open(image.path, false);
  ASSERT_EQ(open.status, 0) << open.volume.reason;
  FatFile file;
  ASSERT_TRUE(fattest::open_file(&open.volume, "\\MENU\\KX.MNU", &file));
  // The returned bytes are not needed here, as read_whole itself checks that the full length
  // arrived.
  fattest::read_whole(&file);
  fat_file_close(&file);
  // The boot sector (and the MBR), a few FAT sectors, the root directory's
  // sectors up to its end mark, the folder's first cluster, the file.
  uint64_t bound = menu.size() + 2 * 512 + 4 * open.volume.bytes_per_sector + 4 * open.volume.cluster_bytes;
  // The bound grows with the file and the cluster size but not with the image, so a reader that
  // loads the whole FAT or the whole volume exceeds it on a large enough image. With 512-byte
  // sectors and 2048-byte clusters it would be 5000 + 1024 + 2048 + 8192 = 16264 bytes.
  EXPECT_LE(open.volume.bytes_read, bound);
}

TEST_P(FatRead, RefusesMissingEscapingAndAmbiguousNames) {
  // Two entries whose 8.3 names differ only in case, planted in the folder.
  fatimg::mcopy_bytes_in(image, "one", "/MENU/TWIN1.EXE");
  fatimg::mcopy_bytes_in(image, "two", "/MENU/TWIN2.EXE");
  {
    // This volume lives in its own block so that it is closed before the next one opens; the
    // second volume then meets the planted name as a fresh reader would.
    OpenVolume open(image.path);
    ASSERT_EQ(open.status, 0) << open.volume.reason;
    FatEntry entry;
    char dos_path[FAT_DOS_PATH_SIZE];
    ASSERT_EQ(fat_lookup_path(&open.volume, "\\MENU\\TWIN2.EXE", &entry, dos_path, sizeof dos_path), 0);
    // A raw directory name is 11 bytes, eight for the name and three for the extension, padded
    // with spaces and without a dot or terminator. Hence memcpy with a fixed length. The entry
    // comes from a lookup, so writing it back changes TWIN2's own slot.
    std::memcpy(entry.raw.name, "twin1   EXE", 11);
    ASSERT_EQ(fat_entry_write(&open.volume, &entry), 0);
  }
  OpenVolume open(image.path);
  ASSERT_EQ(open.status, 0) << open.volume.reason;
  // Climbing above the root is refused even when the rest of the path would come back to a real
  // file. A file used as a folder counts as not found, while a folder given as the last part has
  // its own status, FAT_NOT_A_FILE.
  struct Case {
    const char* path;
    int status;
    const char* reason_has;
  } cases[] = {
      {"\\MENU\\NONE.EXE", FAT_NOT_FOUND, "no name like NONE.EXE in \\MENU"},
      {"\\NOWHERE\\KX.MNU", FAT_NOT_FOUND, "no name like NOWHERE in the root directory"},
      {"\\MENU\\..\\..\\MENU\\KX.MNU", FAT_ESCAPES, "above the root"},
      {"..\\KX.MNU", FAT_ESCAPES, "above the root"},
      {"\\MENU", FAT_NOT_A_FILE, "\\MENU is a directory"},
      {"\\MENU\\KX.MNU\\MORE", FAT_NOT_FOUND, "is a file"},
      {"\\MENU\\TWIN1.EXE", FAT_AMBIGUOUS, "TWIN1.EXE and twin1.EXE in \\MENU both match"},
  };
  for (const Case& c : cases) {
    FatEntry entry;
    char dos_path[FAT_DOS_PATH_SIZE];
    EXPECT_EQ(fat_lookup_path(&open.volume, c.path, &entry, dos_path, sizeof dos_path), -1) << c.path;
    // All cases share one volume, so each failed lookup has to replace the status and reason left
    // by the one before.
    EXPECT_EQ(open.volume.status, c.status) << c.path << ": " << open.volume.reason;
    EXPECT_NE(std::strstr(open.volume.reason, c.reason_has), nullptr) << c.path << ": " << open.volume.reason;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FatRead, testing::ValuesIn(fattest::ALL_KINDS), fattest::kind_name);

// Damage planted in a FAT16 image (and a FAT12 one where the width matters).
class FatDamage : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
    image = fatimg::make_image(dir.file("disk.img"), GetParam(), false);
    // The file needs at least three clusters as long as a cluster is no larger than 4096 bytes:
    // 12288 bytes take 3 clusters of 4096 or 6 of 2048. The damage cases index clusters 0 to 2,
    // which the assertion below protects.
    fatimg::mcopy_bytes_in(image, pattern(3 * 4096, 4), "/THREE.BIN");
    clusters = fatimg::clusters_of(image, "/THREE.BIN");
    ASSERT_GE(clusters.size(), 3u);
  }
  // The refusal that opening THREE.BIN (or the volume) gives.
  std::string refusal(int* status) {
    // The volume is opened anew on each call, so damage written to the image since the last call
    // is seen. The reason is copied into the returned string before the volume is closed on
    // leaving.
    OpenVolume open(image.path);
    *status = open.volume.status;
    if (open.status != 0) return open.volume.reason;
    FatEntry entry;
    char dos_path[FAT_DOS_PATH_SIZE];
    // The lookup is called directly because fattest::open_file would record a test failure, and
    // here a refusal is the expected result.
    if (fat_lookup_path(&open.volume, "\\THREE.BIN", &entry, dos_path, sizeof dos_path) != 0) {
      *status = open.volume.status;
      return open.volume.reason;
    }
    FatFile file;
    int r = fat_file_open(&open.volume, &entry, dos_path, &file);
    *status = open.volume.status;
    if (r == 0) fat_file_close(&file);
    return r == 0 ? "" : open.volume.reason;
  }
  kxtest::TempDir dir;
  fatimg::Image image;
  std::vector<uint32_t> clusters;
};

TEST_P(FatDamage, EachDamagedChainIsRefusedWithItsReason) {
  // The end mark follows the entry width; a FAT32 entry uses 28 of its 32 bits.
  uint32_t end = GetParam() == 12 ? 0xFFF : GetParam() == 16 ? 0xFFFF : 0x0FFFFFFF;
  struct Case {
    const char* what;
    uint32_t cluster_index;  // whose entry is set
    uint32_t value;          // 0: free; 1: the first cluster (a loop); 2: out of range; 3: end
    const char* reason_has;
  } cases[] = {
      {"a loop", 2, 1, "loops back to cluster"},
      {"a cluster out of range", 1, 2, "outside the volume's clusters"},
      {"a chain shorter than the size", 0, 3, "needs"},
      {"a chain into a free cluster", 1, 0, "which is marked free"},
      {"a file starting at a free cluster", 0, 0, "which is marked free"},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> saved;
    for (uint32_t cluster : clusters) saved.push_back(fatimg::get_fat_entry(image, cluster));
    // end - 0x20 stays below the values reserved for bad clusters and end marks, so it reads as an
    // ordinary cluster number: 0xFDF for FAT12, 0xFFDF for FAT16. It is then refused for lying
    // beyond the volume's last cluster.
    uint32_t value = c.value == 0 ? 0 : c.value == 1 ? clusters[0] : c.value == 2 ? end - 0x20 : end;
    fatimg::set_fat_entry(image, clusters[c.cluster_index], value);
    int status;
    std::string reason = refusal(&status);
    EXPECT_EQ(status, FAT_DAMAGED) << c.what << ": " << reason;
    EXPECT_NE(reason.find(c.reason_has), std::string::npos) << c.what << ": " << reason;
    for (size_t i = 0; i < clusters.size(); ++i) fatimg::set_fat_entry(image, clusters[i], saved[i]);
    // A restored chain has to open again, otherwise later cases would be judged on leftover
    // damage.
    ASSERT_EQ(refusal(&status), "") << "restoring after " << c.what;
  }
}

TEST_P(FatDamage, ADamagedImageItselfIsRefused) {
  int status;
  std::string sound = kxtest::read_file(image.path);
  // Byte strings holding NULs are built with an explicit length, since a plain literal would stop
  // at the first one. The cut image keeps its boot sector, so it is still recognised as FAT and
  // reported as damaged, not as something else.
  struct Case {
    const char* what;
    uint64_t offset;
    std::string bytes;  // written at offset; empty: the image cut to offset
    int status;
    const char* reason_has;
  } cases[] = {
      {"a wrong boot signature", 510, std::string("\x55\x00", 2), FAT_NOT_FAT, "no boot signature"},
      {"a truncated image", sound.size() / 2, "", FAT_DAMAGED, "truncated"},
      {"an NTFS boot sector", 3, "NTFS    ", FAT_NOT_FAT, "NTFS"},
      {"an exFAT boot sector", 3, "EXFAT   ", FAT_NOT_FAT, "exFAT"},
      {"no bytes per sector", 11, std::string("\0\0", 2), FAT_NOT_FAT, "neither a FAT boot sector"},
  };
  for (const Case& c : cases) {
    // Every case starts from the saved sound bytes, so neither a cut nor an overwritten field
    // carries over.
    kxtest::write_file(image.path, sound);
    if (c.bytes.empty())
      ASSERT_EQ(truncate(image.path.c_str(), static_cast<off_t>(c.offset)), 0);
    else
      fatimg::write_bytes(image.path, c.offset, c.bytes);
    std::string reason = refusal(&status);
    EXPECT_EQ(status, c.status) << c.what << ": " << reason;
    EXPECT_NE(reason.find(c.reason_has), std::string::npos) << c.what << ": " << reason;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, FatDamage, testing::Values(12, 16, 32),
                         [](const testing::TestParamInfo<int>& info) {
                           return "FAT" + std::to_string(info.param);
                         });

// Partition tables: which partition is the drive, and what is refused.
TEST(FatPartitions, TheFirstFatPartitionOrTheOneChosen) {
  if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
  kxtest::TempDir dir;
  fatimg::Image image = fatimg::make_image(dir.file("disk.img"), 16, true);
  fatimg::mcopy_bytes_in(image, "in partition", "/HERE.TXT");
  std::string mbr = fatimg::read_bytes(image.path, 0, 512);
  // Starts from the saved sector each time and replaces its four 16-byte entries, bytes 446 to
  // 509. The signature at 510 stays, so the sector still counts as a partition table.
  auto with_types = [&](const std::string& types) {
    std::string sector = mbr;
    // Entries 1 to 4 take the given types; entry `types.find(06h)` keeps the volume.
    std::string entry = mbr.substr(446, 16);
    for (int i = 0; i < 4; ++i) {
      // Type 06h receives a copy of the original first entry, so the types 07 06 00 00 move the
      // real volume to partition 2 behind a foreign one.
      std::string e = types[i] == 0x06 ? entry : std::string(16, '\0');
      e[4] = types[i];
      // Foreign types get a start and a length of one sector so that they look occupied; type 0
      // stays all zero and stands for an empty entry.
      if (types[i] != 0x06 && types[i] != 0) {
        e[8] = 1;   // a partition elsewhere
        e[12] = 1;
      }
      sector.replace(446 + 16 * i, 16, e);
    }
    fatimg::write_bytes(image.path, 0, sector);
  };
  // With the types 07 06 00 00, the automatic choice has to pass over partition 1 and open
  // partition 2. Asking for 1 by number is refused for its type, and asking for 3 because it is
  // empty: an explicit choice never falls back to another partition.
  struct Case {
    std::string types;
    int partition;
    int status;
    const char* reason_has;
  } cases[] = {
      {std::string("\x07\x06\x00\x00", 4), FAT_PARTITION_AUTO, FAT_OK, ""},
      {std::string("\x07\x06\x00\x00", 4), 2, FAT_OK, ""},
      {std::string("\x07\x06\x00\x00", 4), 1, FAT_NOT_FAT, "type 07h"},
      {std::string("\x07\x06\x00\x00", 4), 3, FAT_NOT_FAT, "partition 3 of the image is empty"},
      {std::string("\x05\x00\x00\x00", 4), FAT_PARTITION_AUTO, FAT_NOT_FAT, "extended partition"},
      {std::string("\x07\x00\x00\x00", 4), FAT_PARTITION_AUTO, FAT_NOT_FAT, "NTFS or exFAT"},
      {std::string("\x00\x00\x00\x00", 4), FAT_PARTITION_AUTO, FAT_NOT_FAT, "neither"},
  };
  for (const Case& c : cases) {
    with_types(c.types);
    OpenVolume open(image.path, false, c.partition);
    EXPECT_EQ(open.volume.status, c.status) << c.partition << ": " << open.volume.reason;
    EXPECT_NE(std::strstr(open.volume.reason, c.reason_has), nullptr) << open.volume.reason;
    if (c.status == FAT_OK) {
      FatFile file;
      ASSERT_TRUE(fattest::open_file(&open.volume, "HERE.TXT", &file));
      EXPECT_EQ(fattest::read_whole(&file), "in partition");
      fat_file_close(&file);
    }
  }
  // A superfloppy has no partitions to choose from.
  fatimg::Image floppy = fatimg::make_image(dir.file("floppy.img"), 12, false);
  // Asking for partition 1 fails although the image holds a sound FAT12 volume; the number is not
  // quietly ignored.
  OpenVolume open(floppy.path, false, 1);
  EXPECT_EQ(open.volume.status, FAT_NOT_FAT);
  EXPECT_NE(std::strstr(open.volume.reason, "no partition table"), nullptr) << open.volume.reason;
}

}  // namespace
