// File records inside an image drive: what the lookup found (the entry's
// place, first cluster, size), and a file opened or replaced only while its
// entry and its image are still the ones recorded.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "drive/drive_file.h"
#include "drive/drive_map.h"
#include "drive/drive_replace.h"
#include "drive/file_record.h"
#include "tests/support/fat_images.h"
#include "tests/support/test_support.h"

namespace {

class FileRecordInImage : public testing::Test {
 protected:
  void SetUp() override {
    if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
    make_drive();
  }
  // A new image on drive C:, with no volume of an earlier one still open.
  void make_drive() {
    drive_images_close();
    image = fatimg::make_image(dir.file("c.img"), 12, false);
    fatimg::mmd(image, "/MENU");
    fatimg::mcopy_bytes_in(image, "menu", "/MENU/KX.MNU");
    fatimg::mcopy_bytes_in(image, "resident", "/MENU/KXRES.EXE");
    setenv("KXCONFIG_DRIVE_C", image.path.c_str(), 1);
    drive_images_close();
  }
  void TearDown() override {
    drive_images_close();
    unsetenv("KXCONFIG_DRIVE_C");
  }
  // The file of record's content, read through the record.
  static std::string read_through(const FileRecord& record) {
    DriveFile file;
    if (drive_open_record(record, false, &file) != 0) return "refused";
    char buffer[64];
    ssize_t n = drive_read(&file, buffer, sizeof buffer);
    drive_close(&file);
    return n < 0 ? "failed" : std::string(buffer, static_cast<size_t>(n));
  }
  kxtest::TempDir dir;
  fatimg::Image image;
};

TEST_F(FileRecordInImage, ARecordHoldsWhatTheLookupFound) {
  static FileRecord menu, again, resident, missing;
  ASSERT_EQ(file_record_resolve("c:menu\\kx.mnu\r", &menu), 0) << menu.detail;
  EXPECT_TRUE(menu.in_image);
  EXPECT_EQ(menu.drive, 'C');
  EXPECT_STREQ(menu.path, "C:\\MENU\\KX.MNU");
  EXPECT_EQ(menu.image.size, 4u);
  EXPECT_EQ(menu.image.first_cluster, fatimg::clusters_of(image, "/MENU/KX.MNU").at(0));
  EXPECT_EQ(read_through(menu), "menu");

  ASSERT_EQ(file_record_resolve("\\MENU\\..\\MENU\\KX.MNU", &again), 0);
  ASSERT_EQ(file_record_resolve("C:\\MENU\\KXRES.EXE", &resident), 0);
  EXPECT_TRUE(file_record_same(menu, again));
  EXPECT_FALSE(file_record_same(menu, resident));

  EXPECT_EQ(file_record_resolve("C:\\MENU\\NONE.MNU", &missing), -1);
  EXPECT_FALSE(missing.found);
  EXPECT_TRUE(missing.in_image);
  EXPECT_STREQ(missing.path, "C:\\MENU\\NONE.MNU");
  EXPECT_FALSE(file_record_same(missing, missing));
}

// What another program may do to the image between the load and the save.
struct Change {
  const char* what;
  void (*make)(const fatimg::Image& image, const kxtest::TempDir& dir);
};

const Change CHANGES[] = {
    {"deleted and copied in anew, longer",
     [](const fatimg::Image& image, const kxtest::TempDir&) {
       fatimg::mdel(image, "/MENU/KX.MNU");
       fatimg::mcopy_bytes_in(image, "another menu file", "/MENU/KX.MNU");
     }},
    {"deleted", [](const fatimg::Image& image, const kxtest::TempDir&) { fatimg::mdel(image, "/MENU/KX.MNU"); }},
    {"the image renamed away and a copy put under its name",
     [](const fatimg::Image& image, const kxtest::TempDir& dir) {
       std::string bytes = kxtest::read_file(image.path);
       ASSERT_EQ(std::rename(image.path.c_str(), dir.file("away.img").c_str()), 0);
       kxtest::write_file(image.path, bytes);
     }},
};

TEST_F(FileRecordInImage, AChangedEntryOrImageIsNeitherOpenedNorReplaced) {
  for (const Change& change : CHANGES) {
    SCOPED_TRACE(change.what);
    make_drive();
    static FileRecord menu;
    ASSERT_EQ(file_record_resolve("C:\\MENU\\KX.MNU", &menu), 0) << menu.detail;
    EXPECT_EQ(file_record_changed(menu), nullptr);
    change.make(image, dir);
    EXPECT_NE(file_record_changed(menu), nullptr);
    DriveFile file;
    errno = 0;
    EXPECT_EQ(drive_open_record(menu, false, &file), -1);
    EXPECT_EQ(errno, ESTALE);
    static DriveReplace replace;
    errno = 0;
    EXPECT_EQ(drive_replace_record(&replace, menu, 1000), -1);
    EXPECT_EQ(errno, ESTALE);
    EXPECT_NE(std::string(drive_last_reason()), "");
  }
}

TEST_F(FileRecordInImage, RoomIsCountedInFreeClusters) {
  static FileRecord menu;
  ASSERT_EQ(file_record_resolve("C:\\MENU\\KX.MNU", &menu), 0);
  EXPECT_EQ(file_record_room(menu, 1000), nullptr);
  EXPECT_EQ(file_record_room(menu, 0), nullptr);
  // More than the whole floppy holds: told as the replacement itself tells
  // it, which refuses it with nothing written.
  const uint64_t too_large = 2000u * 1024;
  const char* full = file_record_room(menu, too_large);
  ASSERT_NE(full, nullptr);
  const std::string told = full;
  EXPECT_EQ(told.rfind("the image is full: the new content of \\MENU\\KX.MNU needs ", 0), 0u) << told;
  const std::string before = kxtest::read_file(image.path);
  static DriveReplace replace;
  EXPECT_EQ(drive_replace_record(&replace, menu, too_large), -1);
  EXPECT_EQ(std::string(drive_last_reason()), told);
  EXPECT_TRUE(kxtest::read_file(image.path) == before) << "the image changed";
}

}  // namespace
