// An image drive that other programs use beside a run: mtools changing the
// image between the load and the save; and an image too full for the new
// menu file. Whatever the run refuses, it refuses before writing a
// byte: the image stays as the other program left it, and fsck.fat finds it
// clean.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fat_images.h"
#include "tests/support/live_run.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::contains;
using kxtest::ends_with;
using kxtest::LiveRun;
using kxtest::RunResult;

const std::string MENU = "C:\\MENU\\KX.MNU";
const std::string EIGHT_ANSWERS = "31\n112\n14\n30\n3\n5\ny\ny\n";
const std::string SAVE_PROMPT = "Save the new menu file (y/n)? ";

struct Kind {
  int fat_type;
  bool mbr;
};

void PrintTo(const Kind& kind, std::ostream* out) {
  *out << "FAT" << kind.fat_type << (kind.mbr ? " in an MBR partition" : " superfloppy");
}

class ImageSharing : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
    image = fatimg::make_example_image(dir.file("c.img"), GetParam().fat_type, GetParam().mbr);
  }
  kxtest::RunOptions options() const { return kxtest::in_folder(dir, {"KXCONFIG_DRIVE_C=" + image.path}); }
  // A run that loads name and answers the questions; act runs while it waits
  // at the save question, then the save is confirmed.
  template <typename Act>
  RunResult run_around(const std::string& name, Act act) {
    LiveRun run(kxtest::program_path(), {name}, options());
    run.send(EIGHT_ANSWERS);
    EXPECT_TRUE(run.wait_for(SAVE_PROMPT)) << run.out();
    act();
    return run.finish("y\n");
  }
  void expect_clean() {
    std::string report;
    EXPECT_EQ(fatimg::fsck(image, &report), 0) << report;
  }
  kxtest::TempDir dir;
  fatimg::Image image;
};

// ---- another program changed the image since the load ---------------------

TEST_P(ImageSharing, AnImageChangedByAnotherProgramIsRefusedWithTheOtherProgramsChangeKept) {
  kxtest::write_file(dir.file("other.mnu"), "the other program's menu file\n");
  kxtest::write_file(dir.file("new.txt"), "a file of the other program\n");
  struct Case {
    const char* what;
    std::string commands;  // mtools on the image, run from the test's folder
  } cases[] = {
      {"the resident program deleted and copied in again",
       "mcopy -i IMG ::/MENU/KXRES.EXE res.exe && mdel -i IMG ::/MENU/KXRES.EXE && "
       "mcopy -i IMG new.txt ::/NEW.TXT && mcopy -i IMG res.exe ::/MENU/KXRES.EXE"},
      {"the menu file copied over", "mcopy -o -i IMG other.mnu ::/MENU/KX.MNU"},
      {"another file copied in", "mcopy -i IMG new.txt ::/MENU/NEW.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    image = fatimg::make_example_image(dir.file("c.img"), GetParam().fat_type, GetParam().mbr);
    std::string commands = c.commands;
    for (size_t at; (at = commands.find("IMG")) != std::string::npos;)
      commands.replace(at, 3, fatimg::quote(image.mtools_name()));
    std::string changed;
    RunResult r = run_around(MENU, [&] {
      ASSERT_EQ(kxtest::shell("cd " + fatimg::quote(dir.path()) + " && " + commands), 0) << commands;
      changed = kxtest::read_file(image.path);
    });
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(ends_with(r.out, SAVE_PROMPT + "Unable to write menu file: " + MENU + "\n")) << r.out;
    EXPECT_TRUE(contains(r.err, "kxconfig: " + MENU + ": the image changed since it was loaded; nothing was written\n"))
        << r.err;
    EXPECT_FALSE(contains(r.err, "damaged")) << r.err;
    EXPECT_TRUE(kxtest::read_file(image.path) == changed) << "the run wrote into the image";
    expect_clean();
  }
}

// ---- a full image -------------------------------------------------------------

TEST_P(ImageSharing, AFullImageRefusesTheSaveAndStaysTheSameFile) {
  // One free cluster fewer than the new menu file needs beside the old one
  // (a save changes colors only: the new file is as long as the old).
  fatimg::Layout layout = fatimg::layout_of(image);
  uint64_t cluster = uint64_t{layout.bytes_per_sector} * layout.sectors_per_cluster;
  uint64_t needed = (fatimg::mread(image, "/MENU/KX.MNU").size() + cluster - 1) / cluster;
  ASSERT_GT(needed, 1u);
  std::string free_text;
  kxtest::shell("mdir -i " + fatimg::quote(image.mtools_name()) + " ::/ | grep 'bytes free'", &free_text);
  std::string digits;
  for (char c : free_text)
    if (c >= '0' && c <= '9') digits += c;
  ASSERT_FALSE(digits.empty()) << free_text;
  fatimg::mcopy_bytes_in(image, std::string(std::stoull(digits) - (needed - 1) * cluster, 'z'), "/FILLER.BIN");
  const std::string before = kxtest::read_file(image.path);
  RunResult r = kxtest::run_kxconfig({MENU}, EIGHT_ANSWERS + "y\n", options());
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(ends_with(r.out, SAVE_PROMPT + "Unable to write menu file: " + MENU + "\n")) << r.out;
  EXPECT_TRUE(contains(r.err, "the image is full")) << r.err;
  EXPECT_TRUE(kxtest::read_file(image.path) == before) << "the image changed";
  expect_clean();
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImageSharing, testing::Values(Kind{12, false}, Kind{32, true}),
                         [](const testing::TestParamInfo<Kind>& info) {
                           return "FAT" + std::to_string(info.param.fat_type) + (info.param.mbr ? "_mbr" : "_floppy");
                         });

}  // namespace
