// The check before a write, on the example setup with damage planted by
// hand: every cross-link of the files to be written (with another file, with
// each other, with their folder), a free cluster that an entry's chain
// holds, and FAT copies that disagree on the chain are refused with their
// clusters and names; what a crash between two FAT writes leaves, and a
// lost chain, are not. The check writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fat/fat_check.h"
#include "fat/fat_replace.h"
#include "fat/fat_table.h"
#include "tests/fat/fat_test_setup.h"

namespace {

using fattest::OpenVolume;

// The clusters of the setup's files, as mtools lists them.
struct Clusters {
  std::vector<uint32_t> menu, resident, other, folder;
  uint32_t spare;  // a cluster past all of them, free
  uint32_t end;    // the FAT's end mark
};

struct Case {
  const char* what;
  const char* target;  // the file to be written
  std::function<void(const fatimg::Image&, const Clusters&)> damage;
  std::function<std::string(const Clusters&)> refusal;  // "" when the write may go ahead
};

std::string n(uint32_t cluster) { return std::to_string(cluster); }

const Case CASES[] = {
    {"a sound volume", "\\MENU\\KX.MNU", [](const fatimg::Image&, const Clusters&) {},
     [](const Clusters&) { return std::string(); }},
    {"another file's chain runs into the menu file's", "\\MENU\\KX.MNU",
     [](const fatimg::Image& image, const Clusters& c) { fatimg::set_fat_entry(image, c.other.back(), c.menu[1]); },
     [](const Clusters& c) { return "cluster " + n(c.menu[1]) + " of \\MENU\\KX.MNU is also in \\OTHER.TXT"; }},
    {"another file starts at the menu file's first cluster", "\\MENU\\KX.MNU",
     [](const fatimg::Image& image, const Clusters& c) {
       fatimg::set_first_cluster(image, fatimg::entry_offset(image, "OTHER   TXT"), c.menu[0]);
     },
     [](const Clusters& c) { return "cluster " + n(c.menu[0]) + " of \\MENU\\KX.MNU is also in \\OTHER.TXT"; }},
    {"the resident program's chain runs into the menu file's", "\\MENU\\KX.MNU",
     [](const fatimg::Image& image, const Clusters& c) { fatimg::set_fat_entry(image, c.resident.back(), c.menu[1]); },
     [](const Clusters& c) { return "cluster " + n(c.menu[1]) + " of \\MENU\\KX.MNU is also in \\MENU\\KXRES.EXE"; }},
    {"the menu file's chain runs into its own folder", "\\MENU\\KX.MNU",
     [](const fatimg::Image& image, const Clusters& c) { fatimg::set_fat_entry(image, c.menu[c.menu.size() - 2], c.folder[0]); },
     [](const Clusters& c) { return "cluster " + n(c.folder[0]) + " of \\MENU\\KX.MNU is also in the folder \\MENU"; }},
    {"another file shares the resident program's clusters", "\\MENU\\KXRES.EXE",
     [](const fatimg::Image& image, const Clusters& c) { fatimg::set_fat_entry(image, c.other.back(), c.resident[0]); },
     [](const Clusters& c) { return "cluster " + n(c.resident[0]) + " of \\MENU\\KXRES.EXE is also in \\OTHER.TXT"; }},
    {"another file's chain holds the folder of the file written", "\\MENU\\KX.MNU",
     [](const fatimg::Image& image, const Clusters& c) { fatimg::set_fat_entry(image, c.other.back(), c.folder[0]); },
     [](const Clusters& c) { return "cluster " + n(c.folder[0]) + " of the folder \\MENU is also in \\OTHER.TXT"; }},
    {"another file's chain holds a cluster marked free", "\\MENU\\KX.MNU",
     [](const fatimg::Image& image, const Clusters& c) { fatimg::set_fat_entry(image, c.other.back(), c.spare); },
     [](const Clusters& c) { return "cluster " + n(c.spare) + " is marked free, but it is in \\OTHER.TXT"; }},
    {"the second FAT ends the menu file's chain early", "\\MENU\\KX.MNU",
     [](const fatimg::Image& image, const Clusters& c) { fatimg::set_fat_entry_in(image, 1, c.menu[0], c.end); },
     [](const Clusters& c) {
       return "copy 2 of the FAT disagrees with the first on the chain of \\MENU\\KX.MNU: cluster " + n(c.menu[0]) +
              " leads to cluster " + n(c.menu[1]) + " in the first, to the chain's end in copy 2";
     }},
    {"a crash left a cluster used in the first FAT only", "\\MENU\\KX.MNU",
     [](const fatimg::Image& image, const Clusters& c) { fatimg::set_fat_entry_in(image, 0, c.spare, c.end); },
     [](const Clusters&) { return std::string(); }},
    {"a crash left a cluster used in the second FAT only", "\\MENU\\KX.MNU",
     [](const fatimg::Image& image, const Clusters& c) { fatimg::set_fat_entry_in(image, 1, c.spare, c.end); },
     [](const Clusters&) { return std::string(); }},
    {"a lost chain that no entry owns runs into the menu file's", "\\MENU\\KX.MNU",
     [](const fatimg::Image& image, const Clusters& c) { fatimg::set_fat_entry(image, c.spare, c.menu[1]); },
     [](const Clusters&) { return std::string(); }},
};

class FatCheck : public testing::TestWithParam<int> {};

TEST_P(FatCheck, RefusesWhatAnotherEntryOwnsAndWritesNothing) {
  if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    kxtest::TempDir dir;
    fatimg::Image image = fatimg::make_example_image(dir.file("c.img"), GetParam(), false);
    fatimg::mcopy_bytes_in(image, fattest::pattern(3 * 4096, 7), "/OTHER.TXT");
    Clusters clusters{fatimg::clusters_of(image, "/MENU/KX.MNU"), fatimg::clusters_of(image, "/MENU/KXRES.EXE"),
                      fatimg::clusters_of(image, "/OTHER.TXT"), fatimg::clusters_of(image, "/MENU"), 0,
                      GetParam() == 12 ? 0xFFFu : GetParam() == 16 ? 0xFFFFu : 0x0FFFFFFFu};
    ASSERT_GE(clusters.menu.size(), 2u);
    ASSERT_FALSE(clusters.folder.empty());
    for (const auto* list : {&clusters.menu, &clusters.resident, &clusters.other, &clusters.folder})
      clusters.spare = std::max(clusters.spare, *std::max_element(list->begin(), list->end()) + 3);
    c.damage(image, clusters);
    const std::string before = kxtest::read_file(image.path);
    {
      OpenVolume open(image.path);
      ASSERT_EQ(open.status, 0) << open.volume.reason;
      FatEntry entry;
      char dos_path[FAT_DOS_PATH_SIZE];
      ASSERT_EQ(fat_lookup_path(&open.volume, c.target, &entry, dos_path, sizeof dos_path), 0) << open.volume.reason;
      FatCheckTarget target{&entry, dos_path};
      std::string refusal = c.refusal(clusters);
      int r = fat_check_writes(&open.volume, &target, 1);
      if (refusal.empty()) {
        EXPECT_EQ(r, 0) << open.volume.reason;
      } else {
        EXPECT_EQ(r, -1);
        EXPECT_EQ(open.volume.status, FAT_DAMAGED);
        EXPECT_NE(std::string(open.volume.reason).find(refusal), std::string::npos)
            << open.volume.reason << "\nwanted: " << refusal;
      }
      // A second check before any write gives the same answer from what the
      // first learnt.
      EXPECT_EQ(fat_check_writes(&open.volume, &target, 1), r);
    }
    EXPECT_TRUE(kxtest::read_file(image.path) == before) << "the check wrote to the image";
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, FatCheck, testing::Values(12, 16, 32),
                         [](const testing::TestParamInfo<int>& info) { return "FAT" + std::to_string(info.param); });

}  // namespace

