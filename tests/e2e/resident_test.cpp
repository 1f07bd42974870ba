// The configuration block as the real program writes it into a resident
// program after a confirmed save: its bytes, where it lands in files laid out
// to mislead a simple scan, and a resident program that cannot take it whole.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/menu_fixture.h"
#include "tests/support/resident_fixture.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::RunOptions;
using kxtest::RunResult;
using kxtest::TempDir;

const std::string& SIG = fixture::SIGNATURE;

// A menu file of one menu without items whose resident program is kxres.com.
std::string one_menu_file() {
  fixture::Menu menu;
  menu.title = "Main";
  menu.colors[3] = 0x17;
  menu.filler = fixture::Filler::ZEROS;
  return fixture::header("kxres.com", "second line", std::string("\x05\x00", 2)) + fixture::block(menu);
}

using fixture::filler;

// The 130 bytes written, put together from the block's table.
std::string block(const std::string& menu_path, char outside, char updown, char leftright, char keep) {
  return fixture::resident_block(menu_path, {outside, updown, leftright, keep});
}

using fixture::with_bytes_at;

struct Scene {
  TempDir dir;
  explicit Scene(const std::string& resident, const std::string& menu_name = "kx.mnu") {
    kxtest::write_file(dir.file(menu_name), one_menu_file());
    kxtest::write_file(dir.file("kxres.com"), resident);
  }
  RunResult run(const std::vector<std::string>& args, const std::string& input, RunOptions options = {}) {
    options.cwd = dir.path();
    return kxtest::run_kxconfig(args, input, options);
  }
  std::string resident() const { return kxtest::read_file(dir.file("kxres.com")); }
};

const std::string PROMPTS = kxtest::prompts(0x1F, 0x70, 0x1E, 0x17);

TEST(ResidentBlock, LandsWholeAtTheFirstTrueSignatureWithTheAnswersInIt) {
  const struct {
    const char* name;
    std::string resident;
    size_t place;
    std::vector<std::string> args;
    std::string answers;
    std::string expected_block;
  } cases[] = {
      {"all answers empty, signature after a partial copy of its start across the first read",
       filler(4090) + "Qov1" + SIG + filler(500), 4094, {}, "\n\n\n\n\n\n\n\ny\n",
       block("kx.mnu", 1, 2, 4, 0)},
      {"every answer given, a false signature first, the block past the old end",
       filler(300) + "Qov10 " + filler(2000) + SIG + filler(9) + SIG + filler(40), 2306, {"my.mnu"},
       "1\n2\n3\n4\n12\n-3\nn\nyes\ny\n", block("my.mnu", 0, 12, static_cast<char>(253), 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene(c.resident, c.args.empty() ? "kx.mnu" : c.args[0]);
    RunResult r = scene.run(c.args, c.answers);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, PROMPTS + "Saved.\nConfigured.\n");
    std::string after = scene.resident();
    EXPECT_EQ(after, with_bytes_at(c.resident, c.place, c.expected_block));
    ASSERT_GE(after.size(), c.place + 130);
    EXPECT_EQ(after.substr(c.place + 93, 4), c.expected_block.substr(93, 4));
  }
}

// The block would make the resident program longer than the file-size limit
// allows: the write fails part way for real, the run is not killed for it,
// and the resident program is left exactly as it was.
TEST(ResidentBlock, AFileSizeLimitStopsThePatchAndLeavesTheResidentProgramAsItWas) {
  const std::string resident = filler(3000) + SIG + filler(20);
  Scene scene(resident);
  RunOptions options;
  options.file_size_limit = static_cast<long>(resident.size()) + 50;
  ASSERT_GT(options.file_size_limit, static_cast<long>(one_menu_file().size())) << "the menu file must still save";
  RunResult r = scene.run({}, "\n\n\n\n\n\n\n\ny\n", options);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, PROMPTS + "Saved.\nError - Unable to configure: kxres.com\n");
  EXPECT_EQ(scene.resident(), resident);
}

TEST(ResidentBlock, AResidentProgramThatCannotBeOpenedForWritingGivesTheErrorLine) {
  const std::string resident = filler(100) + SIG + filler(200);
  {
    SCOPED_TRACE("a folder of that name");
    Scene scene(resident);
    ASSERT_EQ(unlink(scene.dir.file("kxres.com").c_str()), 0);
    ASSERT_EQ(mkdir(scene.dir.file("kxres.com").c_str(), 0755), 0);
    RunResult r = scene.run({}, "\n\n\n\n\n\n\n\ny\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, PROMPTS + "Saved.\nError - Unable to configure: kxres.com\n");
  }
  if (geteuid() != 0) {
    SCOPED_TRACE("a read-only file");
    Scene scene(resident);
    ASSERT_EQ(chmod(scene.dir.file("kxres.com").c_str(), 0444), 0);
    RunResult r = scene.run({}, "\n\n\n\n\n\n\n\ny\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, PROMPTS + "Saved.\nError - Unable to configure: kxres.com\n");
    EXPECT_EQ(scene.resident(), resident);
  }
}

}  // namespace
