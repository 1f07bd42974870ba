// Real limits of the host: memory that runs out for real, and a menu file of
// 100,000 menus.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/menu_fixture.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::RunOptions;
using kxtest::TempDir;
using fixture::many_menus;

// Eight empty lines, one for each question, then the y that confirms the save. An empty answer
// leaves a setting as it was, so the saved file can be compared with the loaded one.
const std::string EMPTY_ANSWERS_AND_SAVE = "\n\n\n\n\n\n\n\ny\n";

TEST(Limits, HundredThousandMenusLoadAndSaveByteForByte) {
  TempDir dir;
  const std::string original = many_menus(100000);
  kxtest::write_file(dir.file("big.mnu"), original);
  RunOptions options;
  options.cwd = dir.path();
  options.timeout_seconds = 300;
  kxtest::RunResult run = kxtest::run_kxconfig({"big.mnu"}, EMPTY_ANSWERS_AND_SAVE, options);
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_NE(run.out.find("Saved.\n"), std::string::npos);
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both huge strings on a mismatch.
  EXPECT_TRUE(kxtest::read_file(dir.file("big.mnu")) == original) << "the saved file differs";
}

TEST(Limits, MemoryThatRunsOutForRealEndsWithNotEnoughMemory) {
#ifdef KXCONFIG_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve far more address space than any limit that would test this";
#else
  TempDir dir;
  const std::string original = many_menus(60000);  // about 85 MB once loaded
  kxtest::write_file(dir.file("big.mnu"), original);
  RunOptions options;
  options.cwd = dir.path();
  // 48L << 20 is 50,331,648 bytes, well below what the loaded menus take, so an allocation has to
  // fail.
  options.address_space_limit = 48L << 20;
  kxtest::RunResult run = kxtest::run_kxconfig({"big.mnu"}, EMPTY_ANSWERS_AND_SAVE, options);
  EXPECT_EQ(run.exit_status, 1);
  // The whole output is compared, so no question may have been printed before the message.
  EXPECT_EQ(run.out, "Not enough memory.\n");
  EXPECT_TRUE(kxtest::read_file(dir.file("big.mnu")) == original);
  // No temporary file may stay behind either.
  EXPECT_EQ(kxtest::list_dir(dir.path()), std::vector<std::string>{"big.mnu"});
#endif
}

}  // namespace
