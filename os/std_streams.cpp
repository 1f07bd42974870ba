// fds 0 to 2 kept open, and the failed writes to standard output remembered
// and told once.
#include "os/std_streams.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "os/messages.h"

namespace {

int stdout_error = 0;   // errno of the first failed write outside stdio, or 0
bool stdout_told = false;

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

int os_stdout_finish() {
  os_stdout_flush();
  if (!std::ferror(stdout) && stdout_error == 0) return 0;
  int error = stdout_error;
  if (!stdout_told) {
    stdout_told = true;
    if (error != 0)
      warn("write error: %s", std::strerror(error));
    else
      warn("write error");
  }
  return 1;
}
