// Whole runs under injected faults: every counted call of the file services
// is made to fail in turn (N = 1, 2, ... until a run passes all of its calls),
// and each run must end cleanly: success, or the right message and status,
// with both files either as before or as a clean run leaves them, no
// temporary file left behind, and "Saved." / "Configured." only when true.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/fault_loop_scene.h"
#include "tests/support/fault_loop.h"

namespace {

using namespace fault_loop_scene;

class FaultLoop : public ::testing::TestWithParam<RunSetup> {};

TEST_P(FaultLoop, EveryInjectedFaultEndsCleanly) {
  const RunSetup& setup = GetParam();
  Outcome clean = run_with(setup, {});
  ASSERT_EQ(clean.run.exit_status, 0) << clean.run.out;
  ASSERT_TRUE(contains(clean.run.out, "Saved.\nConfigured.\n")) << clean.run.out;
  ASSERT_NE(clean.menu, setup.menu_bytes);
  ASSERT_NE(clean.resident, setup.resident_bytes);
  const std::vector<std::string> expected_files = clean.files;
  ASSERT_EQ(expected_files.size(), setup.backup ? 4u : 2u);
  if (setup.backup) {
    ASSERT_EQ(clean.menu_backup, setup.menu_bytes);
    ASSERT_EQ(clean.resident_backup, setup.resident_bytes);
  }

  const std::string& name = setup.menu_name;
  const std::vector<std::string> fatal_messages = {
      "Unable to open menu file: " + name, "Unable to read menu file: " + name, "Not enough memory.",
      "Unable to create new menu file.", "Unable to write menu file: " + name,
      "Unable to make backup: " + name + "~", "Unable to make backup: " + setup.resident_name + "~",
      // The resident program could not be read to tell whether it would be
      // patched, so its copy could not be made either.
      "Unable to make backup: " + setup.resident_name};
  int fired = 0;
  std::set<std::string> kinds;  // the kinds of call that were made to fail
  for (long n = 1; n < 100000; ++n) {
    Outcome o = run_with(setup, {"KXTEST_FAULT_AT=" + std::to_string(n)});
    SCOPED_TRACE("fault at call " + std::to_string(n) + ": " + o.report + "stdout: " + o.run.out);
    ASSERT_TRUE(contains(o.report, "calls=")) << "no fault report";
    if (contains(o.report, "fired=0")) {
      EXPECT_EQ(o.run.exit_status, 0);
      EXPECT_EQ(o.menu, clean.menu);
      EXPECT_EQ(o.resident, clean.resident);
      break;
    }
    ++fired;
    kinds.insert(kxtest::fault_kind(o.report));
    if (setup.backup) {
      // A backup that failed is not there (or, for a folder sync that
      // failed after its rename, there and whole); nothing else is left.
      EXPECT_FALSE(has_temporary(o.files)) << "a temporary file was left behind";
      expect_backups_whole(setup, o);
    } else {
      EXPECT_EQ(o.files, expected_files) << "a temporary file was left behind";
    }
    kxtest::expect_old_or_new({setup.menu_bytes, setup.resident_bytes}, {clean.menu, clean.resident},
                              {o.menu, o.resident}, o.run.out);
    if (o.run.exit_status == 1) {
      // The message is the last output, after the prompt it interrupted.
      EXPECT_TRUE(std::any_of(fatal_messages.begin(), fatal_messages.end(),
                              [&](const std::string& m) { return ends_with(o.run.out, m + "\n"); }));
      EXPECT_EQ(o.resident, setup.resident_bytes);
      if (contains(o.run.out, "Unable to make backup: ")) {
        EXPECT_EQ(o.menu, setup.menu_bytes) << "saved after a failed backup";
      }
      EXPECT_TRUE(ends_with_reason(o.run.err)) << "no reason on standard error: " << o.run.err;
    } else {
      ASSERT_EQ(o.run.exit_status, 0) << "signal " << o.run.signal;
      // A run that got through the save either patched or said it could not.
      EXPECT_TRUE(ends_with(o.run.out, "Saved.\nConfigured.\n") ||
                  ends_with(o.run.out, "Saved.\nError - Unable to configure: " + setup.recorded_path + "\n"));
      if (!contains(o.run.out, "Configured.")) {
        EXPECT_TRUE(ends_with_reason(o.run.err)) << "no reason on standard error: " << o.run.err;
      }
    }
  }
  EXPECT_GT(fired, 10) << "the loop injected almost nothing";
  std::vector<std::string> expected_kinds = {"open", "read", "alloc", "flush", "write", "fsync", "close", "rename", "lock", "listing", "attributes"};
  if (setup.on_drive) {
    expected_kinds.push_back("resolve");
  }
  for (const std::string& kind : expected_kinds) EXPECT_TRUE(kinds.count(kind)) << "no " << kind << " fault was injected";
}

// A dry run under every injected fault writes nothing, and a fault that
// ends it says why on standard error.
TEST_P(FaultLoop, EveryInjectedFaultInADryRunWritesNothingAndSaysWhy) {
  const RunSetup& setup = GetParam();
  Outcome clean = run_with(setup, {}, false, {"--dry-run"});
  ASSERT_EQ(clean.run.exit_status, 0) << clean.run.out << clean.run.err;
  ASSERT_TRUE(contains(clean.run.out, "Nothing written (dry run).")) << clean.run.out;
  int fired = 0;
  for (long n = 1; n < 100000; ++n) {
    Outcome o = run_with(setup, {"KXTEST_FAULT_AT=" + std::to_string(n)}, false, {"--dry-run"});
    SCOPED_TRACE("fault at call " + std::to_string(n) + ": " + o.report + "stdout: " + o.run.out);
    ASSERT_TRUE(contains(o.report, "calls=")) << "no fault report";
    EXPECT_EQ(o.menu, setup.menu_bytes);
    EXPECT_EQ(o.resident, setup.resident_bytes);
    EXPECT_EQ(o.files, clean.files);
    if (contains(o.report, "fired=0")) {
      EXPECT_EQ(o.run.exit_status, 0);
      break;
    }
    ++fired;
    if (o.run.exit_status != 0) {
      EXPECT_EQ(o.run.exit_status, 1) << "signal " << o.run.signal;
      EXPECT_TRUE(ends_with_reason(o.run.err)) << "no reason on standard error: " << o.run.err;
    }
  }
  EXPECT_GT(fired, 5) << "the loop injected almost nothing";
}

// A crash (SIGKILL) at each counted call inside the run: the menu file is the
// old one or the new one, whole, never a mix, and the next run removes the
// temporary file that the crash left.
TEST_P(FaultLoop, CrashAtAnyPointLeavesTheOldOrTheNewMenuFile) {
  const RunSetup& setup = GetParam();
  Outcome clean = run_with(setup, {});
  ASSERT_EQ(clean.run.exit_status, 0);
  int killed = 0, left_temporary = 0;
  for (long n = 1; n < 100000; ++n) {
    Outcome o = run_with(setup, {"KXTEST_KILL_AT=" + std::to_string(n)}, true);
    SCOPED_TRACE("killed at call " + std::to_string(n));
    if (o.run.signal != SIGKILL) {
      EXPECT_EQ(o.run.exit_status, 0);
      break;
    }
    ++killed;
    EXPECT_TRUE(o.menu == setup.menu_bytes || o.menu == clean.menu) << "menu file is a mix";
    EXPECT_TRUE(o.resident == setup.resident_bytes || o.resident == clean.resident);
    expect_backups_whole(setup, o);
    if (has_temporary(o.files)) ++left_temporary;
    // The next run goes through and removes what the killed one left.
    EXPECT_EQ(o.clean_status, 0);
    EXPECT_EQ(o.clean_files, clean.files) << "a temporary file stayed after a clean run";
  }
  EXPECT_GT(killed, 10);
  EXPECT_GT(left_temporary, 0) << "no kill fell inside a save";
}

INSTANTIATE_TEST_SUITE_P(Setups, FaultLoop, ::testing::Values(flat_setup(), drive_setup(), backup_setup()),
                         [](const ::testing::TestParamInfo<RunSetup>& info) {
                           return std::string(info.param.backup     ? "FlatFolderWithBackups"
                                              : info.param.on_drive ? "DosDrive"
                                                                    : "FlatFolder");
                         });

}  // namespace
