// Crafted images end to end: a long name whose slots lie, files that share
// clusters with the menu file or the resident program, a free cluster that
// a chain holds, FAT copies that disagree, and partition tables whose
// entries overlap or run past the image or past 2^32 sectors. Each is
// refused with its reason before anything is written (the image stays byte
// for byte as it was), or, for the long name, read as DOS reads it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/fat_images.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::contains;
using kxtest::RunResult;

// Builds small FAT images, damages chosen bytes in them, runs kxconfig on the result and compares
// the exit status, the messages and the image's bytes. The chain cases are rows of DAMAGES and the
// partition cases rows of a table inside their test; a loop applies one row, notes the image's
// bytes and starts the program. The order matters: cluster lists are taken while the chains are
// still whole, and the bytes after the damage, so that a later difference comes from the run. The
// answers below, six numbers and three y's, feed a run that is meant to save.
const std::string ANSWERS = "31\n112\n14\n30\n3\n5\ny\ny\ny\n";
const std::string MENU_FILE = "C:\\MENU\\KX.MNU";

RunResult run_on(const kxtest::TempDir& dir, const std::vector<std::string>& env, const std::vector<std::string>& args,
                 const std::string& answers = ANSWERS) {
  return kxtest::run_kxconfig(args, answers, kxtest::in_folder(dir, env));
}

