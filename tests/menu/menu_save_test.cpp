// The menu file writer: the standard form it writes, and saves that cannot
// begin or fail part-way (the replacement itself: tests/os/replace_file_test).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "menu/menu_file.h"
#include "menu/menu_model.h"
#include "os/fault.h"
#include "os/signals.h"
#include "tests/support/menu_file_test.h"
#include "tests/support/menu_fixture.h"
#include "tests/support/test_support.h"

namespace {

using fixture::BANNER;

// Saves menus with write_menu_file and checks both the bytes of the file and the listing of its
// folder, which would show a leftover temporary file. The failure tests mostly write a sample
// file, read it into the global menu_table, and change its colors so that old and new contents
// differ. They then make the save fail through permissions, a size limit or an injected fault, and
// expect a whole file afterwards, never a mixture.
struct MenuSave : kxtest::MenuFileTest {};

// Sets the four attributes of each record, up to the table's null entry; entries itself is null
// when the table is empty. With 0x42 the saved result must equal sample_file(0x42).
void set_all_colors(uint8_t value) {
  for (size_t i = 0; menu_table.entries && menu_table.entries[i]; ++i) {
    menu_table.entries[i]->background_attr = value;
    menu_table.entries[i]->selection_attr = value;
    menu_table.entries[i]->hotkey_attr = value;
    menu_table.entries[i]->description_attr = value;
  }
}

// ---------------------------------------------------------------------------
// Writing

TEST_F(MenuSave, SaveWritesTheStandardForm) {
  std::strcpy(resident_program_path, "C:\\KX.EXE");
  std::strcpy(second_header_line, "");
  header_word[0] = 0xab;
  header_word[1] = 0xcd;
  MenuRecord* a = new_menu_record();
  ASSERT_NE(a, nullptr);
  a->background_attr = 7;
  char* texts[] = {copy_string("x"), copy_string("y")};
  char* descriptions[] = {nullptr, copy_string("d")};
  ASSERT_EQ(menu_set_strings(a, copy_string("A"), 2, texts, descriptions), 0);
  ASSERT_EQ(menu_table_append(a), 0);
  MenuRecord* b = new_menu_record();  // no strings at all
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(menu_table_append(b), 0);

  ASSERT_EQ(write_menu_file(path.c_str()), nullptr);
  // In the file, the bytes at the string slots only tell whether a string is present. Item j has
  // its text flag at 28 + 54 * j and its description flag at 33 + 54 * j, so item 1 uses 82 and
  // 87.
  std::string record_a(MENU_RECORD_SIZE, '\0');
  record_a[16] = 7;
  record_a[24] = 1;       // title
  record_a[28] = 1;       // item 0 text; its description holds no string
  record_a[28 + 54] = 1;  // item 1 text
  record_a[33 + 54] = 1;  // item 1 description
  // The empty second header line gives the second newline, and the two header bytes follow with no
  // line end. Item 0's missing description still takes an empty line, as does the missing title of
  // the second record.
  std::string expected = BANNER + "C:\\KX.EXE\n\n\xab\xcd" + record_a + "A\nx\n\ny\nd\n$end$\n" +
                         std::string(MENU_RECORD_SIZE, '\0') + "\n$end$\n";
  EXPECT_EQ(kxtest::read_file(path), expected);
  EXPECT_EQ(kxtest::list_dir(dir.path()), std::vector<std::string>{"kx.mnu"});
}

TEST_F(MenuSave, NoNewFileThereChangesNothing) {
  kxtest::write_file(dir.file("plain"), "not a folder");
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
  // Three ways to have no place for the file: a parent that is a plain file, a target that is
  // itself a folder, and a parent that doesn't exist.
  for (std::string name : {dir.file("plain/kx.mnu"), dir.file("folder"), dir.file("no/such/kx.mnu")}) {
    SCOPED_TRACE(name);
    const char* error = write_menu_file(name.c_str());
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "Unable to create new menu file.");
  }
  EXPECT_EQ(kxtest::read_file(dir.file("plain")), "not a folder");
  EXPECT_EQ(kxtest::list_dir(dir.path()), (std::vector<std::string>{"folder", "plain"}));
  EXPECT_TRUE(kxtest::list_dir(dir.file("folder")).empty());
}

