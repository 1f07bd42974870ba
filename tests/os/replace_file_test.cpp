// The safe replacement of a file: what it keeps of the old file, where it
// puts the new one, and that no failure or signal leaves a temporary file.
#include "os/replace_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "os/fault.h"
#include "os/file_services.h"
#include "os/signals.h"
#include "tests/support/test_support.h"

namespace {

struct Replace : ::testing::Test {
  kxtest::TempDir dir;
  std::string path = dir.file("kx.mnu");
  void TearDown() override { os_fault_disarm(); }
};

// Replaces name's content by bytes. Returns 0, or -1 with nothing changed but
// what commit's renamed tells.
int replace_with(const char* name, const std::string& bytes, ReplaceFile* replace) {
  if (replace_file_begin(replace, name) != 0) return -1;
  if (os_write_all(replace->temp_fd, bytes.data(), bytes.size()) != 0) {
    replace_file_abort(replace);
    return -1;
  }
  int result = replace_file_commit(replace);
  replace_file_abort(replace);  // closes the new file that commit leaves open
  return result;
}

int replace_with(const std::string& name, const std::string& bytes) {
  static ReplaceFile replace;
  return replace_with(name.c_str(), bytes, &replace);
}

TEST_F(Replace, KeepsModeAndOwner) {
  kxtest::write_file(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), 1234, 5678), 0);
  }
  ASSERT_EQ(replace_with(path, "new"), 0);
  EXPECT_EQ(kxtest::read_file(path), "new");
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 5678u);
  }
  EXPECT_EQ(kxtest::list_dir(dir.path()), std::vector<std::string>{"kx.mnu"});
}

TEST_F(Replace, ReplacesTheTargetOfSymbolicLinksAndKeepsTheLinks) {
  ASSERT_EQ(mkdir(dir.file("real").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.file("links").c_str(), 0700), 0);
  std::string target = dir.file("real/kx.mnu");
  kxtest::write_file(target, "old");
  ASSERT_EQ(symlink("../real/kx.mnu", dir.file("links/relative").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("links/relative").c_str(), dir.file("links/absolute").c_str()), 0);
  static ReplaceFile replace;
  ASSERT_EQ(replace_with(dir.file("links/absolute").c_str(), "new", &replace), 0);
  EXPECT_EQ(std::string(replace.target_path), dir.file("links/../real/kx.mnu"));

  EXPECT_EQ(kxtest::read_file(target), "new");
  char text[256] = {};
  ASSERT_GT(readlink(dir.file("links/relative").c_str(), text, sizeof text - 1), 0);
  EXPECT_STREQ(text, "../real/kx.mnu");
  EXPECT_EQ(kxtest::list_dir(dir.file("real")), std::vector<std::string>{"kx.mnu"});
  EXPECT_EQ(kxtest::list_dir(dir.file("links")), (std::vector<std::string>{"absolute", "relative"}));
}

