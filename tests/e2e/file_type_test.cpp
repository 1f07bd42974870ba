// Names that lead to something other than a regular file: a FIFO or a
// device as the menu file or as the resident program is refused by its type
// and never opened (opening a FIFO releases a writer blocked on it; opening a
// device may act on it), in a configuring run and in --show alike.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/menu_fixture.h"
#include "tests/support/resident_fixture.h"
#include "tests/support/test_support.h"

namespace {

using kxtest::contains;
using kxtest::RunResult;
using kxtest::TempDir;

// A menu file in standard form that records resident as the resident program.
std::string menu_bytes(const std::string& resident) {
  fixture::Menu menu;
  menu.items = {{"~E~dit", "Edit a file"}, {"~Q~uit", ""}};
  return fixture::menu_file(fixture::header(resident), {menu}).bytes;
}

// A FIFO with a writer blocked in its open, which returns only once someone
// opens the FIFO for reading. The writer notes whether that was this test's
// own reader (released) or someone before it.
class BlockedWriter {
 public:
  explicit BlockedWriter(const std::string& path) : path_(path) {
    if (mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("mkfifo " + path);
    thread_ = std::thread([this] {
      int fd = open(path_.c_str(), O_WRONLY);
      opened_before_release_ = !released_.load();
      if (fd < 0) return;
      ssize_t ignored = write(fd, DATA, sizeof DATA - 1);
      (void)ignored;
      close(fd);
    });
  }
  ~BlockedWriter() {
    if (thread_.joinable()) release();
  }
  // Opens the FIFO for reading and returns what the writer wrote; afterwards
  // opened_early tells whether someone else had opened it first.
  std::string release() {
    released_ = true;
    std::string got;
    int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    double deadline = kxtest::now_seconds() + 10;
    while (fd >= 0 && kxtest::now_seconds() < deadline) {
      struct pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 100) < 0 && errno != EINTR) break;
      char buffer[64];
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
      if (n == 0 && got.size() >= sizeof DATA - 1) break;  // the writer closed after writing
      if (n == 0 && opened_before_release_) break;          // nobody is left to write
    }
    if (fd >= 0) close(fd);
    thread_.join();
    return got;
  }
  bool opened_early() const { return opened_before_release_; }
  static constexpr char DATA[] = "the writer's data\n";

 private:
  std::string path_;
  std::thread thread_;
  std::atomic<bool> released_{false};
  std::atomic<bool> opened_before_release_{false};
};

TEST(FileType, AFifoIsRefusedWithoutBeingOpened) {
  struct Case {
    const char* what;
    bool fifo_is_menu_file;  // else it is the resident program
    bool show;
    int status;
    std::string out_part, err_part;
  } cases[] = {
      {"menu file, run", true, false, 1, "Unable to open menu file: pipe\n", "kxconfig: pipe: not a regular file\n"},
      {"menu file, --show", true, true, 1, "Unable to open menu file: pipe\n", "kxconfig: pipe: not a regular file\n"},
      {"resident program, run", false, false, 0, "Saved.\nError - Unable to configure: pipe\n",
       "kxconfig: pipe: not a regular file\n"},
      {"resident program, --show", false, true, 0, "  block: not a regular file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string menu = menu_bytes(c.fifo_is_menu_file ? "kxres.exe" : "pipe");
    kxtest::write_file(dir.file("kx.mnu"), menu);
    kxtest::write_file(dir.file("kxres.exe"), fixture::stand_in("kx.mnu"));
    BlockedWriter writer(dir.file("pipe"));
    std::vector<std::string> args = {c.fifo_is_menu_file ? "pipe" : "kx.mnu"};
    if (c.show) args.insert(args.begin(), "--show");
    RunResult r = kxtest::run_kxconfig(args, c.show ? "" : kxtest::SAVE_CHANGES, kxtest::in_folder(dir));
    EXPECT_EQ(r.exit_status, c.status) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, c.out_part)) << r.out;
    EXPECT_TRUE(contains(r.err, c.err_part)) << r.err;
    EXPECT_EQ(writer.release(), BlockedWriter::DATA) << "the FIFO's data was consumed";
    EXPECT_FALSE(writer.opened_early()) << "the FIFO was opened";
  }
}

// A FIFO under a backup's name is refused as that backup, never opened:
// nothing is saved and the FIFO's writer still waits for its reader.
TEST(FileType, AFifoUnderABackupsNameIsRefusedWithoutBeingOpened) {
  TempDir dir;
  const std::string menu = menu_bytes("kxres.exe");
  kxtest::write_file(dir.file("kx.mnu"), menu);
  kxtest::write_file(dir.file("kxres.exe"), fixture::stand_in("kx.mnu"));
  BlockedWriter writer(dir.file("kx.mnu~"));
  RunResult r = kxtest::run_kxconfig({"--backup", "kx.mnu"}, kxtest::SAVE_CHANGES, kxtest::in_folder(dir));
  EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
  EXPECT_TRUE(kxtest::ends_with(r.out, "Unable to make backup: kx.mnu~\n")) << r.out;
  EXPECT_TRUE(kxtest::same_bytes(kxtest::read_file(dir.file("kx.mnu")), menu));
  EXPECT_EQ(writer.release(), BlockedWriter::DATA) << "the FIFO's data was consumed";
  EXPECT_FALSE(writer.opened_early()) << "the FIFO was opened";
}

// A character device is refused by its type too, whichever file it stands for.
TEST(FileType, ADeviceIsRefusedByItsType) {
  TempDir dir;
  kxtest::write_file(dir.file("kx.mnu"), menu_bytes("/dev/null"));
  const std::string refused = "kxconfig: /dev/null: not a regular file\n";
  struct Case {
    std::vector<std::string> args;
    std::string out_part, err_part;
  } cases[] = {
      {{"/dev/null"}, "Unable to open menu file: /dev/null\n", refused},
      {{"--show", "/dev/null"}, "Unable to open menu file: /dev/null\n", refused},
      {{"kx.mnu"}, "Saved.\nError - Unable to configure: /dev/null\n", refused},
      {{"--show", "kx.mnu"}, "  block: not a regular file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + (c.args.size() > 1 ? " --show" : ""));
    RunResult r = kxtest::run_kxconfig(c.args, c.args.size() > 1 ? "" : kxtest::SAVE_CHANGES, kxtest::in_folder(dir));
    EXPECT_TRUE(contains(r.out, c.out_part)) << r.out;
    EXPECT_TRUE(contains(r.err, c.err_part)) << r.err;
  }
}

}  // namespace
