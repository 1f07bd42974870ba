// Runs of the real program that end through fatal: the entry point's and the
// loader's messages, a refused setting, a save that fails part way, and
// read, create and memory failures injected into the test build.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/e2e/dialogue_scene.h"

namespace {

using namespace dialogue_scene;

// ---- runs that end through fatal --------------------------------------------

TEST(Fatal, MessagesOfTheEntryPointAndTheLoaderEndWithStatus1) {
  std::string name_64(60, 'n');
  name_64 += ".mnu";
  std::string name_65 = "x" + name_64;
  std::string lossy = menu_file(THREE_MENUS).bytes;
  lossy.resize(lossy.size() - 3);  // ends inside the last menu block
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string menu_bytes;  // written as kx.mnu first; empty: no file
    std::string out;         // the whole of standard output; a prefix when it ends in '*'
  } cases[] = {
      {"a name longer than 64 characters", {name_65}, "", "Menu file name longer than 64 characters: " + name_65 + "\n"},
      {"a name of 64 characters is taken whole", {name_64}, "", "Unable to open menu file: " + name_64 + "\n"},
      {"no such file", {"kx.mnu"}, "", "Unable to open menu file: kx.mnu\n"},
      {"a folder", {"."}, "", "Unable to open menu file: .\n"},
      {"not a menu file", {"kx.mnu"}, "Professional orlavex  V1.0\r\n", "'kx.mnu' is not an Orlavex file.\n"},
      {"a menu file that cannot be kept whole", {"kx.mnu"}, lossy, "'kx.mnu' cannot be loaded without loss: *"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (!c.menu_bytes.empty()) kxtest::write_file(dir.file("kx.mnu"), c.menu_bytes);
    RunOptions options;
    options.cwd = dir.path();
    RunResult r = kxtest::run_kxconfig(c.args, EIGHT_EMPTY_ANSWERS + "y\n", options);
    EXPECT_EQ(r.exit_status, 1);
    if (c.out.back() == '*') {
      std::string prefix = c.out.substr(0, c.out.size() - 1);
      EXPECT_EQ(r.out.substr(0, prefix.size()), prefix) << r.out;
      EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
    } else {
      EXPECT_EQ(r.out, c.out);
    }
    if (!c.menu_bytes.empty()) {
      EXPECT_TRUE(same_bytes(kxtest::read_file(dir.file("kx.mnu")), c.menu_bytes));
    }
  }
}

TEST(Fatal, AWrongSettingIsRefusedBeforeTheNameAndTheFiles) {
  Scene scene;
  RunOptions options;
  options.env = {"KXCONFIG_ADAPTER=nonsense"};
  // Even a name that would be refused itself: the setting is checked first.
  for (const std::string& name : {std::string("kx.mnu"), std::string(80, 'n')}) {
    RunResult r = scene.run(EIGHT_EMPTY_ANSWERS + "y\n", options, {name});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out.rfind("KXCONFIG_ADAPTER", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
  }
  scene.expect_untouched();
}

TEST(Fatal, AnEmptyMenuFileIsNoOrlavexFile) {
  TempDir dir;
  kxtest::write_file(dir.file("kx.mnu"), "");
  RunOptions options;
  options.cwd = dir.path();
  RunResult r = kxtest::run_kxconfig({"kx.mnu"}, EIGHT_EMPTY_ANSWERS + "y\n", options);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "'kx.mnu' is not an Orlavex file.\n");
  EXPECT_TRUE(same_bytes(kxtest::read_file(dir.file("kx.mnu")), ""));
}

TEST(Fatal, ASaveThatFailsPartWayLeavesTheMenuFileAsItWasAndPrintsNoSaved) {
  for (long limit : {0L, 100L, 2000L}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    Scene scene;
    ASSERT_GT(scene.menu.bytes.size(), static_cast<size_t>(limit));
    RunOptions options;
    options.file_size_limit = limit;
    RunResult r = scene.run("1\n" + std::string(7, '\n') + "y\n", options);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.signal, 0) << "a file-size limit must not kill the run";
    EXPECT_EQ(r.out, THREE_MENU_PROMPTS + "Unable to write menu file: kx.mnu\n");
    scene.expect_untouched();
  }
  // The limit exactly at the file's size is enough.
  Scene scene;
  RunOptions options;
  options.file_size_limit = static_cast<long>(scene.menu.bytes.size());
  RunResult r = scene.run(EIGHT_EMPTY_ANSWERS + "y\n", options);
  EXPECT_EQ(r.out, THREE_MENU_PROMPTS + "Saved.\nConfigured.\n");
  EXPECT_TRUE(same_bytes(scene.menu_now(), scene.menu.bytes));
}

