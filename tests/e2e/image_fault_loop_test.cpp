// The fault loops over an image drive: every counted call of a run on the
// example setup inside an image is made to fail in turn, and then the run is
// killed at each one. After each, mtools must read the old or the new menu
// file and resident program, whole, and fsck.fat must find the volume clean
// (after a kill: clean apart from used clusters that no file owns).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fat_images.h"
#include "tests/support/fault_loop.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::contains;
using kxtest::ends_with;
using kxtest::RunOptions;
using kxtest::RunResult;

// Makes one unharmed run to learn what the new files look like, then repeats it on fresh copies of
// a template image with a fault or a kill at call n = 1, 2, 3 and so on. run_with does one such
// run and gathers the files, the fault report and the volume checks into an Outcome. The tests
// compare that with the old bytes read in SetUp and the new ones of the unharmed run. Each loop
// ends at the first n past the run's last counted call, so the number of calls need not be known
// here.
const std::string ANSWERS = "31\n112\n14\n30\n3\n5\ny\ny\ny\n";
const std::string MENU = "C:\\MENU\\KX.MNU";
const std::string RESIDENT = "C:\\MENU\\KXRES.EXE";

struct Kind {
  int fat_type;
  bool mbr;
};

// googletest finds this by the parameter's type and prints the volume in words in failure
// messages, not as the struct's raw bytes.
void PrintTo(const Kind& kind, std::ostream* out) {
  *out << "FAT" << kind.fat_type << (kind.mbr ? " in an MBR partition" : " superfloppy");
}

struct Outcome {
  RunResult run;
  std::string menu, resident, report, fsck_report;
  bool clean = false;     // fsck.fat -n: no finding at all
  bool unowned_only = false;  // at most unowned used clusters
};

class ImageFaultLoop : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
    fatimg::Image made = fatimg::make_example_image(dir.file("template.img"), GetParam().fat_type, GetParam().mbr);
    offset = made.offset;
    old_menu = fatimg::mread(made, "/MENU/KX.MNU");
    old_resident = fatimg::mread(made, "/MENU/KXRES.EXE");
  }

  Outcome run_with(const std::vector<std::string>& env) {
    kxtest::TempDir run_dir;
    // The copy has the template's layout, so the same offset finds the volume in it.
    fatimg::Image image{run_dir.file("c.img"), offset, GetParam().fat_type};
    // EXPECT, since ASSERT returns without a value and this method must return an Outcome.
    EXPECT_EQ(fatimg::shell("cp --sparse=always " + fatimg::quote(dir.file("template.img")) + " " +
                            fatimg::quote(image.path)), 0);
    RunOptions options;
    options.cwd = run_dir.path();
    options.env = env;
    options.env.push_back("KXCONFIG_DRIVE_C=" + image.path);
    options.env.push_back("KXTEST_FAULT_REPORT=" + run_dir.file("report"));
    Outcome o;
    o.run = kxtest::run_program(kxtest::faults_program_path(), {MENU}, ANSWERS, options);
    o.menu = fatimg::mread(image, "/MENU/KX.MNU");
    o.resident = fatimg::mread(image, "/MENU/KXRES.EXE");
    o.report = kxtest::file_exists(run_dir.file("report")) ? kxtest::read_file(run_dir.file("report")) : "";
    o.clean = fatimg::fsck(image, &o.fsck_report) == 0;
    o.unowned_only = fatimg::clean_apart_from_unowned_clusters(image, nullptr);
    return o;
  }

  kxtest::TempDir dir;
  uint64_t offset = 0;
  std::string old_menu, old_resident;
};