// Least significant byte first, as FAT and partition table fields are stored: little(0x1234, 4)
// gives 34 12 00 00. The string keeps its zero bytes because its length is set up front. The width
// must not pass 8, or the shift would exceed the 64-bit value.
std::string little(uint64_t value, size_t width) {
  std::string bytes(width, '\0');
  for (size_t i = 0; i < width; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// Rotates the sum right by one bit, then adds the next byte, modulo 256. For "KX" the sum is 4Bh
// after K; its low bit moves to 80h, the rest is 25h, and X (58h) makes FDh. The name must be the
// 11 padded bytes of the directory entry, without a dot, or the slot would not match its file.
uint8_t checksum(const std::string& name83) {
  uint8_t sum = 0;
  for (unsigned char c : name83) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + c);
  return sum;
}

// A long-name slot: sequence byte, up to 13 ASCII units, checksum.
std::string long_name_slot(uint8_t sequence, const std::string& text, uint8_t check) {
  // Byte offsets of the 13 two-byte units. They are not evenly spaced because the attribute, type,
  // checksum and cluster fields of an ordinary entry lie between them.
  static constexpr int PLACES[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  std::string slot(32, '\0');
  slot[0] = static_cast<char>(sequence);
  // Attribute 0Fh is what marks an entry as a long-name slot rather than a file.
  slot[11] = 0x0F;
  slot[13] = static_cast<char>(check);
  for (int k = 0; k < 13; ++k) {
    // A text shorter than 13 units gets one zero unit and then FFFFh as padding: "kx.mnu" fills
    // units 0 to 5, unit 6 is zero and 7 to 12 are FFFFh. A text of 13 has no zero unit, and a
    // longer one is cut. The cast to unsigned char keeps a byte of 80h or more from becoming a
    // negative unit.
    unsigned unit = k < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[k])
                    : k == static_cast<int>(text.size()) ? 0 : 0xFFFF;
    slot[PLACES[k]] = static_cast<char>(unit & 0xFF);
    slot[PLACES[k] + 1] = static_cast<char>(unit >> 8);
  }
  return slot;
}

// In \MENU, before KX.MNU: a piece numbered 1 flagged first, spelling
// "kx.mnu", then a piece numbered 0 (20h) with KX.MNU's checksum, which
// once wrote 13 units before the name's buffer.
TEST(ImageDamage, ALongNameWithAPieceNumberedZeroIsIgnored) {
  if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
  kxtest::TempDir dir;
  fatimg::Image image = fatimg::make_image(dir.file("c.img"), 16, false);
  fatimg::mmd(image, "/MENU");
  // The two small files are copied before KX.MNU to take the directory entries ahead of it. Those
  // entries are then overwritten in place, which puts the slots where a long name for KX.MNU
  // belongs.
  fatimg::mcopy_bytes_in(image, "a", "/MENU/A.TXT");
  fatimg::mcopy_bytes_in(image, "b", "/MENU/B.TXT");
  fatimg::mcopy_in(image, kxtest::source_path("examples/dos/MENU/KX.MNU"), "/MENU/KX.MNU");
  fatimg::mcopy_in(image, kxtest::source_path("examples/dos/MENU/kxres.exe"), "/MENU/KXRES.EXE");
  uint8_t check = checksum("KX      MNU");
  // 41h is piece 1 with the flag 40h for the last piece, which comes first on disk. Both slots
  // carry the right checksum, so the checksum alone gives no ground for dropping them.
  fatimg::write_bytes(image.path, fatimg::entry_offset(image, "A       TXT"), long_name_slot(0x41, "kx.mnu", check));
  fatimg::write_bytes(image.path, fatimg::entry_offset(image, "B       TXT"), long_name_slot(0x20, "overwritten!", check));
  const std::string before = kxtest::read_file(image.path);

  RunResult show = run_on(dir, {"KXCONFIG_DRIVE_C=" + image.path}, {"--show", MENU_FILE}, "");
  EXPECT_EQ(show.exit_status, 0) << show.out << show.err;
  EXPECT_TRUE(kxtest::read_file(image.path) == before) << "--show changed the image";

  RunResult saved = run_on(dir, {"KXCONFIG_DRIVE_C=" + image.path}, {MENU_FILE});
  EXPECT_EQ(saved.exit_status, 0) << saved.out << saved.err;
  EXPECT_TRUE(contains(saved.out, "Saved.\nConfigured.\n")) << saved.out;
  // The saved menu must differ from the bundled one, which shows that the save reached the entry
  // behind the bad slots.
  EXPECT_NE(fatimg::mread(image, "/MENU/KX.MNU"), kxtest::read_file(kxtest::source_path("examples/dos/MENU/KX.MNU")));
}

// Cluster numbers of each chain in chain order, so menu[0] is the file's first cluster and back()
// its last.
struct Clusters {
  std::vector<uint32_t> menu, resident, other, folder;
};

// One way to damage an image and what the run must say. The reason is a function because cluster
// numbers are known only once the image is made; it is looked for in standard error, out_has in
// standard output.
struct Damage {
  const char* what;
  std::function<void(const fatimg::Image&, const Clusters&)> plant;
  std::function<std::string(const Clusters&)> reason;
  const char* out_has;
};

std::string n(uint32_t cluster) { return std::to_string(cluster); }

const char* const SAVE_REFUSED = "Unable to create new menu file.\n";

// In the rows that end in SAVE_REFUSED the menu file's chain in the first FAT stays whole, so the
// file loads and the refusal comes at the save. The last two rows break that chain itself, and the
// file cannot even be opened.
const Damage DAMAGES[] = {
    {"the menu file cross-linked with another file",
     [](const fatimg::Image& image, const Clusters& c) { fatimg::set_fat_entry(image, c.other.back(), c.menu[1]); },
     [](const Clusters& c) { return "cluster " + n(c.menu[1]) + " of \\MENU\\KX.MNU is also in \\OTHER.TXT"; },
     SAVE_REFUSED},
    {"the menu file cross-linked with the resident program",
     [](const fatimg::Image& image, const Clusters& c) {
       // Only the starting cluster in the directory entry changes, so the two files share the menu
       // file's chain from its first cluster on.
       fatimg::set_first_cluster(image, fatimg::entry_offset(image, "KXRES   EXE"), c.menu[0]);
     },
     [](const Clusters& c) { return "cluster " + n(c.menu[0]) + " of \\MENU\\KX.MNU is also in \\MENU\\KXRES.EXE"; },
     SAVE_REFUSED},
    // (The menu file's chain cannot run into the folder and still load: the
    // folder's entries would be its last bytes.)
    {"the menu file cross-linked with its own folder",
     [](const fatimg::Image& image, const Clusters& c) { fatimg::set_fat_entry(image, c.folder.back(), c.menu.back()); },
     [](const Clusters& c) { return "cluster " + n(c.menu.back()) + " of \\MENU\\KX.MNU is also in the folder \\MENU"; },
     SAVE_REFUSED},
    {"another file sharing the resident program's clusters",
     [](const fatimg::Image& image, const Clusters& c) { fatimg::set_fat_entry(image, c.other.back(), c.resident[0]); },
     [](const Clusters& c) { return "cluster " + n(c.resident[0]) + " of \\MENU\\KXRES.EXE is also in \\OTHER.TXT"; },
     SAVE_REFUSED},
    {"a free cluster that another file's chain holds",
     [](const fatimg::Image& image, const Clusters& c) { fatimg::set_fat_entry(image, c.other.back(), c.other.back() + 40); },
     [](const Clusters& c) { return "cluster " + n(c.other.back() + 40) + " is marked free, but it is in \\OTHER.TXT"; },
     SAVE_REFUSED},
    {"a second FAT that disagrees on the menu file's chain",
     [](const fatimg::Image& image, const Clusters& c) { fatimg::set_fat_entry_in(image, 1, c.menu[0], 0xFFFF); },
     [](const Clusters& c) {
       // Copies are counted from 0 in set_fat_entry_in and from 1 in the message, so index 1 is
       // "copy 2". FFFFh ends a FAT16 chain.
       return "copy 2 of the FAT disagrees with the first on the chain of \\MENU\\KX.MNU: cluster " + n(c.menu[0]) +
              " leads to cluster " + n(c.menu[1]) + " in the first, to the chain's end in copy 2";
     },
     SAVE_REFUSED},
    {"a chain shorter than the menu file's size",
     [](const fatimg::Image& image, const Clusters& c) { fatimg::set_fat_entry(image, c.menu[0], 0xFFFF); },
     [](const Clusters& c) {
       // 6045 is the size of the bundled KX.MNU and must follow it if that file changes. The
       // needed count is the length of the undamaged chain; with clusters of 2048 bytes it would
       // be 3.
       return "the chain of the file \\MENU\\KX.MNU holds 1 clusters, its size of 6045 bytes needs " + n(c.menu.size());
     },
     "Unable to open menu file: C:\\MENU\\KX.MNU\n"},
    // (Once told as "leads to 268435440", the value kept for reserved ones.)
    {"a reserved value in the menu file's chain",
     [](const fatimg::Image& image, const Clusters& c) { fatimg::set_fat_entry(image, c.menu[0], 0xFFF0); },
     [](const Clusters& c) {
       return "in the chain of the file \\MENU\\KX.MNU, cluster " + n(c.menu[0]) + " holds a reserved value, not a cluster";
     },
     "Unable to open menu file: C:\\MENU\\KX.MNU\n"},
};

TEST(ImageDamage, CrossLinksFreeClustersAndDisagreeingCopiesAreRefusedBeforeAnyWrite) {
  if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
  for (const Damage& damage : DAMAGES) {
    SCOPED_TRACE(damage.what);
    // A new folder and image for each row, so no damage carries over to the next.
    kxtest::TempDir dir;
    fatimg::Image image = fatimg::make_example_image(dir.file("c.img"), 16, false);
    fatimg::mcopy_bytes_in(image, std::string(5000, 'o'), "/OTHER.TXT");
    Clusters clusters{fatimg::clusters_of(image, "/MENU/KX.MNU"), fatimg::clusters_of(image, "/MENU/KXRES.EXE"),
                      fatimg::clusters_of(image, "/OTHER.TXT"), fatimg::clusters_of(image, "/MENU")};
    // Several rows use menu[1], and a chain of one cluster could not be cut shorter.
    ASSERT_GE(clusters.menu.size(), 2u);
    damage.plant(image, clusters);
    const std::string before = kxtest::read_file(image.path);
    RunResult r = run_on(dir, {"KXCONFIG_DRIVE_C=" + image.path}, {MENU_FILE});
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, damage.out_has)) << r.out;
    EXPECT_FALSE(contains(r.out, "Saved.")) << r.out;
    EXPECT_TRUE(contains(r.err, damage.reason(clusters))) << r.err << "\nwanted: " << damage.reason(clusters);
    EXPECT_TRUE(kxtest::read_file(image.path) == before) << "the image changed";
  }
}

