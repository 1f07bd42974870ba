// Bad inputs through the real program, as one table: every refusal of the
// reader, menu files that are not regular files, resident paths that cannot
// be patched, and file names that a shell would interpret.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/menu_fixture.h"
#include "tests/support/resident_fixture.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::RunOptions;
using kxtest::TempDir;

using fixture::BANNER;
const std::string HEADER = fixture::header("kxres.exe", "second", std::string("\x01\x00", 2));
const size_t MENUS_AT = HEADER.size();  // 66

using fixture::RECORD_SIZE;

// A record of zeros but for its string slots, with items slots in use.
std::string record(int items) {
  fixture::Menu menu;
  menu.filler = fixture::Filler::ZEROS;
  menu.items.assign(static_cast<size_t>(items), {"", ""});
  return fixture::record(menu);
}

std::string items(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "Item " + std::to_string(i) + "\nAbout it\n";
  return lines;
}

std::string loss(const std::string& name, const std::string& reason, size_t at) {
  return "'" + name + "' cannot be loaded without loss: " + reason + " (at byte " + std::to_string(at) + ").\n";
}

struct BadInput {
  const char* what;
  std::function<std::string(const TempDir&)> make;  // prepares the folder, returns the menu file name
  std::string expected_out_end;                      // how standard output must end
  int exit_status;
};

std::string menu_named(const TempDir& dir, const std::string& name, const std::string& bytes) {
  kxtest::write_file(dir.file(name), bytes);
  return name;
}

const std::string SAVE_ANSWERS = "\n\n\n\n\n\n\n\ny\n";

TEST(BadInput, EachIsRefusedWithItsMessageAndNothingChanges) {
  const std::string long_path(65, 'p');
  const std::string item26 = HEADER + record(25) + "Full\n" + items(26) + "$end$\n";
  const size_t item26_at = MENUS_AT + RECORD_SIZE + 5 + (items(25)).size();
  const BadInput cases[] = {
      {"resident path line over 64 characters",
       [&](const TempDir& d) { return menu_named(d, "a.mnu", BANNER + long_path + "\nsecond\n\x01"); },
       loss("a.mnu", "header line longer than 64 characters", BANNER.size()), 1},
      {"second header line over 64 characters",
       [&](const TempDir& d) { return menu_named(d, "a.mnu", BANNER + "kxres.exe\n" + long_path + "\n"); },
       loss("a.mnu", "header line longer than 64 characters", BANNER.size() + 10), 1},
      {"title of 255 bytes",
       [&](const TempDir& d) {
         return menu_named(d, "a.mnu", HEADER + record(0) + std::string(255, 't') + "\n$end$\n");
       },
       loss("a.mnu", "line longer than 254 bytes", MENUS_AT + RECORD_SIZE), 1},
      {"NUL inside an item line",
       [&](const TempDir& d) {
         return menu_named(d, "a.mnu", HEADER + record(1) + "T\n" + std::string("It\0em\n", 6) + "d\n$end$\n");
       },
       loss("a.mnu", "NUL byte inside a line", MENUS_AT + RECORD_SIZE + 2), 1},
      {"26 items in one menu", [&](const TempDir& d) { return menu_named(d, "a.mnu", item26); },
       loss("a.mnu", "more than 25 items in one menu", item26_at), 1},
      {"file ends inside a menu",
       [&](const TempDir& d) { return menu_named(d, "a.mnu", HEADER + record(1) + "T\nItem\n"); },
       loss("a.mnu", "file ends inside a menu", MENUS_AT), 1},
      {"empty file", [&](const TempDir& d) { return menu_named(d, "a.mnu", ""); },
       "'a.mnu' is not an Orlavex file.\n", 1},
      {"first line begins with NUL",
       [&](const TempDir& d) { return menu_named(d, "a.mnu", std::string("\0rofessional", 12) + "\n"); },
       "'a.mnu' is not an Orlavex file.\n", 1},
      {"banner in lower case",
       [&](const TempDir& d) { return menu_named(d, "a.mnu", "professional orlavex  v1.0\r\n"); },
       "'a.mnu' is not an Orlavex file.\n", 1},
      {"a folder as the menu file",
       [&](const TempDir& d) {
         mkdir(d.file("folder.mnu").c_str(), 0700);
         return std::string("folder.mnu");
       },
       "Unable to open menu file: folder.mnu\n", 1},
      {"a FIFO as the menu file (refused, not waited on)",
       [&](const TempDir& d) {
         mkfifo(d.file("pipe.mnu").c_str(), 0600);
         return std::string("pipe.mnu");
       },
       "Unable to open menu file: pipe.mnu\n", 1},
      {"a device as the menu file", [&](const TempDir&) { return std::string("/dev/zero"); },
       "Unable to open menu file: /dev/zero\n", 1},
      {"a resident path that is a folder",
       [&](const TempDir& d) {
         mkdir(d.file("kxres.exe").c_str(), 0700);
         return menu_named(d, "a.mnu", HEADER);
       },
       "Saved.\nError - Unable to configure: kxres.exe\n", 0},
      {"a resident path that is a FIFO (refused, not waited on)",
       [&](const TempDir& d) {
         mkfifo(d.file("kxres.exe").c_str(), 0600);
         return menu_named(d, "a.mnu", HEADER);
       },
       "Saved.\nError - Unable to configure: kxres.exe\n", 0},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string name = c.make(dir);
    std::vector<std::string> before = kxtest::list_dir(dir.path());
    std::string bytes_before =
        kxtest::file_exists(dir.file(name)) && name.find('/') == std::string::npos && name != "folder.mnu" &&
                name != "pipe.mnu"
            ? kxtest::read_file(dir.file(name))
            : "";
    RunOptions options;
    options.cwd = dir.path();
    options.timeout_seconds = 20;
    kxtest::RunResult run = kxtest::run_kxconfig({name}, SAVE_ANSWERS, options);
    EXPECT_EQ(run.signal, 0) << "killed: the program hung or crashed";
    EXPECT_EQ(run.exit_status, c.exit_status) << run.out;
    EXPECT_TRUE(run.out.size() >= c.expected_out_end.size() &&
                run.out.compare(run.out.size() - c.expected_out_end.size(), std::string::npos,
                                c.expected_out_end) == 0)
        << "stdout: " << run.out;
    EXPECT_EQ(kxtest::list_dir(dir.path()), before) << "a file was made or removed";
    if (c.exit_status == 1 && !bytes_before.empty()) {
      EXPECT_TRUE(kxtest::read_file(dir.file(name)) == bytes_before) << "the menu file changed";
    }
  }
}

