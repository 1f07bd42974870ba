// Shared helpers of the tests: scratch folders, files, runs of the program.
#include "tests/support/test_support.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace kxtest {

namespace {

// Uses lstat, so a symbolic link is itself removed and what it points to stays.
void remove_tree(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    // A test may have taken away the folder's permissions; without them its entries could not be
    // listed or removed.
    chmod(path.c_str(), 0700);
    for (const std::string& name : list_dir(path)) remove_tree(path + "/" + name);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

bool starts_with(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::vector<std::string> child_environment(const RunOptions& options) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    // Settings in the tester's own shell must not change what a run does, unless the options ask
    // for them.
    if (!options.keep_kxconfig_env && (starts_with(text, "KXCONFIG_") || starts_with(text, "KXTEST_")))
      continue;
    env.push_back(text);
  }
  for (const std::string& added : options.env) {
    // The name keeps its '=', so that adding "A=1" replaces "A=0" but leaves "AB=2". Entries of
    // options.env must therefore have the form NAME=value: without a '=' the name would be empty
    // and match every entry.
    std::string name = added.substr(0, added.find('=') + 1);
    env.erase(std::remove_if(env.begin(), env.end(),
                             [&](const std::string& e) { return starts_with(e, name.c_str()); }),
              env.end());
    env.push_back(added);
  }
  return env;
}

}  // namespace

// The monotonic clock does not jump when the system time is set, so deadlines hold. Its values
// mean something only as differences.
double now_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/kxtest-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, NUL-terminated copy.
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() { remove_tree(path_); }

// Returns the command's exit status, or -1 if it could not be started or a signal ended it. Only
// standard output is collected.
int shell(const std::string& command, std::string* out) {
  std::string full = "PATH=\"$PATH:/usr/sbin:/sbin\"; " + command;
  FILE* pipe = popen(full.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  int status = pclose(pipe);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes text one word for the shell. A quote inside closes the string, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Does not follow links, so a dangling symbolic link counts as existing.
bool file_exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (!dir) return names;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order; sorting makes lists comparable. A folder that cannot be opened
  // gives an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

// The caller owns the process and the three pipe ends returned: it must close them and wait for
// the child. program is a path, since execve does not search PATH.
Child start_child(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe failed");
  std::vector<std::string> env = child_environment(options);
  std::vector<char*> envp;
  // The pointers lead into the strings of env, which must not change or move until execve; argv
  // below works the same way.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // If the child kept the write end of its own input pipe, it would never see the end of its
    // input.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    // Comes before standard output is closed or sent to a file, so in those cases standard error
    // still reaches the test through the output pipe.
    if (options.stderr_into_stdout) dup2(1, 2);
    if (options.stdout_closed) {
      close(1);
    } else if (!options.stdout_file.empty()) {
      int fd = open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) != 1) _exit(126);
      if (fd != 1) close(fd);
    }
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.file_size_limit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.address_space_limit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                   static_cast<rlim_t>(options.address_space_limit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    // Comes last of the settings, so the folder change and the output file use the rights of the
    // test's own user. The group goes first, because after setuid the process may no longer change
    // it.
    if (options.run_as_uid >= 0) {
      if (setgid(static_cast<gid_t>(options.run_as_uid)) != 0 ||
          setuid(static_cast<uid_t>(options.run_as_uid)) != 0)
        _exit(126);
    }
    // An ignored signal stays ignored across execve, and the parent ignores SIGPIPE from its first
    // start_child on.
    signal(SIGPIPE, SIG_DFL);
    execve(argv[0], argv.data(), envp.data());
    // 127 means that the program could not be executed, 126 that a step before it failed.
    _exit(127);
  }
  // While the parent held these write ends of the outputs, reading them would never reach the end.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);
  return {pid, in_pipe[1], out_pipe[0], err_pipe[0]};
}

// Feeds the input and drains both outputs in one loop, so that neither side stays blocked on a
// full pipe while the other waits.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& stdin_text, const RunOptions& options) {
  Child child = start_child(program, args, options);
  // poll promises room for some bytes only; a blocking write of a long text would wait until all
  // of it fitted.
  fcntl(child.in, F_SETFL, O_NONBLOCK);

  RunResult result;
  size_t written = 0;
  bool in_open = true, out_open = true, err_open = true;
  // Closed at once, as there will be no last write after which the loop could close it.
  if (stdin_text.empty()) {
    close(child.in);
    in_open = false;
  }
  double deadline = now_seconds() + options.timeout_seconds;
  bool killed = false;
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {child.out, POLLIN, 0};
    if (err_open) fds[n++] = {child.err, POLLIN, 0};
    if (in_open) fds[n++] = {child.in, POLLOUT, 0};
    int ready = poll(fds, static_cast<nfds_t>(n), 200);
    // After the kill the loop goes on until both outputs end, so what was printed before the
    // timeout is kept; the result then shows SIGKILL as its signal.
    if (now_seconds() > deadline && !killed) {
      kill(child.pid, SIGKILL);
      killed = true;
    }
    if (ready <= 0) continue;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == child.in) {
        ssize_t w = write(child.in, stdin_text.data() + written, stdin_text.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // A failed write means as a rule that the program has stopped reading; that is no error of
        // the run.
        if (w < 0 || written == stdin_text.size()) {
          close(child.in);
          in_open = false;
        }
        continue;
      }
      char buffer[65536];
      ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      std::string& sink = fds[i].fd == child.out ? result.out : result.err;
      if (r > 0) {
        sink.append(buffer, static_cast<size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        close(fds[i].fd);
        (fds[i].fd == child.out ? out_open : err_open) = false;
      }
    }
  }
  // The program can close its outputs with input still unread; it must see the end of input before
  // the wait below, or it might not exit.
  if (in_open) close(child.in);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace kxtest
