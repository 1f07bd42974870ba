// The menu file of one run: names, the locked load, the save over the file
// that was loaded, and which file that is.
#include "menu/menu_run.h"

#include <cerrno>
#include <cstring>

#include "drive/drive_file.h"
#include "drive/file_record.h"
#include "menu/menu_file.h"
#include "os/file_services.h"
#include "os/messages.h"

namespace {

// A save of another run may swap the file for a new one between our open
// and our lock; a few tries see past that.
constexpr int LOCK_ATTEMPTS = 20;

struct MenuRun {
  int held_fd = -1;          // the menu file, open and locked for this run
  FileIdentity loaded = {};  // the file read, as it was read
  bool has_loaded = false;
  FileIdentity saved = {};   // the file written by the save
  bool has_saved = false;
};

MenuRun run;

[[noreturn]] void cannot_open(const char* name) { fatal_with("Unable to open menu file: %s", name); }

// Opens and locks name. Returns the descriptor; ends the run on failure.
int open_locked(const char* name) {
  for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
    // A FIFO or a device is refused by its type, never opened: opening one
    // acts on it.
    FileStatus held;
    int fd = os_open_regular(name, OPEN_READ, &held);
    if (fd == OPEN_NOT_REGULAR) {
      note_reason(name, "not a regular file");
      cannot_open(name);
    }
    if (fd < 0) {
      note_errno(name);
      cannot_open(name);
    }
    if (os_try_lock(fd) != 0) {
      int error_number = errno;
      if (error_number == EWOULDBLOCK) {
        note_reason(name, "in use by another run of kxconfig; nothing was changed");
        cannot_open(name);
      }
      if (!os_flock_unsupported(error_number)) {
        note_reason(name, make_message("cannot be locked for this run: %s", std::strerror(error_number)));
        cannot_open(name);
      }
      return fd;
    }
    FileStatus named;
    if (os_stat(name, &named) == 0 && same_file(named.identity, held.identity)) return fd;
    os_close(fd);  // the name was given a new file: lock that one
  }
  note_reason(name, "keeps being replaced by another program; nothing was changed");
  cannot_open(name);
}

}  // namespace

const char* set_menu_file_names(const char* host_name, const char* resident_name, char* resident_path) {
  size_t host_length = std::strlen(host_name);
  size_t length = std::strlen(resident_name);
  if (length >= static_cast<size_t>(HEADER_LINE_SIZE)) return resident_name;
  if (host_length >= sizeof menu_file_name) return host_name;
  std::memset(menu_file_name, 0, sizeof menu_file_name);
  std::memcpy(menu_file_name, host_name, host_length);
  // The bytes after the name's NUL go to the resident program as zeros.
  std::memset(resident_path, 0, HEADER_LINE_SIZE);
  std::memcpy(resident_path, resident_name, length);
  return nullptr;
}

int load_menu_file(FileRecord* record) {
  // A name that resolved to no file is opened as it stands, so that the
  // reason is the host's (or, inside an image, why the lookup failed).
  if (!record->found && record->in_image) {
    note_reason(record->path, record->detail);
    cannot_open(record->path);
  }
  // Inside an image drive the image itself is held locked for the whole run
  // (drive/drive_map.h).
  if (record->in_image) {
    if (const char* error = read_menu_record(*record)) fatal(error);
    return 0;
  }
  int fd = open_locked(record->path);
  if (const char* error = read_menu_from(fd, record->path, &run.loaded)) fatal(error);
  // What was read is the file of the run from here on (another run's save
  // may have put a new file under the name before the lock was taken).
  file_record_update_host(record, run.loaded);
  record->found = true;
  run.held_fd = fd;
  run.has_loaded = true;
  return 0;
}

int save_menu_file(FileRecord* record) {
  int kept_fd = -1;
  const char* error = write_menu_record(record, record->in_image ? nullptr : &kept_fd);
  if (error) fatal(error);
  if (record->in_image) return 0;
  FileStatus info;
  if (os_fstat(kept_fd, &info) == 0) {
    run.saved = info.identity;
    run.has_saved = true;
    file_record_update_host(record, run.saved);
  }
  // The lock passes to the new file; the old one is no longer the menu file.
  if (run.held_fd >= 0) os_close(run.held_fd);
  run.held_fd = kept_fd;
  return 0;
}
