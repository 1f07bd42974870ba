// The example DOS setup inside disk images, configured end to end through
// KXCONFIG_DRIVE_C=IMAGE: the same output and the same two files as the same
// run on a folder, read back with mtools, and a volume that fsck.fat finds
// clean; images that cannot be used, and files that may not be written,
// refused as folders' are.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/fat_images.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::RunOptions;
using kxtest::RunResult;

// Runs kxconfig on a folder and on disk images holding the same setup, and checks that the drive's
// kind makes no difference to the result. The ImageDrive fixture prepares both for one FAT type
// and layout, and its tests repeat for six such kinds; the ImageDriveRefusals tests each make an
// image of their own. A run changes what it saves to, so a test that runs twice carries the first
// run's result into the second and takes its reference bytes anew where it needs them. The answers
// below complete a run that saves and configures.
const std::string ANSWERS = "31\n112\n14\n30\n3\n5\ny\ny\ny\n";

// The bundled DOS drive's file examples/dos/NAME.
std::string example(const std::string& name) { return kxtest::example("dos/" + name); }

// The FAT width in bits, and whether the volume sits in a partition or fills the image from its
// first sector.
struct Kind {
  int fat_type;
  bool mbr;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter, so it must stay in
// the namespace of Kind.
void PrintTo(const Kind& kind, std::ostream* out) {
  *out << "FAT" << kind.fat_type << (kind.mbr ? " in an MBR partition" : " superfloppy");
}

// Each test gets a new temporary folder with c.img and a plain folder beside it, both holding the
// bundled menu file and resident program.
class ImageDrive : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test's body from running, so the tests of this fixture need
    // no check of their own.
    if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
    image = fatimg::make_example_image(dir.file("c.img"), GetParam().fat_type, GetParam().mbr);
    // mkdir makes one level at a time, so the parent comes first. A failed assertion here stops
    // the test before its body.
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("folder/MENU").c_str(), 0755), 0);
    kxtest::write_file(dir.file("folder/MENU/KX.MNU"), example("MENU/KX.MNU"));
    kxtest::write_file(dir.file("folder/MENU/kxres.exe"), example("MENU/kxres.exe"));
  }
  // The drive may be a folder or an image path; both go through the same variable, so the two runs
  // differ in nothing else. env is taken by value because the drive's setting is added to it.
  RunResult run(const std::string& drive, const std::vector<std::string>& args,
                const std::string& answers = ANSWERS, std::vector<std::string> env = {}) {
    RunOptions options;
    options.cwd = dir.path();
    env.push_back("KXCONFIG_DRIVE_C=" + drive);
    options.env = env;
    return kxtest::run_kxconfig(args, answers, options);
  }
  kxtest::TempDir dir;
  fatimg::Image image;
};

TEST_P(ImageDrive, ConfiguresTheSetupInsideTheImageExactlyAsInAFolder) {
  // The folder run goes first and is asserted, not just expected: its output and files are the
  // yardstick, and comparing with a failed run would prove nothing.
  RunResult on_folder = run(dir.file("folder"), {"C:\\MENU\\KX.MNU"});
  ASSERT_EQ(on_folder.exit_status, 0) << on_folder.out;
  ASSERT_NE(on_folder.out.find("Saved.\nConfigured.\n"), std::string::npos) << on_folder.out;
  RunResult on_image = run(image.path, {"C:\\MENU\\KX.MNU"});
  EXPECT_EQ(on_image.exit_status, 0) << on_image.err;
  EXPECT_EQ(on_image.out, on_folder.out);
  // Empty standard error matters on its own, since the comparison above covers standard output
  // only.
  EXPECT_EQ(on_image.err, "");
  EXPECT_EQ(fatimg::mread(image, "/MENU/KX.MNU"), kxtest::read_file(dir.file("folder/MENU/KX.MNU")));
  EXPECT_EQ(fatimg::mread(image, "/MENU/KXRES.EXE"), kxtest::read_file(dir.file("folder/MENU/kxres.exe")));
  std::string report;
  EXPECT_EQ(fatimg::fsck(image, &report), 0) << report;

  // Again, named in another case and through "..": the same files again.
  RunResult folder_again = run(dir.file("folder"), {"c:\\menu\\..\\Menu\\kx.mnu"});
  RunResult again = run(image.path, {"c:\\menu\\..\\Menu\\kx.mnu"});
  EXPECT_EQ(again.out, folder_again.out);
  EXPECT_EQ(fatimg::mread(image, "/MENU/KX.MNU"), kxtest::read_file(dir.file("folder/MENU/KX.MNU")));
  EXPECT_EQ(fatimg::fsck(image, &report), 0) << report;
}

