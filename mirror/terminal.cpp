// The one real terminal: the settings chosen for it, its size, the frames
// written to it, and putting it back when the run ends, however it ends.
#include "mirror/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "mirror/frame.h"
#include "mirror/settings.h"
#include "os/signals.h"
#include "os/std_streams.h"

namespace {

MirrorSettings mirror_settings;
MirrorState mirror_state;
MirrorFrame mirror_frame;
// Set once frames may go out; cleared for good by mirror_end or when the
// terminal stops taking bytes. Read by the signal handler.
volatile sig_atomic_t mirror_active = 0;

// Writes all of bytes to the terminal. Returns 0, or -1 when it takes no
// more (the mirror then stops; the run goes on without a screen).
int write_to_terminal(const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t written = write(STDOUT_FILENO, bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd ready = {STDOUT_FILENO, POLLOUT, 0};
      if (poll(&ready, 1, 1000) > 0) continue;
    }
    return -1;
  }
  return 0;
}

// Runs in the signal handler, and at the end of a normal run: write() only.
void restore_terminal() {
  if (!mirror_active) return;
  mirror_active = 0;
  ssize_t ignored = write(STDOUT_FILENO, MIRROR_END_BYTES, sizeof MIRROR_END_BYTES - 1);
  (void)ignored;
}

}  // namespace

const char* mirror_configure() { return mirror_choose(mirror_read_environment(), &mirror_settings); }

void mirror_start() {
  if (!mirror_settings.enabled || mirror_active) return;
  // Measured once: a resize during the run is not followed.
  struct winsize size = {};
  int rows = 0, columns = 0;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
  mirror_state_reset(mirror_state, rows, columns);
  os_signals_install();
  os_signals_add_cleanup(restore_terminal);
  mirror_active = 1;
}

void mirror_refresh(const DisplayView& view) {
  if (!mirror_active) return;
  size_t length = mirror_build_frame(mirror_state, mirror_settings, view, mirror_frame);
  if (length == 0) return;
  // Whatever the dialogue has written goes first, so that the two never mix.
  os_stdout_flush();
  // A signal in the middle of the frame would leave the terminal inside an
  // escape sequence, where the restore would be lost.
  os_signals_block();
  int result = write_to_terminal(mirror_frame.bytes, length);
  if (result != 0) {
    mirror_active = 0;
    os_stdout_write_failed(errno);
  }
  os_signals_unblock();
}

void mirror_end() {
  if (!mirror_active) return;
  os_stdout_flush();
  os_signals_block();
  restore_terminal();
  os_signals_unblock();
}
