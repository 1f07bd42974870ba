// fds 0 to 2 kept open, and the first failed write to standard output
// remembered for the end of the run.
#include "os/std_streams.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int stdout_error = 0;   // errno of the first failed write outside stdio, or 0

}  // namespace

void os_streams_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself, as the lower ones are open.
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
}

void os_stdout_write_failed(int error) {
  if (stdout_error == 0) stdout_error = error ? error : EIO;
}

int os_stdout_flush() {
  errno = 0;
  int result = std::fflush(stdout);
  if ((result != 0 || std::ferror(stdout)) && stdout_error == 0 && errno != 0) stdout_error = errno;
  return result;
}

int os_stdout_error() {
  os_stdout_flush();
  if (stdout_error != 0) return stdout_error;
  return std::ferror(stdout) ? -1 : 0;
}
