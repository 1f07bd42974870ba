// The standard streams on Windows: descriptors 0 to 2 always open and in
// binary mode (the dialogue's bytes go out as they are, "\n" never made
// "\r\n"), standard output buffered as on POSIX, and the first failed write
// to it remembered for the end of the run.
#include "os/std_streams.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

int stdout_error = 0;  // errno of the first failed write to standard output, or 0

bool is_console(DWORD which) {
  DWORD mode;
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

// A console, not a character device such as NUL (which _isatty takes for a
// terminal too).
bool os_stdin_is_terminal() { return is_console(STD_INPUT_HANDLE); }
bool os_stdout_is_terminal() { return is_console(STD_OUTPUT_HANDLE); }

void os_streams_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) >= 0) continue;
    int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened >= 0 && opened != fd) {
      _dup2(opened, fd);
      _close(opened);
    }
  }
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
  std::setvbuf(stdout, nullptr, os_stdout_is_terminal() ? _IOLBF : _IOFBF, BUFSIZ);
}

void os_stdout_write_failed(int error) {
  if (stdout_error == 0) stdout_error = error ? error : EIO;
}

int os_stdout_flush() {
  errno = 0;
  int result = std::fflush(stdout);
  if ((result != 0 || std::ferror(stdout)) && stdout_error == 0) stdout_error = errno ? errno : EIO;
  return result;
}

int os_stdout_error() {
  os_stdout_flush();
  if (stdout_error != 0) return stdout_error;
  return std::ferror(stdout) ? -1 : 0;
}
