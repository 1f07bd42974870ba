// An image drive that other programs use beside a run: mtools changing the
// image between the load and the save, an emulator's record lock on it, a
// look (--show) while a run is at its questions, and an image too full for
// the new menu file. Whatever the run refuses, it refuses before writing a
// byte: the image stays as the other program left it, and fsck.fat finds it
// clean.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fat_images.h"
#include "tests/support/live_run.h"
#include "tests/support/lock_holder.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::contains;
using kxtest::ends_with;
using kxtest::LiveRun;
using kxtest::LockKind;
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

// ---- another program holds a record lock on the image ----------------------

TEST_P(ImageSharing, AnImageUnderAnotherProcesssRecordLockIsReadButNeverWritten) {
  kxtest::write_file(dir.file("kx.mnu"), kxtest::example("dos/MENU/KX.MNU"));
  RunResult baseline = kxtest::run_kxconfig({"--show", MENU}, "", options());
  ASSERT_EQ(baseline.exit_status, 0) << baseline.err;
  struct Case {
    const char* what;
    LockKind kind;
    off_t start, length;
    std::string menu;  // the menu file loaded: in the image, or a host file recording the resident program there
  } cases[] = {
      {"a process's read lock on the whole file", LockKind::POSIX_READ, 0, 0, MENU},
      {"a process's write lock on one sector", LockKind::POSIX_WRITE, 512, 512, MENU},
      {"an open file's read locks as an emulator takes them", LockKind::OFD_READ, 100, 2, MENU},
      {"an open file's write lock", LockKind::OFD_WRITE, 0, 1, MENU},
      {"a lock on the resident program's image, the menu file on the host", LockKind::OFD_READ, 100, 2, "kx.mnu"},
  };
  const std::string refusal =
      "kxconfig: " + image.path + ": open in another program (it holds a lock on it); nothing was written\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = kxtest::read_file(image.path);
    const std::string host_menu = kxtest::read_file(dir.file("kx.mnu"));
    kxtest::LockHolder holder(image.path, c.kind, c.start, c.length);
    ASSERT_TRUE(holder.held());

    RunResult shown = kxtest::run_kxconfig({"--show", MENU}, "", options());
    EXPECT_EQ(shown.exit_status, 0) << shown.err;
    EXPECT_EQ(shown.out, baseline.out);

    // Warned before the questions; the dry run ends as the save does.
    RunResult dry = kxtest::run_kxconfig({"--dry-run", c.menu}, EIGHT_ANSWERS + "y\n", options());
    EXPECT_EQ(dry.exit_status, 1);
    EXPECT_TRUE(ends_with(dry.out, SAVE_PROMPT + "Unable to write menu file: " + c.menu + "\n")) << dry.out;
    RunResult r = kxtest::run_kxconfig({c.menu}, EIGHT_ANSWERS + "y\n", options());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(ends_with(r.out, SAVE_PROMPT + "Unable to write menu file: " + c.menu + "\n")) << r.out;
    EXPECT_TRUE(contains(r.err, "kxconfig: warning: " + image.path +
                                    ": open in another program (it holds a lock on it); the save will fail\n"))
        << r.err;
    EXPECT_TRUE(contains(r.err, refusal)) << r.err;
    EXPECT_TRUE(kxtest::read_file(image.path) == before) << "the image changed";
    EXPECT_EQ(kxtest::read_file(dir.file("kx.mnu")), host_menu);
  }
  // Once the other program lets go, the same run saves.
  RunResult r = kxtest::run_kxconfig({MENU}, EIGHT_ANSWERS + "y\n", options());
  EXPECT_TRUE(ends_with(r.out, "Saved.\nConfigured.\n")) << r.out << r.err;
  expect_clean();
}

// ---- a look beside a run ----------------------------------------------------

TEST_P(ImageSharing, AShowReadsTheImageWhileARunOnItIsAtItsQuestions) {
  RunResult before = kxtest::run_kxconfig({"--show", MENU}, "", options());
  ASSERT_EQ(before.exit_status, 0) << before.err;
  RunResult shown, json, second;
  RunResult r = run_around(MENU, [&] {
    shown = kxtest::run_kxconfig({"--show", MENU}, "", options());
    json = kxtest::run_kxconfig({"--show", "--json", MENU}, "", options());
    // Configuring stays one run at a time.
    second = kxtest::run_kxconfig({MENU}, EIGHT_ANSWERS + "y\n", options());
  });
  EXPECT_EQ(shown.exit_status, 0) << shown.err;
  EXPECT_EQ(shown.out, before.out);
  EXPECT_EQ(json.exit_status, 0) << json.err;
  EXPECT_TRUE(contains(json.out, "\"menu_file\"")) << json.out;
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_TRUE(contains(second.out, "is in use by another run")) << second.out;
  EXPECT_TRUE(ends_with(r.out, "Saved.\nConfigured.\n")) << r.out << r.err;
  RunResult after = kxtest::run_kxconfig({"--show", MENU}, "", options());
  EXPECT_NE(after.out, before.out) << "the run's save does not show";
  expect_clean();
}

// A look of another run holds the runs' own byte of the image (far past its
// end) shared while it reads; that is no other program's lock, and a run
// that meets it warns of nothing and saves once the look is over.
TEST_P(ImageSharing, ALookInProgressIsNoOtherProgramsLock) {
  constexpr off_t RUNS_BYTE = INT64_MAX - 1;
  auto look = std::make_unique<kxtest::LockHolder>(image.path, LockKind::OFD_READ, RUNS_BYTE, 1);
  ASSERT_TRUE(look->held());
  LiveRun run(kxtest::program_path(), {MENU}, options());
  run.send(EIGHT_ANSWERS);
  ASSERT_TRUE(run.wait_for(SAVE_PROMPT)) << run.out();
  look.reset();
  RunResult r = run.finish("y\n");
  EXPECT_FALSE(contains(r.err, "open in another program")) << r.err;
  EXPECT_TRUE(ends_with(r.out, "Saved.\nConfigured.\n")) << r.out << r.err;
  expect_clean();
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
