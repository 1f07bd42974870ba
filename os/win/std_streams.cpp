// The standard streams on Windows: descriptors 0 to 2 always open and in
// binary mode (standard error's bytes go out as they are, "\n" never made
// "\r\n"), and standard output through a writer of our own. The C runtime
// has no stream with a write function of the program's (no fopencookie),
// and its stdout keeps no reason for a failed write; so the program's
// output to stdout is taken by os_stdout_write (os/std_output.cpp routes
// every stdio write to stdout there), buffered here and written with
// WriteFile on descriptor 1's handle, the first failure kept with its
// reason (GetLastError as errno).
#include "os/std_streams.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>

#include "os/win/host.h"

namespace {

int stdout_error = 0;  // errno of the first failed write to standard output, or 0

// The bytes written to standard output and not yet handed to the system.
char buffer[4096];
size_t buffered = 0;
bool by_lines = false;  // flushed at every line end (a console), else when full

bool is_console(DWORD which) {
  DWORD mode;
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Hands bytes to descriptor 1's handle; false, the failure kept, when the
// system refuses them. Once a write has failed nothing more is written, so
// that output with a piece missing from its middle cannot pass for whole.
bool write_out(const char* bytes, size_t size) {
  if (stdout_error != 0) return false;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(1));
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
    os_stdout_write_failed(EBADF);
    return false;
  }
  while (size > 0) {
    DWORD written = 0;
    DWORD chunk = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
    if (!WriteFile(handle, bytes, chunk, &written, nullptr)) {
      os_stdout_write_failed(win_errno(GetLastError()));
      return false;
    }
    if (written == 0) {
      os_stdout_write_failed(EIO);
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

bool flush_buffer() {
  size_t size = buffered;
  buffered = 0;
  return size == 0 || write_out(buffer, size);
}

void flush_at_exit() { flush_buffer(); }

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
  by_lines = os_stdout_is_terminal();
  // What is left in the buffer goes out when the process ends by exit, as
  // stdio's would.
  std::atexit(flush_at_exit);
}

void os_stdout_write(const void* bytes, size_t size) {
  const char* p = static_cast<const char*>(bytes);
  bool line_ended = by_lines && std::memchr(p, '\n', size) != nullptr;
  while (size > 0) {
    size_t take = sizeof buffer - buffered;
    if (take > size) take = size;
    std::memcpy(buffer + buffered, p, take);
    buffered += take;
    p += take;
    size -= take;
    if (buffered == sizeof buffer) flush_buffer();
  }
  if (line_ended) flush_buffer();
}

void os_stdout_write_failed(int error) {
  if (stdout_error == 0) stdout_error = error ? error : EIO;
}

int os_stdout_flush() {
  // Whatever reached the C runtime's own stdout (nothing the program writes)
  // goes out after the program's buffer, as it was written later.
  bool written = flush_buffer();
  errno = 0;
  int result = std::fflush(stdout);
  if (result != 0 && stdout_error == 0) stdout_error = errno ? errno : EIO;
  return written ? result : EOF;
}

int os_stdout_error() {
  os_stdout_flush();
  if (stdout_error != 0) return stdout_error;
  return std::ferror(stdout) ? -1 : 0;
}
