// Switching the emulated PC on from the environment, what its display shows,
// and what happens to the display when the run ends: the mirror's last frame
// and the screen dump.
#include "pc/machine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mirror/terminal.h"
#include "os/file_services.h"
#include "os/messages.h"
#include "pc/display.h"
#include "pc/hardware.h"

namespace {

bool started = false;
int dump_fd = -1;
const char* dump_name = nullptr;
bool dump_regular = false;  // the dump is a regular file (dump_identity)
FileIdentity dump_identity = {};
char message[320];

// Writes page 0 as the display shows it into the dump file opened at start.
// A dump that cannot be written whole is removed, so that no script reads a
// part of a screen; the failure is told on standard error and the run's own
// outcome (its files, its exit status) stands.
void write_screen_dump() {
  if (dump_fd < 0) return;
  DisplayView view = pc_display_view();
  size_t size = static_cast<size_t>(view.rows) * view.columns * 2;
  const uint8_t* bytes = view.cells;
  int error = os_plain_write(dump_fd, bytes, size) != 0 ? errno : 0;
  if (os_plain_close(dump_fd) != 0 && error == 0) error = errno;
  dump_fd = -1;
  if (error) {
    // Only the regular file this run made or emptied is removed, and only
    // while the name still leads to it: never a device or a FIFO named as
    // the dump (a full device fails every write), nor what replaced it.
    FileStatus named;
    if (dump_regular && os_stat(dump_name, &named) == 0 && same_file(named.identity, dump_identity))
      os_plain_remove(dump_name);
    warn("cannot write the screen dump %s: %s", dump_name, std::strerror(error));
  }
}

void machine_at_exit() {
  mirror_refresh(pc_display_view());
  mirror_end();
  write_screen_dump();
}

}  // namespace

const char* pc_machine_start() {
  PcProfile profile;
  const char* refusal = pc_profile_parse(std::getenv("KXCONFIG_ADAPTER"), std::getenv("KXCONFIG_MODE"),
                                         std::getenv("KXCONFIG_ROWS"), &profile);
  if (refusal) return refusal;
  const char* dump = std::getenv("KXCONFIG_SCREEN_DUMP");
  if (dump && dump[0] == '\0') return "KXCONFIG_SCREEN_DUMP must name the file for the screen dump (not '')";
  refusal = mirror_configure();
  if (refusal) return refusal;
  if (dump) {
    // Made now, so that a dump that cannot be written stops the run before
    // anything else is written, and no stale dump outlives a run.
    int fd = os_plain_create(dump);
    if (fd < 0) {
      std::snprintf(message, sizeof message, "KXCONFIG_SCREEN_DUMP must name a file that can be written (%.200s: %s)",
                    dump, std::strerror(errno));
      return message;
    }
    dump_fd = fd;
    dump_name = dump;
    FileStatus info = {};
    dump_regular = os_fstat(fd, &info) == 0 && info.kind == FILE_KIND_REGULAR;
    dump_identity = info.identity;
  }
  pc_power_on(profile);
  started = true;
  mirror_start();
  // After mirror_start, so that this runs before whatever it registers.
  std::atexit(machine_at_exit);
  return nullptr;
}

void pc_display_refresh() {
  if (started) mirror_refresh(pc_display_view());
}

void pc_display_before_fatal() {
  if (!started) return;
  mirror_refresh(pc_display_view());
  mirror_line_ends();
}

void pc_console_wrote(const char* text, size_t length) {
  if (started) mirror_console_wrote(text, length);
}

void pc_console_await_answer() {
  if (!started) return;
  mirror_refresh(pc_display_view());
  mirror_wait_begin();
}

void pc_console_answered(const char* answer, bool line_ended) {
  if (started) mirror_wait_end(answer, line_ended);
}

DisplayView pc_display_view() {
  pc_ensure_powered();
  DisplayView view;
  view.cells = pc_memory + pc_page0();
  view.rows = pc_machine.rows;
  view.columns = pc_machine.columns;
  view.monochrome = (pc_machine.profile.mode & 0x7F) == 7;
  // The display shows the cursor at its address in page 0; past the last
  // cell it shows none.
  uint32_t index = static_cast<uint32_t>(pc_memory[BDA_CURSOR_POS + 1]) * view.columns + pc_memory[BDA_CURSOR_POS];
  view.cursor_shape = static_cast<uint16_t>(pc_memory[BDA_CURSOR_SHAPE] | (pc_memory[BDA_CURSOR_SHAPE + 1] << 8));
  if (index >= static_cast<uint32_t>(view.rows) * view.columns) {
    index = static_cast<uint32_t>(view.rows) * view.columns - 1;
    view.cursor_shape = 0x2000;
  }
  view.cursor_row = static_cast<int>(index / view.columns);
  view.cursor_col = static_cast<int>(index % view.columns);
  return view;
}
