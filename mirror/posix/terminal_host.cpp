// The terminal on POSIX: standard output and input as the tty driver keeps
// them.
#include "mirror/terminal_host.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "text/locale_names.h"

bool terminal_host_input_is_terminal() { return isatty(STDIN_FILENO) == 1; }

bool terminal_host_prepare_output() { return true; }

// Returns 0 once every byte is out; on -1 a part may already have been written.
int terminal_host_write(const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t written = write(STDOUT_FILENO, bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A full non-blocking output gets up to one second to drain before the next try; a longer
      // stall returns -1.
      struct pollfd ready = {STDOUT_FILENO, POLLOUT, 0};
      if (poll(&ready, 1, 1000) > 0) continue;
    }
    return -1;
  }
  return 0;
}

void terminal_host_measure(int* rows, int* columns) {
  struct winsize size = {};
  *rows = *columns = 0;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    *rows = size.ws_row;
    *columns = size.ws_col;
  }
}

// When standard output is not the controlling terminal, tcgetpgrp gives -1, which matches no
// process group: the answer is false.
bool terminal_host_in_foreground() { return tcgetpgrp(STDOUT_FILENO) == getpgrp(); }

void terminal_host_drop_unseen_input() {
  // In canonical mode FIONREAD counts whole lines only.
  int ready = 0;
  // A finished line keeps all the input, since tcflush would discard it together with the
  // unfinished rest.
  if (!terminal_host_input_is_terminal() || ioctl(STDIN_FILENO, FIONREAD, &ready) != 0 || ready > 0) return;
  tcflush(STDIN_FILENO, TCIFLUSH);
}

bool terminal_host_utf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  char saved[256] = "C";
  // A later setlocale call may overwrite this string, so it is copied before the locale changes.
  if (current != nullptr && std::strlen(current) < sizeof saved) std::strcpy(saved, current);
  bool utf8;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  } else {
    // A locale this system lacks still says what the terminal expects.
    utf8 = locale_names_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  }
  // setlocale acts on the whole process, so the saved name goes back, but only after nl_langinfo
  // has read the other locale's codeset.
  std::setlocale(LC_CTYPE, saved);
  return utf8;
}

const char* terminal_host_term() { return std::getenv("TERM"); }
