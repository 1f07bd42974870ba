// The Windows back end where it differs from POSIX: which file a
// descriptor is (the volume serial number and file ID, never msvcrt's
// st_ino, which is 0 for every file), what counts as a console (a real
// console only, not NUL, which _isatty calls a terminal), the lock between
// runs (beyond the end of the file, so that another program still reads the
// bytes), and the replacement of a file that a run holds open.
#include <gtest/gtest.h>

#include <windows.h>
#undef ReplaceFile

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "os/file_services.h"
#include "os/replace_file.h"
#include "os/replace_path.h"
#include "os/std_streams.h"
#include "tests/support/test_support.h"

namespace {

FileIdentity identity_of(const std::string& path) {
  FileStatus status{};
  EXPECT_EQ(os_stat(path.c_str(), &status), 0) << path;
  return status.identity;
}

TEST(WindowsHost, TwoFilesAreNeverTheSameFileAndOneFileIsTheSameByEveryName) {
  kxtest::TempDir dir;
  kxtest::write_file(dir.file("a.mnu"), "same bytes");
  kxtest::write_file(dir.file("b.mnu"), "same bytes");
  ASSERT_EQ(_wmkdir(std::wstring(dir.path().begin(), dir.path().end()).append(L"/sub").c_str()), 0);
  FileIdentity a = identity_of(dir.file("a.mnu"));
  FileIdentity b = identity_of(dir.file("b.mnu"));
  FileIdentity folder = identity_of(dir.file("sub"));
  EXPECT_FALSE(same_file(a, b));
  EXPECT_FALSE(same_file(a, folder));
  EXPECT_NE(a.index, 0u);
  // Another spelling of the same name: case, '\' and a detour through "..".
  std::string other = dir.path() + "\\sub\\..\\A.MNU";
  EXPECT_TRUE(same_file(a, identity_of(other)));
  int fd = os_open_file(dir.file("a.mnu").c_str(), OPEN_READ);
  ASSERT_GE(fd, 0);
  FileStatus held{};
  ASSERT_EQ(os_fstat(fd, &held), 0);
  EXPECT_EQ(held.kind, FILE_KIND_REGULAR);
  EXPECT_TRUE(same_file_unchanged(held.identity, a));
  EXPECT_EQ(held.identity.size, 10);
  os_close(fd);
}

// Standard output's handle swapped for one of each kind, then put back.
bool stdout_is_terminal_with(HANDLE handle) {
  HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, handle);
  bool terminal = os_stdout_is_terminal();
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  return terminal;
}

TEST(WindowsHost, AConsoleIsATerminalAndNulOrAFileIsNot) {
  kxtest::TempDir dir;
  HANDLE file = CreateFileA(dir.file("out.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(stdout_is_terminal_with(file));
  EXPECT_FALSE(stdout_is_terminal_with(nul));
  CloseHandle(file);
  CloseHandle(nul);
  // The process's console, or one of its own. Wine gives none to a
  // process without a terminal (ctest's pipes); the end-to-end runs in tmux
  // (tests/win/run_e2e.sh) see a console there.
  HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE && AllocConsole())
    console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console can be had here";
  EXPECT_TRUE(stdout_is_terminal_with(console));
  CloseHandle(console);
}

TEST(WindowsHost, TheRunsLockKeepsOutAnotherRunButNotAReader) {
  kxtest::TempDir dir;
  std::string path = dir.file("kx.mnu");
  kxtest::write_file(path, "menu bytes");
  int first = os_open_file(path.c_str(), OPEN_READ);
  int second = os_open_file(path.c_str(), OPEN_READ_WRITE);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_EQ(os_try_lock(first), 0);
  errno = 0;
  EXPECT_EQ(os_try_lock(second), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  char bytes[16] = {};
  EXPECT_EQ(os_pread(second, bytes, sizeof bytes, 0), 10);
  EXPECT_EQ(std::string(bytes), "menu bytes");
  EXPECT_EQ(os_pwrite(second, "M", 1, 0), 1);
  EXPECT_EQ(kxtest::read_file(path), "Menu bytes");
  os_close(first);
  EXPECT_EQ(os_try_lock(second), 0);  // the lock goes with its handle
  os_close(second);
}

TEST(WindowsHost, AReplacementTakesThePlaceOfAFileHeldOpenAndLocked) {
  kxtest::TempDir dir;
  std::string path = dir.file("kx.mnu");
  kxtest::write_file(path, "old content");
  int held = os_open_file(path.c_str(), OPEN_READ);
  ASSERT_GE(held, 0);
  ASSERT_EQ(os_try_lock(held), 0);
  FileStatus old_status{};
  ASSERT_EQ(os_fstat(held, &old_status), 0);
  static ReplaceFile replace;
  ASSERT_EQ(replace_file_begin(&replace, path.c_str(), &old_status.identity), 0) << std::strerror(errno);
  ASSERT_EQ(os_write_all(replace.temp_fd, "new content", 11), 0);
  ASSERT_EQ(replace_file_commit(&replace), 0) << std::strerror(errno);
  EXPECT_TRUE(replace.renamed);
  EXPECT_EQ(kxtest::read_file(path), "new content");
  // The new file is open and locked for this run: another run is kept out.
  int other = os_open_file(path.c_str(), OPEN_READ);
  ASSERT_GE(other, 0);
  EXPECT_EQ(os_try_lock(other), -1);
  os_close(other);
  replace_file_abort(&replace);
  os_close(held);
  EXPECT_EQ(kxtest::list_dir(dir.path()), std::vector<std::string>{"kx.mnu"});
}

TEST(WindowsHost, TheDosReadOnlyAttributeRefusesAReplacementAndTheFileStays) {
  kxtest::TempDir dir;
  std::string path = dir.file("kx.mnu");
  kxtest::write_file(path, "old content");
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  static ReplaceFile replace;
  errno = 0;
  EXPECT_EQ(replace_file_begin(&replace, path.c_str()), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(os_may_write(path.c_str()), -1);
  EXPECT_EQ(kxtest::read_file(path), "old content");
  EXPECT_EQ(kxtest::list_dir(dir.path()), std::vector<std::string>{"kx.mnu"});
}

TEST(WindowsHost, HostPathsTakeBothSeparatorsAndAVolumeRootStaysARoot) {
  struct Case {
    const char* path;
    const char* folder;
    const char* base;
  };
  const Case cases[] = {
      {"C:\\MENU\\KX.MNU", "C:\\MENU", "KX.MNU"},
      {"C:/MENU/KX.MNU", "C:/MENU", "KX.MNU"},
      {"C:\\KX.MNU", "C:\\", "KX.MNU"},
      {"C:KX.MNU", "C:", "KX.MNU"},
      {"\\\\server\\share\\KX.MNU", "\\\\server\\share", "KX.MNU"},
      {"KX.MNU", ".", "KX.MNU"},
      {"\\KX.MNU", "\\", "KX.MNU"},
  };
  for (const Case& c : cases) {
    char folder[OS_PATH_MAX];
    const char* base = nullptr;
    ASSERT_EQ(split_folder_and_name(c.path, folder, sizeof folder, &base), 0) << c.path;
    EXPECT_STREQ(folder, c.folder) << c.path;
    EXPECT_STREQ(base, c.base) << c.path;
  }
  char real[OS_PATH_MAX];
  kxtest::TempDir dir;
  ASSERT_NE(os_realpath((dir.path() + "\\.").c_str(), real), nullptr);
  EXPECT_EQ(std::string(real).find('\\'), std::string::npos) << real;
  EXPECT_EQ(real[1], ':') << real;
}

}  // namespace
