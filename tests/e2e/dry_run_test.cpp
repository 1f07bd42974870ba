// --dry-run through the real program: the whole dialogue, then at a "y" the
// changes a save would make and "Nothing written (dry run).", with both files
// left byte for byte and inode for inode; what it lists is what a real save
// then does; in a pipe the dialogue's standard output stays as it was.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/e2e/json_value.h"
#include "tests/support/fat_images.h"
#include "tests/support/menu_fixture.h"
#include "tests/support/resident_fixture.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::RunOptions;
using kxtest::RunResult;
using kxtest::TempDir;

using kxtest::example;
using kxtest::in_folder;

// A file's bytes and where and when it stands.
struct FileState {
  std::string bytes;
  ino_t inode;
  struct timespec modified;
};

FileState state_of(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return {kxtest::read_file(path), info.st_ino, info.st_mtim};
}

void expect_unchanged(const FileState& before, const std::string& path) {
  FileState now = state_of(path);
  EXPECT_TRUE(kxtest::same_bytes(now.bytes, before.bytes)) << path;
  EXPECT_EQ(now.inode, before.inode) << path;
  EXPECT_EQ(now.modified.tv_sec, before.modified.tv_sec) << path;
  EXPECT_EQ(now.modified.tv_nsec, before.modified.tv_nsec) << path;
}

const std::string EXAMPLE_PROMPTS = kxtest::prompts(31, 112, 30, 23);

// kxtest::SAVE_CHANGES: background 0 for every menu, up/down damping 3, the
// others empty (the built-in 4, 1, 0), then a "y" to the save.
const std::string& ANSWERS = kxtest::SAVE_CHANGES;

const char ANSWERS_CHANGES[] =
    "menu 1: Main Menu\n  background: 31 -> 0\n"
    "menu 2: Utilities\n  background: 48 -> 0\n"
    "menu 3: Games\n  background: 78 -> 0\n"
    "menu 4: About\n  background: 7 -> 0\n"
    "resident program: kxres.exe\n"
    "  host file: kxres.exe\n"
    "  mouse movement outside the menu: no -> yes\n"
    "  up/down damping: 5 -> 3\n"
    "  left/right damping: 5 -> 4\n"
    "  keep last pick: yes -> no\n"
    "Nothing written (dry run).\n";

class DryRun : public ::testing::Test {
 protected:
  void SetUp() override {
    kxtest::write_example(dir);
  }
  TempDir dir;
};

TEST_F(DryRun, ListsExactlyTheChangesAndWritesNothing) {
  FileState menu = state_of(dir.file("kx.mnu"));
  FileState resident = state_of(dir.file("kxres.exe"));
  for (const char* option : {"--dry-run", "-n"}) {
    SCOPED_TRACE(option);
    RunResult r = kxtest::run_kxconfig({option, "kx.mnu"}, ANSWERS, in_folder(dir));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, EXAMPLE_PROMPTS + ANSWERS_CHANGES);
    expect_unchanged(menu, dir.file("kx.mnu"));
    expect_unchanged(resident, dir.file("kxres.exe"));
    EXPECT_EQ(kxtest::list_dir(dir.path()), (std::vector<std::string>{"kx.mnu", "kxres.exe"}));
  }
}

// The real save, in a pipe: standard output as it always was, and the files
// then hold the new values that the dry run listed.
TEST_F(DryRun, WhatItListsIsWhatTheSaveDoes) {
  RunResult r = kxtest::run_kxconfig({"kx.mnu"}, ANSWERS, in_folder(dir));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, EXAMPLE_PROMPTS + "Saved.\nConfigured.\n");
  RunResult shown = kxtest::run_kxconfig({"--show", "--json"}, "", in_folder(dir));
  json::Value v = json::parse(shown.out);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(v["menus"][i]["background"].number, 0) << i;
  EXPECT_EQ(v["menus"][0]["selection"].number, 112);
  const json::Value& block = v["resident_program"]["block"];
  EXPECT_EQ(block["allow_mouse_outside"].number, 1);
  EXPECT_EQ(block["updown_damping"].number, 3);
  EXPECT_EQ(block["leftright_damping"].number, 4);
  EXPECT_EQ(block["keep_last_pick"].number, 0);
  // A second dry run with the same answers has nothing left to change.
  RunResult again = kxtest::run_kxconfig({"-n", "kx.mnu"}, "0\n\n\n\n3\n\ny\n\ny\n", in_folder(dir));
  EXPECT_EQ(again.out, kxtest::prompts(0, 112, 30, 23) + "Nothing written (dry run).\n");
}