TEST_P(ImageDrive, VerboseNamesTheImageAndCountsItsBytes) {
  RunResult r = run(image.path, {"--verbose", "C:\\MENU\\KX.MNU"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // Verbose lines go to standard error. The byte counts depend on the kind of image, so only the
  // text around them is checked.
  EXPECT_NE(r.err.find("the resident program gets C:\\MENU\\KX.MNU"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("resident program: C:\\MENU\\KXRES.EXE"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("drive C: image " + image.path + ": "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" bytes read, "), std::string::npos) << r.err;
}

TEST_P(ImageDrive, TheReadOnlyAttributeRefusesTheSaveOrThePatch) {
  // The resident program is protected first, while the menu file can still be written: the save
  // succeeds, the patch fails, and the exit status is still 0. Protecting the menu file afterwards
  // stops the run at the save, with status 1.
  fatimg::mattrib(image, "+r", "/MENU/KXRES.EXE");
  RunResult patch_refused = run(image.path, {"C:\\MENU\\KX.MNU"});
  EXPECT_EQ(patch_refused.exit_status, 0);
  EXPECT_NE(patch_refused.out.find("Saved.\nError - Unable to configure: C:\\MENU\\KXRES.EXE\n"),
            std::string::npos) << patch_refused.out;
  EXPECT_EQ(fatimg::mread(image, "/MENU/KXRES.EXE"), example("MENU/kxres.exe"));

  fatimg::mattrib(image, "+r", "/MENU/KX.MNU");
  // Read again here because the run above has already saved a new menu file.
  std::string menu = fatimg::mread(image, "/MENU/KX.MNU");
  RunResult save_refused = run(image.path, {"C:\\MENU\\KX.MNU"});
  EXPECT_EQ(save_refused.exit_status, 1);
  EXPECT_NE(save_refused.out.find("Unable to create new menu file.\n"), std::string::npos) << save_refused.out;
  EXPECT_NE(save_refused.err.find("read-only attribute"), std::string::npos) << save_refused.err;
  EXPECT_EQ(fatimg::mread(image, "/MENU/KX.MNU"), menu);
  std::string report;
  EXPECT_EQ(fatimg::fsck(image, &report), 0) << report;
}

// Three FAT types, each with and without a partition table. The name function is needed because
// GoogleTest accepts only letters, digits and underscores in a parameter's name, which rules out
// PrintTo's text; the names must also differ, as in FAT12_floppy and FAT12_mbr.
INSTANTIATE_TEST_SUITE_P(Kinds, ImageDrive,
                         testing::Values(Kind{12, false}, Kind{16, false}, Kind{32, false}, Kind{12, true},
                                         Kind{16, true}, Kind{32, true}),
                         [](const testing::TestParamInfo<Kind>& info) {
                           return "FAT" + std::to_string(info.param.fat_type) + (info.param.mbr ? "_mbr" : "_floppy");
                         });

// Images that cannot serve as a drive stop the run before anything is shown
// or written, with a message naming the variable.
TEST(ImageDriveRefusals, UnusableImagesStopTheRunAtOnce) {
  if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
  kxtest::TempDir dir;
  fatimg::Image image = fatimg::make_example_image(dir.file("c.img"), 16, true);
  // With x in each byte, the last two bytes of the first sector are not 55h AAh, hence "no boot
  // signature".
  kxtest::write_file(dir.file("not.img"), std::string(4096, 'x'));
  // The first 2 MiB keep the partition table and the start of the volume, so the image looks
  // usable until its stated size is compared with the file's.
  std::string truncated = kxtest::read_file(image.path).substr(0, 2 * 1024 * 1024);
  kxtest::write_file(dir.file("short.img"), truncated);
  // out_has is one piece of the expected message, so the same setting can appear twice to check
  // two pieces. The last case gives a partition number to a folder, which has no partitions.
  struct Case {
    std::vector<std::string> env;
    const char* out_has;
  } cases[] = {
      {{"KXCONFIG_DRIVE_C=" + dir.file("not.img")},
       "KXCONFIG_DRIVE_C must name an existing folder or disk image, not '"},
      {{"KXCONFIG_DRIVE_C=" + dir.file("not.img")}, "no boot signature"},
      {{"KXCONFIG_DRIVE_C=" + dir.file("short.img")}, "truncated"},
      {{"KXCONFIG_DRIVE_C=" + image.path, "KXCONFIG_DRIVE_C_PARTITION=2"}, "partition 2 of the image is empty"},
      {{"KXCONFIG_DRIVE_C=" + image.path, "KXCONFIG_DRIVE_C_PARTITION=x"},
       "KXCONFIG_DRIVE_C_PARTITION must be a partition number from 1 to 4"},
      {{"KXCONFIG_DRIVE_C=" + dir.path(), "KXCONFIG_DRIVE_C_PARTITION=1"}, "names no disk image"},
  };
  std::string before = kxtest::read_file(image.path);
  for (const Case& c : cases) {
    RunOptions options;
    options.cwd = dir.path();
    options.env = c.env;
    RunResult r = kxtest::run_kxconfig({"C:\\MENU\\KX.MNU"}, ANSWERS, options);
    // The last setting of a case is the one that is wrong, so it is printed on failure.
    EXPECT_EQ(r.exit_status, 1) << c.env.back();
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("KX Menu Configuration"), std::string::npos) << "the screen was drawn: " << r.out;
  }
  EXPECT_TRUE(kxtest::read_file(image.path) == before) << "the image changed";

  // With the partition chosen right, the same image works.
  RunOptions options = kxtest::in_folder(dir, {"KXCONFIG_DRIVE_C=" + image.path, "KXCONFIG_DRIVE_C_PARTITION=1"});
  RunResult r = kxtest::run_kxconfig({"C:\\MENU\\KX.MNU"}, ANSWERS, options);
  EXPECT_NE(r.out.find("Saved.\nConfigured.\n"), std::string::npos) << r.out;
}

// A damaged chain is refused with its reason, and nothing is written.
TEST(ImageDriveRefusals, ADamagedMenuFileChainIsRefused) {
  if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
  kxtest::TempDir dir;
  fatimg::Image image = fatimg::make_example_image(dir.file("c.img"), 12, false);
  std::vector<uint32_t> clusters = fatimg::clusters_of(image, "/MENU/KX.MNU");
  // The loop is made from the third cluster back to the first, so a shorter chain would be read
  // out of range.
  ASSERT_GE(clusters.size(), 3u);
  // A chain 5, 6, 7 would now run 5, 6, 7, 5 and have no end; a reader that only waits for an end
  // mark would never stop.
  fatimg::set_fat_entry(image, clusters[2], clusters[0]);  // a loop
  std::string before = kxtest::read_file(image.path);
  RunOptions options = kxtest::in_folder(dir, {"KXCONFIG_DRIVE_C=" + image.path});
  RunResult r = kxtest::run_kxconfig({"C:\\MENU\\KX.MNU"}, ANSWERS, options);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find("Unable to open menu file: C:\\MENU\\KX.MNU\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("loops back to cluster"), std::string::npos) << r.err;
  EXPECT_TRUE(kxtest::read_file(image.path) == before) << "the image changed";
}

// Two partitions of one hard-disk image are two drives of one run, as DOS
// gives them C: and D:: the run's one lock on the image serves both. Two
// letters on the same volume are refused, as each would keep a FAT of its own.
TEST(ImageDriveRefusals, TwoPartitionsOfOneImageAreTwoDrivesButOneVolumeIsOneDrive) {
  if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
  kxtest::TempDir dir;
  fatimg::Image image = fatimg::make_example_image(dir.file("c.img"), 16, true);
  // A FAT12 volume appended after the first partition, as partition 2.
  fatimg::Image second = fatimg::make_image(dir.file("d.vol"), 12, false);
  fatimg::mcopy_bytes_in(second, "on drive D\n", "/D.TXT");
  const std::string volume = kxtest::read_file(second.path);
  // Rounded up to a whole sector, since a partition can start only on one: 1000 bytes give sector
  // 2, and 1024 bytes also give 2.
  const uint64_t start = (kxtest::read_file(image.path).size() + 511) / 512;
  fatimg::write_bytes(image.path, start * 512, volume);
  std::string entry(16, '\0');
  // Type 01h is FAT12. Start and count follow at bytes 8 and 12, low byte first, and the CHS
  // fields stay zero.
  entry[4] = 0x01;
  for (int i = 0; i < 4; ++i) {
    entry[8 + i] = static_cast<char>((start >> (8 * i)) & 0xFF);
    entry[12 + i] = static_cast<char>(((volume.size() / 512) >> (8 * i)) & 0xFF);
  }
  fatimg::write_bytes(image.path, 446 + 16, entry);
  // The same file seen at another offset, so that the mtools and fsck helpers work on the second
  // volume.
  fatimg::Image drive_d = image;
  drive_d.offset = start * 512;
  drive_d.fat_type = 12;

  // Only drive C is worked on; drive D is there to be opened beside it, and its file and volume
  // must come through unchanged. flock ties a lock to one opening of a file, so locking a second
  // opening in the same run would conflict with the first.
  RunOptions options = kxtest::in_folder(
      dir, {"KXCONFIG_DRIVE_C=" + image.path, "KXCONFIG_DRIVE_D=" + image.path, "KXCONFIG_DRIVE_D_PARTITION=2"});
  RunResult r = kxtest::run_kxconfig({"C:\\MENU\\KX.MNU"}, ANSWERS, options);
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Saved.\nConfigured.\n"), std::string::npos) << r.out;
  EXPECT_EQ(fatimg::mread(drive_d, "/D.TXT"), "on drive D\n");
  std::string report;
  EXPECT_EQ(fatimg::fsck(image, &report), 0) << report;
  EXPECT_EQ(fatimg::fsck(drive_d, &report), 0) << report;

  // Taken after the first run, which has changed the image by saving.
  const std::string before = kxtest::read_file(image.path);
  // C names no partition and D names partition 1, yet they must count as the same volume: what is
  // compared is the volume reached, not the settings' text.
  options.env = {"KXCONFIG_DRIVE_C=" + image.path, "KXCONFIG_DRIVE_D=" + image.path, "KXCONFIG_DRIVE_D_PARTITION=1"};
  r = kxtest::run_kxconfig({"C:\\MENU\\KX.MNU"}, ANSWERS, options);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find("KXCONFIG_DRIVE_D=" + image.path + " names a volume that another drive letter names too"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(kxtest::read_file(image.path) == before) << "the image changed";
}

TEST(ImageDriveRefusals, OneRunAtATimePerImage) {
  if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
  kxtest::TempDir dir;
  fatimg::Image image = fatimg::make_example_image(dir.file("c.img"), 12, false);
  std::string before = kxtest::read_file(image.path);
  // flock needs no write access, so a read-only descriptor can hold the exclusive lock. The lock
  // is advisory, and the test can still read the image while it is held.
  int held = open(image.path.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  RunOptions options = kxtest::in_folder(dir, {"KXCONFIG_DRIVE_C=" + image.path});
  RunResult r = kxtest::run_kxconfig({"C:\\MENU\\KX.MNU"}, ANSWERS, options);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find("is in use by another run"), std::string::npos) << r.out;
  EXPECT_TRUE(kxtest::read_file(image.path) == before) << "the image changed";
  flock(held, LOCK_UN);
  close(held);
  // The same options succeed once the lock is gone, so the refusal came from the lock and left
  // nothing behind that blocks a later run.
  r = kxtest::run_kxconfig({"C:\\MENU\\KX.MNU"}, ANSWERS, options);
  EXPECT_NE(r.out.find("Saved.\nConfigured.\n"), std::string::npos) << r.out;
}

// The image's own permissions decide whether it may be written: an image
// its user may only read loads, and its save is refused with nothing changed.
TEST(ImageDriveRefusals, AnImageThatMayNotBeWrittenIsNotWritten) {
  if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
  kxtest::TempDir dir;
  fatimg::Image image = fatimg::make_example_image(dir.file("c.img"), 12, false);
  // 0444 takes write permission from the owner too, so the test also holds when it runs as an
  // ordinary user.
  ASSERT_EQ(chmod(image.path.c_str(), 0444), 0);
  // Another user must be able to enter the folder, or the run below would fail to reach the image
  // instead of failing to write it.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  std::string before = kxtest::read_file(image.path);
  RunOptions options = kxtest::in_folder(dir, {"KXCONFIG_DRIVE_C=" + image.path});
  if (geteuid() == 0) options.run_as_uid = 65534;  // root may write anything
  RunResult r = kxtest::run_kxconfig({"C:\\MENU\\KX.MNU"}, ANSWERS, options);
  EXPECT_EQ(r.exit_status, 1) << r.out;
  EXPECT_NE(r.out.find("Unable to create new menu file.\n"), std::string::npos) << r.out;
  // The menu loads through the read-only opening, so the failure belongs to the save and its
  // reason goes to standard error.
  EXPECT_NE(r.err.find("the image is open for reading only"), std::string::npos) << r.err;
  EXPECT_TRUE(kxtest::read_file(image.path) == before) << "the image changed";
}

}  // namespace