TEST_P(ImageFaultLoop, EveryInjectedFaultEndsCleanly) {
  Outcome clean = run_with({});
  ASSERT_EQ(clean.run.exit_status, 0) << clean.run.out << clean.run.err;
  ASSERT_TRUE(contains(clean.run.out, "Saved.\nConfigured.\n")) << clean.run.out;
  ASSERT_TRUE(clean.clean) << clean.fsck_report;
  // If the save changed nothing, old and new would be the same bytes and the checks below would
  // prove nothing.
  ASSERT_NE(clean.menu, old_menu);
  ASSERT_NE(clean.resident, old_resident);
  const std::vector<std::string> fatal_messages = {
      "Unable to open menu file: " + MENU, "Unable to read menu file: " + MENU, "Not enough memory.",
      "Unable to create new menu file.", "Unable to write menu file: " + MENU};
  int fired = 0;
  std::set<std::string> kinds;
  for (long n = 1; n < 100000; ++n) {
    Outcome o = run_with({"KXTEST_FAULT_AT=" + std::to_string(n)});
    SCOPED_TRACE("fault at call " + std::to_string(n) + ": " + o.report + "stdout: " + o.run.out);
    // Must come before the fired=0 test: a missing report reads as empty and would otherwise count
    // as a fault that fired.
    ASSERT_TRUE(contains(o.report, "calls=")) << "no fault report";
    // n is past the last counted call: a run of 40 calls fires at 1 to 40 and ends the loop at 41,
    // where it must match the unharmed run.
    if (contains(o.report, "fired=0")) {
      EXPECT_EQ(o.run.exit_status, 0);
      EXPECT_EQ(o.menu, clean.menu);
      EXPECT_EQ(o.resident, clean.resident);
      break;
    }
    ++fired;
    kinds.insert(kxtest::fault_kind(o.report));
    EXPECT_TRUE(o.clean) << o.fsck_report;
    kxtest::expect_old_or_new({old_menu, old_resident}, {clean.menu, clean.resident}, {o.menu, o.resident},
                              o.run.out);
    if (o.run.exit_status == 1) {
      // A failure while the image is opened stops the run before the screen,
      // with the one line naming the drive's variable.
      bool at_start = o.run.out.rfind("KXCONFIG_DRIVE_C=", 0) == 0 &&
                      o.run.out.find('\n') == o.run.out.size() - 1;
      EXPECT_TRUE(at_start || std::any_of(fatal_messages.begin(), fatal_messages.end(), [&](const std::string& m) {
        return ends_with(o.run.out, m + "\n");
      })) << o.run.out;
      EXPECT_EQ(o.resident, old_resident);
    } else {
      ASSERT_EQ(o.run.exit_status, 0) << "signal " << o.run.signal;
      // Once the menu file is saved, a failure to configure is only reported: the status stays 0
      // and the last line tells the two ends apart.
      EXPECT_TRUE(ends_with(o.run.out, "Saved.\nConfigured.\n") ||
                  ends_with(o.run.out, "Saved.\nError - Unable to configure: " + RESIDENT + "\n"));
    }
  }
  EXPECT_GT(fired, 10) << "the loop injected almost nothing";
  // Keeps the loop from passing when faults no longer reach one of these kinds of call.
  for (const char* kind : {"open", "read", "write", "fsync", "alloc"})
    EXPECT_TRUE(kinds.count(kind)) << "no " << kind << " fault was injected";
}

TEST_P(ImageFaultLoop, CrashAtAnyPointLeavesTheOldOrTheNewFilesAndAVolumeThatChecksClean) {
  Outcome clean = run_with({});
  ASSERT_EQ(clean.run.exit_status, 0);
  int killed = 0;
  for (long n = 1; n < 100000; ++n) {
    Outcome o = run_with({"KXTEST_KILL_AT=" + std::to_string(n)});
    SCOPED_TRACE("killed at call " + std::to_string(n));
    if (o.run.signal != SIGKILL) {
      EXPECT_EQ(o.run.exit_status, 0);
      EXPECT_TRUE(o.clean) << o.fsck_report;
      break;
    }
    ++killed;
    // Each file is checked on its own, as a kill between the two updates may leave the new menu
    // file beside the old resident program.
    EXPECT_TRUE(o.menu == old_menu || o.menu == clean.menu) << "menu file is a mix";
    EXPECT_TRUE(o.resident == old_resident || o.resident == clean.resident);
    EXPECT_TRUE(o.unowned_only) << o.fsck_report;
  }
  EXPECT_GT(killed, 10);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImageFaultLoop, testing::Values(Kind{12, false}, Kind{32, true}),
                         [](const testing::TestParamInfo<Kind>& info) {
                           // Test names cannot hold the spaces that PrintTo writes; these come out
                           // as FAT12_floppy and FAT32_mbr.
                           return "FAT" + std::to_string(info.param.fat_type) + (info.param.mbr ? "_mbr" : "_floppy");
                         });

}  // namespace