namespace {

// The counts the check keeps follow the save's FAT writes: after the menu
// file is replaced in the same volume, a cross-link of the resident program
// with another file is still found, and the sound resident program passes.
TEST(FatCheckAfterAWrite, FollowsTheSavesFatWrites) {
  if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
  for (bool crossed : {false, true}) {
    SCOPED_TRACE(crossed ? "crossed" : "sound");
    kxtest::TempDir dir;
    fatimg::Image image = fatimg::make_example_image(dir.file("c.img"), 32, false);
    fatimg::mcopy_bytes_in(image, fattest::pattern(3 * 4096, 7), "/OTHER.TXT");
    std::vector<uint32_t> resident = fatimg::clusters_of(image, "/MENU/KXRES.EXE");
    if (crossed) fatimg::set_fat_entry(image, fatimg::clusters_of(image, "/OTHER.TXT").back(), resident[0]);
    OpenVolume open(image.path);
    ASSERT_EQ(open.status, 0) << open.volume.reason;
    FatVolume* volume = &open.volume;
    FatEntry menu, patched;
    char menu_path[FAT_DOS_PATH_SIZE], patched_path[FAT_DOS_PATH_SIZE];
    ASSERT_EQ(fat_lookup_path(volume, "\\MENU\\KX.MNU", &menu, menu_path, sizeof menu_path), 0);
    FatCheckTarget target{&menu, menu_path};
    ASSERT_EQ(fat_check_writes(volume, &target, 1), 0) << volume->reason;
    FatReplace replace;
    std::string content = fattest::pattern(20000, 3);
    ASSERT_EQ(fat_replace_begin(volume, &menu, menu_path, content.size(), &replace), 0) << volume->reason;
    ASSERT_EQ(fat_replace_write(&replace, content.data(), content.size()), 0);
    ASSERT_EQ(fat_replace_commit(&replace, nullptr), 0) << volume->reason;
    ASSERT_EQ(fat_lookup_path(volume, "\\MENU\\KXRES.EXE", &patched, patched_path, sizeof patched_path), 0);
    FatCheckTarget second{&patched, patched_path};
    int r = fat_check_writes(volume, &second, 1);
    if (crossed) {
      EXPECT_EQ(r, -1);
      EXPECT_NE(std::string(volume->reason).find("cluster " + std::to_string(resident[0]) +
                                                 " of \\MENU\\KXRES.EXE is also in \\OTHER.TXT"),
                std::string::npos)
          << volume->reason;
    } else {
      EXPECT_EQ(r, 0) << volume->reason;
    }
    // The free clusters that the check's bitmap counts after the save's
    // writes are those that a count through the FAT sectors finds, from any
    // start of the search, stopping where either stops.
    const uint32_t last = volume->cluster_count + 1;
    const uint32_t starts[] = {2, 3, 9, last / 2, last - 8, last};
    const uint32_t wanted[] = {1, 9, 200, UINT32_MAX};
    std::vector<uint32_t> kept, counted;
    for (bool with_check : {true, false}) {
      if (!with_check) fat_check_free(volume);
      for (uint32_t start : starts)
        for (uint32_t want : wanted) {
          volume->next_free = start;
          uint32_t found = 0;
          ASSERT_EQ(fat_table_count_free(volume, want, &found), 0) << volume->reason;
          (with_check ? kept : counted).push_back(found);
        }
    }
    EXPECT_EQ(kept, counted);
  }
}

}  // namespace