// Root reads a file whatever its permission bits say, so as root the run is
// made as the unprivileged user 65534 in a folder that user may enter.
TEST(BadInput, ResidentFileWithoutReadPermissionIsNotPatched) {
  TempDir dir;
  RunOptions options;
  if (geteuid() == 0) {
    options.run_as_uid = 65534;
    chmod(dir.path().c_str(), 0777);
  }
  std::string resident = std::string(200, 'x') + fixture::SIGNATURE + std::string(200, 'y');
  kxtest::write_file(dir.file("kxres.exe"), resident);
  chmod(dir.file("kxres.exe").c_str(), 0222);
  kxtest::write_file(dir.file("a.mnu"), HEADER);
  chmod(dir.file("a.mnu").c_str(), 0666);
  options.cwd = dir.path();
  kxtest::RunResult run = kxtest::run_kxconfig({"a.mnu"}, SAVE_ANSWERS, options);
  chmod(dir.file("kxres.exe").c_str(), 0600);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.out.find("Saved.\nError - Unable to configure: kxres.exe\n"), std::string::npos) << run.out;
  EXPECT_TRUE(kxtest::read_file(dir.file("kxres.exe")) == resident);
}

// Names are file names and nothing else: no shell ever sees them.
TEST(BadInput, NamesAShellWouldInterpretAreOnlyFileNames) {
  const std::string names[] = {"a;touch x.mnu", "$(touch y).mnu", "`touch z`.mnu", "a b|c>d.mnu", "*.mnu",
                               "-dash.mnu"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TempDir dir;
    kxtest::write_file(dir.file(name), HEADER);
    RunOptions options;
    options.cwd = dir.path();
    std::vector<std::string> args = {name};
    if (name[0] == '-') args = {"--", name};
    kxtest::RunResult run = kxtest::run_kxconfig(args, SAVE_ANSWERS, options);
    EXPECT_EQ(run.exit_status, 0) << run.out;
    EXPECT_NE(run.out.find("Saved.\n"), std::string::npos) << run.out;
    EXPECT_EQ(kxtest::list_dir(dir.path()), std::vector<std::string>{name});

    TempDir empty;
    options.cwd = empty.path();
    run = kxtest::run_kxconfig(args, SAVE_ANSWERS, options);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "Unable to open menu file: " + name + "\n");
    EXPECT_TRUE(kxtest::list_dir(empty.path()).empty());
  }
}

}  // namespace

namespace {

// A menu file that may not be written, and a folder in which no new file can
// be made: the save is refused before anything is written. As root the run
// is made as the unprivileged user 65534, whom the permission bits stop.
TEST(BadInput, SaveWhereTheUserMayNotWriteIsRefusedAndChangesNothing) {
  struct Case {
    const char* what;
    mode_t folder_mode, file_mode;
  } cases[] = {{"read-only menu file", 0777, 0444}, {"read-only folder", 0555, 0666}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    kxtest::write_file(dir.file("a.mnu"), HEADER);
    chmod(dir.file("a.mnu").c_str(), c.file_mode);
    chmod(dir.path().c_str(), c.folder_mode);
    RunOptions options;
    options.cwd = dir.path();
    if (geteuid() == 0) options.run_as_uid = 65534;
    kxtest::RunResult run = kxtest::run_kxconfig({"a.mnu"}, SAVE_ANSWERS, options);
    chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(run.exit_status, 1);
    const std::string refusal = "Unable to create new menu file.\n";
    EXPECT_TRUE(run.out.size() > refusal.size() &&
                run.out.compare(run.out.size() - refusal.size(), std::string::npos, refusal) == 0)
        << run.out;
    EXPECT_EQ(run.out.find("Saved."), std::string::npos);
    EXPECT_TRUE(kxtest::read_file(dir.file("a.mnu")) == HEADER);
    EXPECT_EQ(kxtest::list_dir(dir.path()), std::vector<std::string>{"a.mnu"});
  }
}

}  // namespace