struct Table {
  const char* what;
  uint32_t second_start, second_count;  // partition 2 (type 06h), 0 for none
  // Signed and 64 bits wide, so that -1 can mean "leave it" while FFFFFFFFh remains a usable
  // count.
  int64_t first_count;                  // partition 1's sector count, -1 as made
  std::string reason;
};

TEST(ImageDamage, PartitionsThatOverlapOrRunPastTheImageOrPast2To32SectorsAreRefused) {
  if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
  kxtest::TempDir dir;
  fatimg::Image made = fatimg::make_example_image(dir.file("made.img"), 16, true);
  const std::string image_bytes = kxtest::read_file(made.path);
  const uint32_t first = static_cast<uint32_t>(made.offset / 512);
  const uint32_t image_sectors = static_cast<uint32_t>(image_bytes.size() / 512);
  // Ends are start plus count. Partition 2 from first + 100 with 50 sectors has first + 149 as its
  // last; from 1 with first + 1 sectors it reaches just two sectors into partition 1. The third
  // row ends one sector too far: with first 63 and 1000 sectors the count is 938 and the end 1001.
  // In the last row a 32-bit sum would wrap to first - 1 and seem to fit.
  const Table tables[] = {
      {"partition 2 inside partition 1", first + 100, 50, -1,
       "partitions 1 and 2 overlap (sectors " + std::to_string(first + 100) + " to " + std::to_string(first + 149) +
           " are in both)"},
      {"partition 2 over partition 1's start", 1, first + 1, -1, "partitions 1 and 2 overlap"},
      {"partition 1 past the image's end", 0, 0, image_sectors - first + 1,
       "partition 1 ends at sector " + std::to_string(image_sectors + 1) + ", past the image's end (" +
           std::to_string(image_sectors) + " sectors)"},
      {"partition 1 past 2^32 sectors", 0, 0, 0xFFFFFFFF, "partition 1 runs from sector " + std::to_string(first) +
                                                                " for 4294967295 sectors, past the 2^32 sectors"},
  };
  for (const Table& table : tables) {
    SCOPED_TRACE(table.what);
    std::string path = dir.file("c.img");
    kxtest::write_file(path, image_bytes);
    // Partition entries are 16 bytes each from byte 446, with the start sector at 8 and the sector
    // count at 12.
    if (table.first_count >= 0) fatimg::write_bytes(path, 446 + 12, little(static_cast<uint64_t>(table.first_count), 4));
    if (table.second_count) {
      // The zero bytes are made by length, since a literal would stop at its first zero. The parts
      // add up to 16 bytes: 4, the type, 3, the start and the count.
      std::string entry = std::string(4, '\0') + "\x06" + std::string(3, '\0') + little(table.second_start, 4) +
                          little(table.second_count, 4);
      fatimg::write_bytes(path, 446 + 16, entry);
    }
    const std::string before = kxtest::read_file(path);
    RunResult r = run_on(dir, {"KXCONFIG_DRIVE_C=" + path}, {MENU_FILE});
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    // A drive that cannot be used is reported on standard output, reason included, unlike the
    // chain damage above.
    EXPECT_TRUE(contains(r.out, "KXCONFIG_DRIVE_C must name an existing folder or disk image")) << r.out;
    EXPECT_TRUE(contains(r.out, table.reason)) << r.out << "\nwanted: " << table.reason;
    EXPECT_FALSE(contains(r.out, "KX Menu Configuration")) << r.out;
    EXPECT_TRUE(kxtest::read_file(path) == before) << "the image changed";
  }
}

