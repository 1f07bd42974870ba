// DOS paths on an image drive, looked up by find_host_path as the menu
// file's paths are: 8.3 and long names in any case, ".." never above the
// root, exactly one match, and each refusal with its status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "drive/dos_path.h"
#include "drive/drive_map.h"
#include "fat/fat_directory.h"
#include "fat/fat_volume.h"
#include "tests/support/fat_images.h"
#include "tests/support/test_support.h"

namespace {

// Each test gets a new image holding \MENU, which becomes drive C through the environment, so the
// lookups run against real directory entries written by mtools.
class ImagePath : public testing::Test {
 protected:
  void SetUp() override {
    if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
    image = fatimg::make_image(dir.file("c.img"), 16, true);
    fatimg::mmd(image, "/MENU");
    fatimg::mcopy_bytes_in(image, "menu", "/MENU/KX.MNU");
    fatimg::mcopy_bytes_in(image, "long", "/MENU/Long Resident Name.exe");
    fatimg::mcopy_bytes_in(image, "one", "/MENU/TWIN1.EXE");
    fatimg::mcopy_bytes_in(image, "two", "/MENU/TWIN2.EXE");
    // A second entry whose 8.3 name differs from TWIN1.EXE only in case.
    std::string bytes = kxtest::read_file(image.path);
    // A FAT directory entry stores an 8.3 name as 11 bytes, padded with spaces and without the
    // dot: TWIN2, three spaces, EXE. The replacement has the same length, so nothing else in the
    // image moves. Finding no match must stop here, since npos is no offset to write at.
    size_t at = bytes.find("TWIN2   EXE");
    ASSERT_NE(at, std::string::npos);
    fatimg::write_bytes(image.path, at, "twin1   EXE");
    // Drive D is unset because one case expects it to have no drive. Closing comes last, so that
    // no volume opened earlier is used in place of this image.
    setenv("KXCONFIG_DRIVE_C", image.path.c_str(), 1);
    unsetenv("KXCONFIG_DRIVE_D");
    drive_images_close();
  }
  void TearDown() override {
    drive_images_close();
    unsetenv("KXCONFIG_DRIVE_C");
    unsetenv("KXCONFIG_DRIVE_C_PARTITION");
  }
  kxtest::TempDir dir;
  fatimg::Image image;
};

TEST_F(ImagePath, PathsAreLookedUpInsideTheImage) {
  struct Case {
    const char* path;
    int status;
    // For a found path this is the whole expected result; for a refusal it is only a part of the
    // detail text.
    const char* host_path_or_detail;
  } cases[] = {
      {"C:\\MENU\\KX.MNU", DOS_PATH_FOUND, "C:\\MENU\\KX.MNU"},
      {"c:menu\\kx.mnu\r", DOS_PATH_FOUND, "C:\\MENU\\KX.MNU"},
      {"\\Menu\\.\\..\\MENU\\KX.MNU", DOS_PATH_FOUND, "C:\\MENU\\KX.MNU"},
      {"C:\\MENU\\long resident name.EXE", DOS_PATH_FOUND, "C:\\MENU\\LONGRE~1.EXE"},
      {"C:\\MENU\\LONGRE~1.EXE", DOS_PATH_FOUND, "C:\\MENU\\LONGRE~1.EXE"},
      {"C:\\MENU\\..\\..\\KX.MNU", DOS_PATH_ESCAPES, "above the root"},
      {"C:\\MENU\\NONE.EXE", DOS_PATH_NOT_FOUND, "no name like NONE.EXE in \\MENU"},
      {"C:\\MENU", DOS_PATH_NOT_FOUND, "is a directory"},
      {"C:\\MENU\\TWIN1.EXE", DOS_PATH_AMBIGUOUS, "both match TWIN1.EXE"},
      {"D:\\KX.MNU", DOS_PATH_NO_DRIVE, "KXCONFIG_DRIVE_D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // All cases share this one result, so a field that a lookup failed to set would still hold the
    // value of the case before.
    static DosPathResult result;
    int r = find_host_path(c.path, &result);
    EXPECT_EQ(result.status, c.status) << result.detail;
    if (c.status == DOS_PATH_FOUND) {
      EXPECT_EQ(r, 0);
      EXPECT_TRUE(result.in_image);
      EXPECT_STREQ(result.host_path, c.host_path_or_detail);
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_NE(std::strstr(result.detail, c.host_path_or_detail), nullptr) << result.detail;
    }
  }
}

// The volume is closed before each change of the partition number, so that the next check opens
// the image anew: partition 2 is refused, partition 1 accepted.
TEST_F(ImagePath, ImageVariablesAreCheckedAtStart) {
  EXPECT_EQ(check_drive_variables(), nullptr);
  drive_images_close();
  setenv("KXCONFIG_DRIVE_C_PARTITION", "2", 1);
  const char* refusal = check_drive_variables();
  ASSERT_NE(refusal, nullptr);
  EXPECT_NE(std::strstr(refusal, "KXCONFIG_DRIVE_C must name an existing folder or disk image"), nullptr)
      << refusal;
  EXPECT_NE(std::strstr(refusal, "partition 2 of the image is empty"), nullptr) << refusal;
  drive_images_close();
  setenv("KXCONFIG_DRIVE_C_PARTITION", "1", 1);
  EXPECT_EQ(check_drive_variables(), nullptr);
  uint64_t bytes_read, bytes_written;
  // The check has to read the image to accept it, but must not write to it.
  ASSERT_TRUE(drive_image_counts('C', &bytes_read, &bytes_written));
  EXPECT_GT(bytes_read, 0u);
  EXPECT_EQ(bytes_written, 0u);
}

}  // namespace