TEST_F(Replace, ALinkToAMissingFileGetsItsTargetCreatedUnderTheUmask) {
  ASSERT_EQ(symlink("made.mnu", path.c_str()), 0);
  mode_t mask = umask(027);
  int result = replace_with(path, "new");
  umask(mask);
  ASSERT_EQ(result, 0);
  struct stat info;
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(stat(dir.file("made.mnu").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(kxtest::read_file(dir.file("made.mnu")), "new");
}

TEST_F(Replace, NoNewFileWhereThereIsNoFolderOrTheTargetIsNoFile) {
  kxtest::write_file(dir.file("plain"), "not a folder");
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
  ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);
  const struct {
    std::string name;
    int error_number;
  } cases[] = {{dir.file("plain/kx.mnu"), ENOTDIR},
               {dir.file("folder"), EISDIR},
               {dir.file("no/such/kx.mnu"), ENOENT},
               {dir.file("loop"), ELOOP},
               {"", ENOENT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    static ReplaceFile replace;
    errno = 0;
    EXPECT_EQ(replace_file_begin(&replace, c.name.c_str()), -1);
    EXPECT_EQ(errno, c.error_number);
  }
  EXPECT_EQ(kxtest::read_file(dir.file("plain")), "not a folder");
  EXPECT_EQ(kxtest::list_dir(dir.path()), (std::vector<std::string>{"folder", "loop", "plain"}));
  EXPECT_TRUE(kxtest::list_dir(dir.file("folder")).empty());
}

// With the identity of the file that was read, only that file, unchanged,
// is replaced: never a file or link swapped in under its name.
TEST_F(Replace, OnlyTheExpectedFileUnchangedIsReplaced) {
  struct Case {
    const char* what;
    void (*swap)(const std::string& path, const std::string& other);
  };
  const Case cases[] = {
      {"a link to another file", [](const std::string& p, const std::string& o) {
         unlink(p.c_str());
         (void)!symlink(o.c_str(), p.c_str());
       }},
      {"another file", [](const std::string& p, const std::string& o) {
         kxtest::write_file(p + ".new", "swapped");
         rename((p + ".new").c_str(), p.c_str());
         (void)o;
       }},
      {"the same file grown", [](const std::string& p, const std::string&) { kxtest::write_file(p, "old and more"); }},
      {"gone", [](const std::string& p, const std::string&) { unlink(p.c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string other = dir.file("other");
    kxtest::write_file(other, "other");
    kxtest::write_file(path, "old");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    FileIdentity read_identity = file_identity(info);
    c.swap(path, other);
    std::string now = kxtest::file_exists(path) ? kxtest::read_file(path) : "";
    static ReplaceFile replace;
    EXPECT_EQ(replace_file_begin(&replace, path.c_str(), &read_identity), -1);
    EXPECT_EQ(replace.refusal, REPLACE_CHANGED);
    EXPECT_EQ(kxtest::read_file(other), "other");
    if (kxtest::file_exists(path)) {
      EXPECT_EQ(kxtest::read_file(path), now);
    }
    unlink(path.c_str());
    unlink(other.c_str());
    EXPECT_TRUE(kxtest::list_dir(dir.path()).empty());
  }
  // Unchanged, it is replaced.
  kxtest::write_file(path, "old");
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  FileIdentity read_identity = file_identity(info);
  static ReplaceFile replace;
  ASSERT_EQ(replace_file_begin(&replace, path.c_str(), &read_identity), 0);
  ASSERT_EQ(os_write_all(replace.temp_fd, "new", 3), 0);
  ASSERT_EQ(replace_file_commit(&replace), 0);
  replace_file_abort(&replace);
  EXPECT_EQ(kxtest::read_file(path), "new");
}

// Once begun, a replacement works in the folder it opened: a folder moved
// away and a link to another folder put in its place do not redirect it.
TEST_F(Replace, AFolderSwappedDuringTheReplacementDoesNotRedirectIt) {
  ASSERT_EQ(mkdir(dir.file("setup").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("elsewhere").c_str(), 0755), 0);
  std::string name = dir.file("setup/kx.mnu");
  kxtest::write_file(name, "old");
  kxtest::write_file(dir.file("elsewhere/kx.mnu"), "someone else's");
  static ReplaceFile replace;
  ASSERT_EQ(replace_file_begin(&replace, name.c_str()), 0);
  ASSERT_EQ(os_write_all(replace.temp_fd, "new", 3), 0);
  ASSERT_EQ(rename(dir.file("setup").c_str(), dir.file("moved").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("setup").c_str()), 0);
  ASSERT_EQ(replace_file_commit(&replace), 0);
  replace_file_abort(&replace);
  EXPECT_EQ(kxtest::read_file(dir.file("moved/kx.mnu")), "new");
  EXPECT_EQ(kxtest::read_file(dir.file("elsewhere/kx.mnu")), "someone else's");
  EXPECT_EQ(kxtest::list_dir(dir.file("moved")), std::vector<std::string>{"kx.mnu"});
  EXPECT_EQ(kxtest::list_dir(dir.file("elsewhere")), std::vector<std::string>{"kx.mnu"});
}

// A replacement that follows no link (a backup's name) refuses a link at
// the name, whether it stands there at begin or is swapped in before commit,
// and never writes the file the link leads to.
TEST_F(Replace, WithoutFollowingLinksALinkAtTheNameIsRefusedNeverFollowed) {
  std::string victim = dir.file("victim");
  kxtest::write_file(victim, "someone else's");
  static ReplaceFile replace;
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  EXPECT_NE(replace_file_begin(&replace, path.c_str(), nullptr, false), 0);
  ASSERT_EQ(unlink(path.c_str()), 0);

  for (bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "over a file" : "a new file");
    if (existed) kxtest::write_file(path, "old");
    ASSERT_EQ(replace_file_begin(&replace, path.c_str(), nullptr, false), 0);
    ASSERT_EQ(os_write_all(replace.temp_fd, "new", 3), 0);
    unlink(path.c_str());
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    EXPECT_NE(replace_file_commit(&replace), 0);
    EXPECT_EQ(replace.refusal, REPLACE_CHANGED);
    replace_file_abort(&replace);
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
  EXPECT_EQ(kxtest::read_file(victim), "someone else's");
  EXPECT_EQ(kxtest::list_dir(dir.path()), std::vector<std::string>{"victim"});
}

TEST_F(Replace, AbortLeavesTheTargetAndNoTemporaryFile) {
  kxtest::write_file(path, "old");
  static ReplaceFile replace;
  ASSERT_EQ(replace_file_begin(&replace, path.c_str()), 0);
  EXPECT_EQ(kxtest::list_dir(dir.path()).size(), 2u);  // the temporary file beside the target
  ASSERT_EQ(os_write_all(replace.temp_fd, "half", 4), 0);
  replace_file_abort(&replace);
  EXPECT_EQ(replace.temp_fd, -1);
  EXPECT_EQ(replace.folder_fd, -1);
  replace_file_abort(&replace);  // a second abort does nothing
  EXPECT_EQ(kxtest::read_file(path), "old");
  EXPECT_EQ(kxtest::list_dir(dir.path()), std::vector<std::string>{"kx.mnu"});
}

// Every call of a replacement made to fail in turn: the target is the old
// file or the new one, no temporary file stays, and renamed tells which.
TEST_F(Replace, EveryFailingCallLeavesTheOldFileOrTheNewAndSaysWhich) {
  std::set<std::string> kinds;
  for (long at = 1;; ++at) {
    SCOPED_TRACE("call " + std::to_string(at));
    kxtest::write_file(path, "old");
    static ReplaceFile replace;
    os_fault_arm(at, 0);
    int result = replace_with(path.c_str(), "new", &replace);
    bool fired = os_fault_fired();
    std::string what = os_fault_what();
    os_fault_disarm();
    EXPECT_EQ(kxtest::list_dir(dir.path()), std::vector<std::string>{"kx.mnu"});
    if (!fired) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(kxtest::read_file(path), "new");
      break;
    }
    kinds.insert(what);
    if (result == 0) {
      // A folder that cannot be listed for stale temporary files, and the
      // closes after the rename, lose nothing.
      EXPECT_TRUE(what == "listing" || what == "close") << what;
      EXPECT_TRUE(replace.renamed);
      EXPECT_EQ(kxtest::read_file(path), "new");
      continue;
    }
    EXPECT_EQ(kxtest::read_file(path), replace.renamed ? "new" : "old");
    EXPECT_EQ(replace.renamed, what == "fsync" && kinds.count("rename") == 1) << what;
    ASSERT_LT(at, 100);
  }
  for (const char* kind : {"open", "listing", "lock", "write", "fsync", "close", "rename"})
    EXPECT_TRUE(kinds.count(kind)) << kind;
}

TEST_F(Replace, ASignalDuringTheReplacementRemovesTheTemporaryFile) {
  // The same content again and again, so that the target is the same bytes
  // whether the signal comes before or after a rename.
  std::string content(4 << 20, 'k');
  kxtest::write_file(path, content);
  // An interrupt from the keyboard, a kill, a closed terminal, a quit from
  // the keyboard.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    pid_t pid = fork();
    if (pid == 0) {
      struct rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT's default action would dump one
      os_signals_install();
      ReplaceFile replace;
      for (;;) {
        if (replace_file_begin(&replace, path.c_str()) != 0) _exit(3);
        if (os_write_all(replace.temp_fd, content.data(), content.size()) != 0) _exit(3);
        if (replace_file_commit(&replace) != 0) _exit(3);
        replace_file_abort(&replace);
      }
    }
    // Stop the child while its temporary file is there, then end it.
    bool caught = false;
    for (int attempt = 0; attempt < 200000 && !caught; ++attempt) {
      std::vector<std::string> names = kxtest::list_dir(dir.path());
      if (names.size() < 2) continue;
      kill(pid, SIGSTOP);
      waitpid(pid, nullptr, WUNTRACED);
      if (kxtest::list_dir(dir.path()).size() == 2) {
        caught = true;
        kill(pid, signal_number);
      }
      kill(pid, SIGCONT);
    }
    if (!caught) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(caught) << "the replacement was never seen at work";
    // After the clean-up the process dies by the signal itself, so that a
    // shell sees it (and stops a loop on an interrupt).
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(kxtest::read_file(path), content);
    EXPECT_EQ(kxtest::list_dir(dir.path()), std::vector<std::string>{"kx.mnu"});
  }
}

}  // namespace