// A resident program whose chain is shorter than its size: every report of
// it gives the chain's reason, --show's too (it once said "Permission
// denied", from the image opened for reading only), and nothing is written.
TEST(ImageDamage, AResidentProgramThatCannotBeReadIsReportedWithTheImagesReason) {
  if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
  struct Report {
    const char* what;
    std::vector<std::string> args;
    std::string answers;
    bool on_err;
  };
  const Report reports[] = {
      {"--show", {"--show", MENU_FILE}, "", false},
      {"--show --json", {"--show", "--json", MENU_FILE}, "", false},
      {"--dry-run --set", {"--dry-run", "--set", "background=30", MENU_FILE}, "", false},
      {"the warning before the questions", {MENU_FILE}, "\n\n\n\n\n\n\n\nn\n", true},
  };
  kxtest::TempDir dir;
  fatimg::Image image = fatimg::make_example_image(dir.file("c.img"), 16, false);
  const size_t clusters = fatimg::clusters_of(image, "/MENU/KXRES.EXE").size();
  // Byte 28 of a directory entry is the file size. The largest value needs more clusters than the
  // chain holds, while the FAT itself stays untouched.
  fatimg::write_bytes(image.path, fatimg::entry_offset(image, "KXRES   EXE") + 28, little(0xFFFFFFFF, 4));
  const std::string before = kxtest::read_file(image.path);
  const std::string reason = "the chain of the file \\MENU\\KXRES.EXE holds " + std::to_string(clusters) + " clusters";
  for (const Report& report : reports) {
    SCOPED_TRACE(report.what);
    RunResult r = run_on(dir, {"KXCONFIG_DRIVE_C=" + image.path}, report.args, report.answers);
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string& text = report.on_err ? r.err : r.out;
    std::string plain = text;
    // JSON doubles each backslash, so \\MENU becomes \MENU again before the comparison. Searching
    // from the start each time ends once no pair is left.
    for (size_t at; (at = plain.find("\\\\")) != std::string::npos;) plain.erase(at, 1);  // JSON's escapes
    EXPECT_TRUE(contains(plain, reason)) << text << "\nwanted: " << reason;
    EXPECT_FALSE(contains(text, "Permission denied")) << text;
    EXPECT_TRUE(kxtest::read_file(image.path) == before) << "the image changed";
  }
}

}  // namespace