TEST_F(MenuSave, AFileOrFolderWeMayNotWriteIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root, which may write read-only files and folders";
  std::string file = fixture::sample_file();
  kxtest::write_file(path, file);
  ASSERT_EQ(read_menu_file(path.c_str()), nullptr);
  // A rename needs write permission on the folder only, so it would replace this read-only file;
  // the save has to refuse by looking at the file itself.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_STREQ(write_menu_file(path.c_str()), "Unable to create new menu file.");
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  // Now the file is writable but its folder accepts no new entry.
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  EXPECT_STREQ(write_menu_file(path.c_str()), "Unable to create new menu file.");
  // Restored so that the folder's contents can be removed again.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  EXPECT_EQ(kxtest::read_file(path), file);
  EXPECT_EQ(kxtest::list_dir(dir.path()), std::vector<std::string>{"kx.mnu"});
}

// Runs body in a child process and gives its exit status (128 + n for a
// signal); what the child writes to fd 1 of the pipe comes back in *out.
template <typename Body>
int in_child(Body body, std::string* out) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // _exit keeps the child from running the exit handlers and flushing the stdio buffers it
    // inherited from the test process.
    _exit(body(fds[1]));
  }
  // While the parent holds a write end, the read loop would never see end of file.
  close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out->append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after draining the pipe, since a child blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(MenuSave, AFileSizeLimitFailsTheSaveAndKeepsTheOriginal) {
  std::string file = fixture::sample_file();
  kxtest::write_file(path, file);
  ASSERT_EQ(read_menu_file(path.c_str()), nullptr);
  set_all_colors(0x11);
  std::string message;
  int status = in_child(
      [&](int out) {
        os_signals_install();  // ignores SIGXFSZ, so the write itself fails
        // The limit holds for the whole process and lowers the hard limit too, which is why the
        // save runs in a child. It only bites if the saved menu is longer than 2000 bytes.
        rlimit limit{2000, 2000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const char* error = write_menu_file(path.c_str());
        if (error) (void)!write(out, error, std::strlen(error));
        return error ? 1 : 0;
      },
      &message);
  // Death by signal would give 128 or more, so 1 also shows that the save returned its error
  // normally.
  EXPECT_EQ(status, 1);
  EXPECT_EQ(message, "Unable to write menu file: " + path);
  EXPECT_EQ(kxtest::read_file(path), file);
  EXPECT_EQ(kxtest::list_dir(dir.path()), std::vector<std::string>{"kx.mnu"});
}

TEST_F(MenuSave, EveryFailingCallLeavesTheOldFileOrTheNew) {
  std::string old_file = fixture::sample_file();
  std::string new_file = fixture::sample_file(0x42);
  std::set<std::string> kinds;
  // Each round fails one call further along the read and save, until a round finishes with no
  // fault fired.
  for (long at = 1;; ++at) {
    SCOPED_TRACE("call " + std::to_string(at));
    // Written before arming, which also undoes a replacement made by the round before.
    kxtest::write_file(path, old_file);
    os_fault_arm(at, 0);
    const char* error = read_menu_file(path.c_str());
    bool loaded = error == nullptr;
    if (loaded) {
      set_all_colors(0x42);
      error = write_menu_file(path.c_str());
    }
    bool fired = os_fault_fired();
    std::string what = os_fault_what();
    // Disarmed before the checks, so that no fault is pending while they look at the file.
    os_fault_disarm();
    std::string now = kxtest::read_file(path);
    EXPECT_EQ(kxtest::list_dir(dir.path()), std::vector<std::string>{"kx.mnu"});
    if (!fired) {
      EXPECT_EQ(error, nullptr);
      EXPECT_EQ(now, new_file);
      // Guards against a loop that ends at once because hardly any calls are counted.
      ASSERT_GT(at, 10);
      break;
    }
    kinds.insert(what);
    EXPECT_TRUE(now == old_file || now == new_file);
    if (!error) continue;  // a failed close after reading loses nothing
    std::string message = error;
    if (!loaded) {
      EXPECT_EQ(now, old_file);
      EXPECT_TRUE(message == "Unable to open menu file: " + path || message == "Unable to read menu file: " + path ||
                  message == "Not enough memory.")
          << message;
    } else if (message == "Unable to create new menu file.") {
      EXPECT_TRUE(what == "open" || what == "lock") << what;  // the folder, the old file, the new one and its lock
      EXPECT_EQ(now, old_file);
    } else {
      EXPECT_EQ(message, "Unable to write menu file: " + path);
      // A failed sync can leave either file, so here only the earlier check for a whole old or new
      // file applies.
      if (what != "fsync") {
        EXPECT_EQ(now, old_file);  // only the folder's sync comes after the rename
      }
    }
    ASSERT_LT(at, 10000);
  }
  // Shows that the rounds really reached each of these kinds of call.
  for (const char* kind : {"open", "read", "alloc", "flush", "write", "fsync", "close", "rename"})
    EXPECT_TRUE(kinds.count(kind)) << kind;
}

}  // namespace