// Values answered as they already are are not listed (background 31 is the
// first menu's already, the options are the block's); a menu file under
// another name changes the block's menu file name.
TEST_F(DryRun, UnchangedValuesAreNotListed) {
  kxtest::write_file(dir.file("other.mnu"), example("kx.mnu"));
  RunResult r = kxtest::run_kxconfig({"-n", "other.mnu"}, "31\n5\n\n\n5\n5\nn\ny\ny\n", in_folder(dir));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, EXAMPLE_PROMPTS +
                       "menu 1: Main Menu\n  selection: 112 -> 5\n"
                       "menu 2: Utilities\n  background: 48 -> 31\n  selection: 15 -> 5\n"
                       "menu 3: Games\n  background: 78 -> 31\n  selection: 47 -> 5\n"
                       "menu 4: About\n  background: 7 -> 31\n  selection: 112 -> 5\n"
                       "resident program: kxres.exe\n"
                       "  host file: kxres.exe\n"
                       "  menu file: kx.mnu -> other.mnu\n"
                       "Nothing written (dry run).\n");
}

TEST_F(DryRun, ADeclinedSavePrintsNothingMore) {
  FileState menu = state_of(dir.file("kx.mnu"));
  RunResult r = kxtest::run_kxconfig({"-n"}, "0\n\n\n\n\n\n\n\nn\n", in_folder(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, EXAMPLE_PROMPTS);
  expect_unchanged(menu, dir.file("kx.mnu"));
}

// A resident program that could not be patched: the dry run says why, and
// with --strict ends as the saving run would, with status 3.
TEST(DryRunStatus, AResidentProgramThatCannotBePatched) {
  TempDir dir;
  kxtest::write_file(dir.file("kx.mnu"), fixture::menu_file(fixture::header("kxres.exe"), {fixture::Menu{}}).bytes);
  kxtest::write_file(dir.file("kxres.exe"), fixture::filler(3000));
  const std::string changes =
      "resident program: kxres.exe\n"
      "  host file: kxres.exe\n"
      "  cannot be configured: block not found (the file holds no signature)\n"
      "Nothing written (dry run).\n";
  RunResult r = kxtest::run_kxconfig({"-n"}, "\n\n\n\n\n\n\n\ny\n", in_folder(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, kxtest::prompts(0x1f, 0x70, 0x1e, 0x30) + changes);
  RunResult strict = kxtest::run_kxconfig({"-n", "--strict"}, "\n\n\n\n\n\n\n\ny\n", in_folder(dir));
  EXPECT_EQ(strict.exit_status, 3);
  EXPECT_EQ(strict.out, r.out);

  // The real run ends the same way.
  RunResult real = kxtest::run_kxconfig({"--strict"}, "\n\n\n\n\n\n\n\ny\n", in_folder(dir));
  EXPECT_EQ(real.exit_status, 3);

  TempDir other;
  kxtest::write_file(other.file("kx.mnu"), kxtest::read_file(dir.file("kx.mnu")));
  RunResult missing = kxtest::run_kxconfig({"-n", "--strict"}, "\n\n\n\n\n\n\n\ny\n", in_folder(other));
  EXPECT_EQ(missing.exit_status, 3);
  EXPECT_NE(missing.out.find("  host file: none, not found: "), std::string::npos) << missing.out;
  EXPECT_NE(missing.out.find("  cannot be configured: no host file\nNothing written (dry run).\n"),
            std::string::npos);
}

// A save that would be refused: the dry run ends as the save would, with
// its message and status 1, and writes nothing. Root may write anywhere, so
// as root the run is made as the unprivileged user 65534.
TEST(DryRunStatus, ASaveThatWouldBeRefused) {
  TempDir dir;
  kxtest::write_example(dir);
  chmod(dir.file("kx.mnu").c_str(), 0644);
  chmod(dir.path().c_str(), 0555);
  RunOptions options = in_folder(dir);
  if (geteuid() == 0) options.run_as_uid = 65534;
  RunResult r = kxtest::run_kxconfig({"-n"}, ANSWERS, options);
  chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, EXAMPLE_PROMPTS + "Unable to create new menu file.\n");
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kx.mnu")), example("kx.mnu")));
}

// ---- the dry run tells what the real run does, for every setup ----------

// A setup built afresh for each of the two runs, in dir (made readable to
// everyone, for the runs as an unprivileged user): the arguments and the
// environment of the run.
struct Scene {
  std::vector<std::string> args;
  std::vector<std::string> env;
};

// The drive C: folder dir/c with MENU\KX.MNU and MENU\KXRES.EXE.
Scene folder_drive(const TempDir& dir) {
  kxtest::shell("mkdir -p " + kxtest::quote(dir.file("c/MENU")));
  kxtest::write_file(dir.file("c/MENU/KX.MNU"), example("dos/MENU/KX.MNU"));
  kxtest::write_file(dir.file("c/MENU/KXRES.EXE"), example("dos/MENU/kxres.exe"));
  return {{"C:\\MENU\\KX.MNU"}, {"KXCONFIG_DRIVE_C=" + dir.file("c")}};
}

// The same inside the image dir/c.img, which everyone may write.
Scene image_drive(const TempDir& dir, fatimg::Image* image = nullptr) {
  fatimg::Image made = fatimg::make_example_image(dir.file("c.img"), 12, false);
  chmod(made.path.c_str(), 0666);
  if (image) *image = made;
  return {{"C:\\MENU\\KX.MNU"}, {"KXCONFIG_DRIVE_C=" + made.path}};
}

Scene in_the_folder(const TempDir& dir) {
  kxtest::write_example(dir);
  return {{"kx.mnu"}, {}};
}

// The bytes that mdir says are free on the image.
uint64_t free_bytes(const fatimg::Image& image) {
  std::string listing;
  kxtest::shell("mdir -i " + kxtest::quote(image.mtools_name()) + " ::", &listing);
  size_t end = listing.find(" bytes free");
  uint64_t bytes = 0, scale = 1;
  for (size_t at = end; at-- > 0 && (std::isdigit(static_cast<unsigned char>(listing[at])) || listing[at] == ' ');) {
    if (listing[at] == ' ') continue;
    bytes += static_cast<uint64_t>(listing[at] - '0') * scale;
    scale *= 10;
  }
  return bytes;
}

struct PlanCase {
  const char* what;
  Scene (*build)(const TempDir&);
  bool unprivileged;  // as root: run as the user 65534
  bool saves;         // the real run saves the menu file
};

const PlanCase PLAN_CASES[] = {
    {"a folder drive", folder_drive, false, true},
    {"an image drive, as a user who may not write the current folder",
     [](const TempDir& dir) {
       Scene s = image_drive(dir);
       chmod(dir.path().c_str(), 0555);
       return s;
     },
     true, true},
    {"a resident program that may not be written",
     [](const TempDir& dir) {
       Scene s = in_the_folder(dir);
       chmod(dir.path().c_str(), 0777);
       chmod(dir.file("kx.mnu").c_str(), 0666);
       chmod(dir.file("kxres.exe").c_str(), 0444);
       return s;
     },
     true, true},
    {"a menu folder that may not be written",
     [](const TempDir& dir) {
       Scene s = in_the_folder(dir);
       chmod(dir.file("kx.mnu").c_str(), 0666);
       chmod(dir.path().c_str(), 0555);
       return s;
     },
     true, false},
    {"the DOS read-only attribute on the menu file",
     [](const TempDir& dir) {
       fatimg::Image image;
       Scene s = image_drive(dir, &image);
       fatimg::mattrib(image, "+r", "/MENU/KX.MNU");
       return s;
     },
     false, false},
    {"the DOS read-only attribute on the resident program",
     [](const TempDir& dir) {
       fatimg::Image image;
       Scene s = image_drive(dir, &image);
       fatimg::mattrib(image, "+r", "/MENU/KXRES.EXE");
       return s;
     },
     false, true},
    {"a full image",
     [](const TempDir& dir) {
       fatimg::Image image;
       Scene s = image_drive(dir, &image);
       fatimg::mcopy_bytes_in(image, std::string(free_bytes(image), 'x'), "/FILL.BIN");
       return s;
     },
     false, false},
    {"a backup whose name is a folder",
     [](const TempDir& dir) {
       Scene s = in_the_folder(dir);
       mkdir(dir.file("kx.mnu~").c_str(), 0755);
       s.args.insert(s.args.begin(), "--backup");
       return s;
     },
     false, false},
    {"a backup inside an image",
     [](const TempDir& dir) {
       Scene s = image_drive(dir);
       s.args.insert(s.args.begin(), "--backup");
       return s;
     },
     false, false},
};

// What ended the dialogue: the line after the save question, the dry run's
// "Nothing written" and the real run's "Saved." both read as "written".
std::string outcome(const std::string& out) {
  const std::string prompt = "Save the new menu file (y/n)? ";
  size_t at = out.find(prompt);
  if (at == std::string::npos) return "no save question";
  std::string line = out.substr(at + prompt.size(), out.find('\n', at) - at - prompt.size());
  if (line == "Saved." || out.find("Nothing written (dry run).\n", at) != std::string::npos) return "written";
  return line;
}

// The reason of a refused run: its last line on standard error,
// "kxconfig: SUBJECT: REASON", without the subject (the real run names the
// menu file where the plan may name its folder).
std::string refusal_reason(const std::string& err) {
  size_t end = err.size();
  if (end > 0 && err[end - 1] == '\n') --end;
  size_t start = err.rfind('\n', end == 0 ? 0 : end - 1);
  std::string line = err.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
  const std::string prefix = "kxconfig: ";
  if (line.rfind(prefix, 0) != 0) return "no reason line: " + line;
  size_t after_subject = line.find(": ", prefix.size());
  return after_subject == std::string::npos ? "no subject: " + line : line.substr(after_subject + 2);
}

// Runs the setup of c twice, for real and as a dry run, each in a fresh
// folder, and expects the same status and outcome, and for a refused save
// the same reason, told before the questions too; tidy undoes what the
// setup did that the folder's removal cannot.
void expect_dry_run_as_real_run(const PlanCase& c, void (*tidy)(const TempDir&) = nullptr) {
  SCOPED_TRACE(c.what);
  RunResult runs[2];
  for (int dry = 0; dry < 2; ++dry) {
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    Scene setup = c.build(dir);
    std::vector<std::string> args = setup.args;
    args.insert(args.begin(), "--strict");  // a patch that fails ends with status 3
    if (dry) args.insert(args.begin(), "--dry-run");
    RunOptions options = in_folder(dir, setup.env);
    if (c.unprivileged && geteuid() == 0) options.run_as_uid = 65534;
    runs[dry] = kxtest::run_kxconfig(args, ANSWERS, options);
    chmod(dir.path().c_str(), 0700);
    if (tidy) tidy(dir);
  }
  const RunResult& real = runs[0];
  const RunResult& dry = runs[1];
  EXPECT_EQ(dry.exit_status, real.exit_status) << "dry run:\n" << dry.out << dry.err << "real run:\n" << real.out << real.err;
  EXPECT_EQ(outcome(dry.out), outcome(real.out)) << dry.out << real.out;
  EXPECT_EQ(outcome(real.out) == "written", c.saves) << real.out << real.err;
  if (real.exit_status != 1) return;  // a failed patch's reason is the dry run's output line
  const std::string reason = refusal_reason(real.err);
  EXPECT_EQ(refusal_reason(dry.err), reason) << "dry run:\n" << dry.err << "real run:\n" << real.err;
  EXPECT_NE(real.err.find(": " + reason + "; the save will fail\n"), std::string::npos) << real.err;
}

TEST(DryRunStatus, EqualsTheRealRunForEverySetup) {
  if (!fatimg::tools_available()) GTEST_SKIP() << "dosfstools or mtools missing";
  for (const PlanCase& c : PLAN_CASES) expect_dry_run_as_real_run(c);
}

// chattr's flags on a file or folder of the dialogue's folder (root only, on
// a file system that keeps them).
bool chattr(const TempDir& dir, const char* flags, const char* name) {
  return kxtest::shell(std::string("chattr ") + flags + " " + kxtest::quote(dir.file(name)) + " 2>/dev/null") == 0;
}

Scene in_the_folder_with(const TempDir& dir, const char* name) {
  Scene s = in_the_folder(dir);
  EXPECT_TRUE(chattr(dir, name[0] == 'i' ? "+i" : "+a", name + 1)) << name;
  return s;
}

// An append-only or immutable menu file or folder cannot be replaced (the
// rename is refused), an append-only resident program cannot be patched in
// place: the dry run and the warnings must know it before the save finds it.
const PlanCase FLAG_CASES[] = {
    {"an append-only menu file", [](const TempDir& dir) { return in_the_folder_with(dir, "akx.mnu"); }, false, false},
    {"an immutable menu file", [](const TempDir& dir) { return in_the_folder_with(dir, "ikx.mnu"); }, false, false},
    {"an append-only menu folder", [](const TempDir& dir) { return in_the_folder_with(dir, "a."); }, false, false},
    {"an append-only resident program", [](const TempDir& dir) { return in_the_folder_with(dir, "akxres.exe"); },
     false, true},
};

TEST(DryRunStatus, EqualsTheRealRunForTheFlagsThatChattrSets) {
  {
    TempDir probe;
    kxtest::write_file(probe.file("f"), "x");
    bool settable = chattr(probe, "+a", "f");
    chattr(probe, "-a", "f");
    if (!settable) GTEST_SKIP() << "no chattr +a here (needs root, e2fsprogs and a file system that keeps it)";
  }
  for (const PlanCase& c : FLAG_CASES)
    expect_dry_run_as_real_run(c, [](const TempDir& dir) {
      kxtest::shell("chattr -R -ai " + kxtest::quote(dir.path()) + " 2>/dev/null");
    });
}

}  // namespace
