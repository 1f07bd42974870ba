// The example DOS drive folder (examples/dos) configured end to end, as the
// README's quick start runs it: copied to a scratch folder that
// KXCONFIG_DRIVE_C names, the menu file opened as MENU/KX.MNU.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "tests/support/menu_fixture.h"
#include "tests/support/resident_fixture.h"
#include "tests/support/test_support.h"

namespace {

using fixture::BLOCK_SIZE;
using fixture::SIGNATURE;

// The bundled DOS drive's file examples/dos/NAME.
std::string example(const std::string& name) { return kxtest::example("dos/" + name); }

TEST(DosExample, ConfiguresTheStandInThroughDriveC) {
  struct Case {
    const char* answers;
    fixture::Options options;  // bytes 93 to 96 of the block afterwards
    const char* first_background;
  } cases[] = {
      {"\n\n\n\n\n\n\n\ny\n", {1, 2, 4, 0}, nullptr},
      {"27\n\n\n\n7\n3\nn\ny\ny\n", {0, 7, 3, 1}, "\x1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    kxtest::TempDir drive;
    ASSERT_EQ(mkdir(drive.file("MENU").c_str(), 0755), 0);
    kxtest::write_file(drive.file("MENU/KX.MNU"), example("MENU/KX.MNU"));
    kxtest::write_file(drive.file("MENU/kxres.exe"), example("MENU/kxres.exe"));

    kxtest::RunOptions options;
    options.cwd = drive.path();
    options.env = {"KXCONFIG_DRIVE_C=" + drive.path()};
    kxtest::RunResult r = kxtest::run_kxconfig({"MENU/KX.MNU"}, c.answers, options);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_NE(r.out.find("Saved.\nConfigured.\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");

    // The stand-in: its block rewritten whole, every other byte as shipped.
    std::string before = example("MENU/kxres.exe");
    std::string after = kxtest::read_file(drive.file("MENU/kxres.exe"));
    size_t at = before.find(SIGNATURE);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, at), before.substr(0, at));
    EXPECT_EQ(after.substr(at + BLOCK_SIZE), before.substr(at + BLOCK_SIZE));
    EXPECT_EQ(after.substr(at, BLOCK_SIZE), fixture::resident_block("C:\\MENU\\KX.MNU", c.options));

    // The menu file: saved in place, its colors as answered.
    std::string menu = kxtest::read_file(drive.file("MENU/KX.MNU"));
    if (!c.first_background) {
      EXPECT_EQ(menu, example("MENU/KX.MNU"));
    } else {
      ASSERT_EQ(menu.size(), example("MENU/KX.MNU").size());
      size_t path_line_end = menu.find('\n', menu.find('\x1a'));
      size_t first_record = menu.find('\n', path_line_end + 1) + 1 + 2;  // after the header word
      EXPECT_EQ(menu[first_record + fixture::BACKGROUND], *c.first_background);
    }
  }
}

}  // namespace
