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

int stdout_error = 0;   // errno of the first failed write to standard output, or 0

// The write function of the stream that stands for standard output: the
// bytes go to fd 1 as stdio would write them, and the reason of the first
// failure is kept, wherever stdio happens to flush its buffer (stdio itself
// keeps only that an error happened, not which). Returns size, or 0 on a
// failure, as fopencookie asks.
ssize_t write_standard_output(void*, const char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(STDOUT_FILENO, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      os_stdout_write_failed(errno);
      return 0;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

}  // namespace

bool os_stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }
bool os_stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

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
  // Standard output through a stream of our own over fd 1, buffered as the
  // system's own (by lines on a terminal), so that a failed write is told
  // with its reason.
  cookie_io_functions_t functions = {nullptr, write_standard_output, nullptr, nullptr};
  if (FILE* stream = fopencookie(nullptr, "w", functions)) {
    std::setvbuf(stream, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
    stdout = stream;
  }
}

void os_stdout_write(const void* bytes, size_t size) { std::fwrite(bytes, 1, size, stdout); }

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