// Faults the real system will not give on demand (a read error, no memory,
// a folder that refuses a new file even to root) are injected into the test
// build of the program: every file service and allocation is a numbered
// fault point, and call N is made to fail.
struct FaultRun {
  RunResult result;
  std::string what;  // the kind of call that failed, "" when none did
  std::string menu_after;
  std::vector<std::string> files_after;
};

FaultRun run_with_fault(long at) {
  Scene scene;
  RunOptions options;
  options.cwd = scene.dir.path();
  TempDir report_dir;  // beside the run's folder, which must hold only its two files
  std::string report = report_dir.file("report");
  options.env = {"KXTEST_FAULT_AT=" + std::to_string(at), "KXTEST_FAULT_REPORT=" + report};
  FaultRun run;
  run.result = kxtest::run_program(kxtest::faults_program_path(), {"kx.mnu"}, "1\n" + std::string(7, '\n') + "y\n",
                                   options);
  std::string line = kxtest::file_exists(report) ? kxtest::read_file(report) : "";
  if (line.find("fired=1") != std::string::npos) {
    size_t what = line.find("what=");
    run.what = line.substr(what + 5, line.find_first_of(" \n", what + 5) - what - 5);
  }
  run.menu_after = scene.menu_now();
  run.files_after = kxtest::list_dir(scene.dir.path());
  return run;
}

TEST(Fatal, InjectedReadCreateAndMemoryFailuresEndWithTheirMessages) {
  const std::string original = menu_file(THREE_MENUS).bytes;
  std::string saved_form = original;  // what the answers make of it
  fixture::MenuFile layout = menu_file(THREE_MENUS);
  for (size_t at : layout.record_offsets) saved_form[at + BACKGROUND] = 1;
  const std::vector<std::string> both_files = {"kx.mnu", "kxres.exe"};
  int read_failures = 0, create_failures = 0, memory_failures = 0;
  for (long at = 1; at < 2000; ++at) {
    FaultRun run = run_with_fault(at);
    if (run.what.empty()) break;  // the whole run passed fewer fault points
    const RunResult& r = run.result;
    bool loaded = r.out.find("Enter the background") != std::string::npos;
    bool save_asked = r.out.find("Save the new menu file") != std::string::npos;
    bool saved = r.out.find("Saved.") != std::string::npos;
    SCOPED_TRACE("fault at call " + std::to_string(at) + " (" + run.what + "): " + r.out);
    if (!loaded && run.what == "read") {
      EXPECT_EQ(r.out, "Unable to read menu file: kx.mnu\n");
      EXPECT_EQ(r.exit_status, 1);
      ++read_failures;
    }
    if (!loaded && run.what == "alloc" && r.exit_status == 1) {
      EXPECT_EQ(r.out, "Not enough memory.\n");
      ++memory_failures;
    }
    if (save_asked && !saved && run.what == "open" &&
        r.out == THREE_MENU_PROMPTS + "Unable to create new menu file.\n") {
      EXPECT_EQ(r.exit_status, 1);
      ++create_failures;
    }
    // Without "Saved." the menu file is whole: as it was, or (when only
    // the folder's sync after the rename failed) as the save made it.
    if (!saved && run.menu_after != saved_form) {
      EXPECT_TRUE(same_bytes(run.menu_after, original)) << "a failed run leaves the menu file as it was";
    }
    if (saved) {
      EXPECT_TRUE(same_bytes(run.menu_after, saved_form));
    }
    EXPECT_EQ(run.files_after, both_files) << "no temporary file is left";
  }
  EXPECT_GT(read_failures, 0);
  EXPECT_GT(memory_failures, 0);
  EXPECT_GT(create_failures, 0);
}

}  // namespace
