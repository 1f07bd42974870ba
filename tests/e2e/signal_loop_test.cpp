// Whole runs ended by a deadly signal at each counted call of the file
// services in turn (N = 1, 2, ... until a run passes all of its calls): the
// run dies by that signal, as a shell must see it, and the clean-up inside
// the signal handler leaves no temporary file behind and both files as
// before or as a clean run leaves them.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/e2e/fault_loop_scene.h"

namespace {

using namespace fault_loop_scene;

class SignalLoop : public ::testing::TestWithParam<RunSetup> {};

// A kill, an interrupt or a hang-up at each counted call, with the screen
// mirrored: the run dies by that very signal, and its clean-up leaves no
// temporary file and the menu file old or new, with no later run to help.
TEST_P(SignalLoop, ADeadlySignalAtAnyPointLeavesNoTemporaryFile) {
  const RunSetup& setup = GetParam();
  Outcome clean = run_with(setup, {});
  ASSERT_EQ(clean.run.exit_status, 0);
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  int ended = 0, during_save = 0;
  for (long n = 1; n < 100000; ++n) {
    int signal_number = signals[n % 3];
    Outcome o = run_with(setup, {"KXTEST_KILL_AT=" + std::to_string(n), "KXTEST_KILL_SIGNAL=" +
                                 std::to_string(signal_number), "KXCONFIG_DISPLAY=terminal", "TERM=xterm"});
    SCOPED_TRACE("signal " + std::to_string(signal_number) + " at call " + std::to_string(n));
    if (o.run.signal == 0) {
      EXPECT_EQ(o.run.exit_status, 0);
      break;
    }
    ++ended;
    EXPECT_EQ(o.run.signal, signal_number) << "not a death by the signal";
    EXPECT_TRUE(o.menu == setup.menu_bytes || o.menu == clean.menu) << "menu file is a mix";
    EXPECT_TRUE(o.resident == setup.resident_bytes || o.resident == clean.resident);
    expect_backups_whole(setup, o);
    EXPECT_FALSE(has_temporary(o.files)) << "a temporary file stayed";
    if (contains(o.run.out, "Save the new menu file (y/n)? ") && !contains(o.run.out, "Saved.")) ++during_save;
  }
  EXPECT_GT(ended, 10);
  EXPECT_GT(during_save, 0) << "no signal fell inside a save";
}

INSTANTIATE_TEST_SUITE_P(Setups, SignalLoop, ::testing::Values(flat_setup(), drive_setup(), backup_setup()),
                         [](const ::testing::TestParamInfo<RunSetup>& info) {
                           return std::string(info.param.backup     ? "FlatFolderWithBackups"
                                              : info.param.on_drive ? "DosDrive"
                                                                    : "FlatFolder");
                         });

}  // namespace
