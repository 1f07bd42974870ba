// Runs that the test talks to while they run.
#include "tests/support/live_run.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace kxtest {

// The object owns the three pipe ends and the process id from here on; start_child throws before
// there is anything to own if a pipe or the fork fails.
LiveRun::LiveRun(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  Child child = start_child(program, args, options);
  pid_ = child.pid;
  in_ = child.in;
  out_ = child.out;
  err_ = child.err;
}

LiveRun::~LiveRun() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, out_, err_})
    if (fd >= 0) close(fd);
}

bool LiveRun::pump(int timeout_ms) {
  pollfd fds[2];
  int n = 0;
  // An ended stream is left out, so an index in fds does not tell which stream it is; the
  // descriptor does.
  if (out_ >= 0) fds[n++] = {out_, POLLIN, 0};
  if (err_ >= 0) fds[n++] = {err_, POLLIN, 0};
  if (n == 0) return false;
  // A timeout or a failed poll still counts as "not ended": callers loop under their own
  // deadlines.
  if (poll(fds, static_cast<nfds_t>(n), timeout_ms) <= 0) return true;
  for (int i = 0; i < n; ++i) {
    if (!fds[i].revents) continue;
    char buffer[4096];
    ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
    bool is_out = fds[i].fd == out_;
    if (got > 0) {
      (is_out ? result_.out : result_.err).append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      // Marked -1 so that neither finish nor the destructor closes the number again, when it may
      // belong to another file.
      close(fds[i].fd);
      (is_out ? out_ : err_) = -1;
    }
  }
  return out_ >= 0 || err_ >= 0;
}

// Searches all output since the start, so a text that was already printed matches at once.
bool LiveRun::wait_for(const std::string& text, int timeout_seconds) {
  double deadline = now_seconds() + timeout_seconds;
  while (result_.out.find(text) == std::string::npos) {
    if (now_seconds() > deadline || !pump(100)) return result_.out.find(text) != std::string::npos;
  }
  return true;
}

void LiveRun::send(const std::string& text) {
  size_t done = 0;
  while (in_ >= 0 && done < text.size()) {
    ssize_t n = write(in_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A program that has ended shows here as a failed write, since start_child ignores SIGPIPE;
    // the rest of text is dropped.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

RunResult LiveRun::finish(const std::string& rest) {
  send(rest);
  if (in_ >= 0) close(in_);
  in_ = -1;
  double deadline = now_seconds() + 60;
  while (pump(200))
    if (now_seconds() > deadline) kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  // The process is reaped and its id may be reused, so the destructor must not kill it.
  pid_ = -1;
  if (WIFEXITED(status)) result_.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  return result_;
}

}  // namespace kxtest
