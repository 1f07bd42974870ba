// The patcher and the menu file's reader and writer through the drive seam
// on an image drive: the same bytes as on a host file, read back by mtools,
// with growth past the last cluster, and every injected failure leaving the
// old or the new file and a volume that fsck.fat finds clean.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "resident/block_reader.h"
#include "resident/patcher.h"
#include "resident/resident_config.h"
#include "drive/drive_map.h"
#include "os/fault.h"
#include "tests/support/fat_images.h"
#include "tests/support/lock_holder.h"
#include "tests/support/resident_fixture.h"
#include "tests/support/test_support.h"

namespace {

const std::string& SIG = fixture::SIGNATURE;

ResidentConfig test_block() {
  ResidentConfig block = resident_config;
  for (int i = 0; i < 65; ++i) block.menu_path[i] = static_cast<char>('A' + i % 26);
  block.updown_damping = 0xEE;
  return block;
}

int patch(const std::string& path, const ResidentConfig& block) {
  return patch_resident_program(path.c_str(), block.signature, &block, RESIDENT_CONFIG_SIZE);
}

// The image as drive C of this process, for one test.
class ImagePatch : public testing::Test {
 protected:
  void SetUp() override {
    if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
    image = fatimg::make_image(dir.file("c.img"), 12, false);  // 512-byte clusters
    setenv("KXCONFIG_DRIVE_C", image.path.c_str(), 1);
    drive_images_close();
  }
  void TearDown() override {
    drive_images_close();
    unsetenv("KXCONFIG_DRIVE_C");
  }
  // Patches content both as a host file and as C:\MENU\KXRES.EXE; returns
  // the patcher's results and leaves both files for comparison.
  void patch_both(const std::string& content, int* host_result, int* image_result) {
    kxtest::write_file(dir.file("host.exe"), content);
    fatimg::mmd(image, "/MENU");
    fatimg::mcopy_bytes_in(image, content, "/MENU/KXRES.EXE");
    drive_images_close();
    ResidentConfig block = test_block();
    *host_result = patch(dir.file("host.exe"), block);
    *image_result = patch("C:\\MENU\\KXRES.EXE", block);
    drive_images_close();
  }
  kxtest::TempDir dir;
  fatimg::Image image;
};

TEST_F(ImagePatch, TheSameBytesAsOnAHostFile) {
  struct Case {
    const char* what;
    std::string content;
  } cases[] = {
      {"inside the first cluster", std::string(100, 'a') + SIG + std::string(3000, 'b')},
      {"across a 4096-byte piece", std::string(4093, 'a') + SIG + std::string(600, 'b')},
      {"running past the end, into a new cluster", std::string(1024 - 20, 'a') + SIG},
      {"running past the end of a partly filled cluster", std::string(700, 'a') + SIG},
      {"no signature", std::string(5000, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fatimg::Image fresh = fatimg::make_image(dir.file("c.img"), 12, false);
    int host_result, image_result;
    patch_both(c.content, &host_result, &image_result);
    EXPECT_EQ(image_result, host_result);
    EXPECT_EQ(fatimg::mread(image, "/MENU/KXRES.EXE"), kxtest::read_file(dir.file("host.exe")));
    std::string report;
    EXPECT_EQ(fatimg::fsck(image, &report), 0) << report;
  }
}

TEST_F(ImagePatch, EveryFailedCallLeavesTheFileAsItWasOrPatched) {
  // The block grows the file by a cluster: after 2 clusters, and after 16,
  // where the list of the file's clusters has to grow too.
  for (size_t clusters : {2u, 16u}) {
    SCOPED_TRACE(std::to_string(clusters) + " clusters");
    fatimg::Image fresh = fatimg::make_image(dir.file("c.img"), 12, false);
    std::string content = std::string(clusters * 512 - 20, 'a') + SIG;
    fatimg::mmd(image, "/MENU");
    fatimg::mcopy_bytes_in(image, content, "/MENU/KXRES.EXE");
    std::string template_image = kxtest::read_file(image.path);
    kxtest::write_file(dir.file("host.exe"), content);
    ASSERT_EQ(patch(dir.file("host.exe"), test_block()), 0);
    std::string patched = kxtest::read_file(dir.file("host.exe"));
    int failed = 0;
    for (long at = 1;; ++at) {
      kxtest::write_file(image.path, template_image);
      drive_images_close();
      os_fault_arm(at, EIO);
      int result = patch("C:\\MENU\\KXRES.EXE", test_block());
      bool fired = os_fault_fired();
      os_fault_disarm();
      drive_images_close();
      std::string now = fatimg::mread(image, "/MENU/KXRES.EXE");
      std::string report;
      ASSERT_EQ(fatimg::fsck(image, &report), 0) << "call " << at << "\n" << report;
      if (result == 0) {
        ASSERT_EQ(now, patched) << "call " << at;
      } else {
        ASSERT_EQ(now, content) << "call " << at << ": a failed patch left the file changed";
      }
      if (!fired) break;
      ++failed;
      ASSERT_LT(at, 300);
    }
    EXPECT_GT(failed, 5);
  }
}

// The patch reads the file, then finds before its first write that another
// program changed the image since this process read it, or holds it under a
// record lock: nothing is written, and the reason says which.
TEST_F(ImagePatch, APatchIntoAnImageChangedOrHeldByAnotherProgramWritesNothing) {
  const std::string content = std::string(700, 'a') + SIG + std::string(900, 'b');
  const std::string theirs = std::string(300, 'c') + SIG + std::string(200, 'd');
  struct Case {
    const char* what;
    bool changed;  // else held under a lock
    int result;
    const char* reason;
  } cases[] = {
      {"copied over by another program after it was read", true, PATCH_CHANGED,
       "the image changed since it was loaded"},
      {"under another process's lock", false, PATCH_FAILED, "open in another program (it holds a lock on it)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fatimg::Image fresh = fatimg::make_image(dir.file("c.img"), 12, false);
    fatimg::mmd(image, "/MENU");
    fatimg::mcopy_bytes_in(image, content, "/MENU/KXRES.EXE");
    drive_images_close();
    BlockRead block;
    ASSERT_EQ(read_resident_block("C:\\MENU\\KXRES.EXE", &block), 0);
    if (c.changed) fatimg::mcopy_bytes_in(image, theirs, "/MENU/KXRES.EXE");
    std::unique_ptr<kxtest::LockHolder> holder;
    if (!c.changed) {
      holder = std::make_unique<kxtest::LockHolder>(image.path, kxtest::LockKind::OFD_READ, 100, 1);
      ASSERT_TRUE(holder->held());
    }
    const std::string before = kxtest::read_file(image.path);
    EXPECT_EQ(patch("C:\\MENU\\KXRES.EXE", test_block()), c.result);
    EXPECT_NE(std::string(patch_failure_reason()).find(c.reason), std::string::npos) << patch_failure_reason();
    EXPECT_TRUE(kxtest::read_file(image.path) == before) << "the image changed";
    drive_images_close();
  }
}

}  // namespace
