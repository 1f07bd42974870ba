// Safe replacement of a file: the open folder and the identity check of the file found there, the removal of stale temporary
// files, the locked temporary file beside the target, its protection,
// fsync, rename, the folder's sync, and the removal of the temporary file on
// failure and on terminating signals.
#include "os/replace_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include "os/content_digest.h"
#include "os/posix_services.h"
#include "os/replace_path.h"
#include "os/signals.h"

namespace {

constexpr int CREATE_ATTEMPTS = 100;

// The temporary files that a terminating signal must remove, by folder and
// name: one slot per replacement in progress (a save has one, the backups
// two). The signal cleanup reads them, so they are set and cleared only
// with the signals held off.
constexpr int SIGNAL_SLOTS = 4;
volatile int signal_folder_fds[SIGNAL_SLOTS] = {-1, -1, -1, -1};
const char* volatile signal_temp_names[SIGNAL_SLOTS] = {};
bool cleanup_registered = false;

void remove_temp_on_signal() {
  for (int i = 0; i < SIGNAL_SLOTS; ++i)
    if (const char* name = signal_temp_names[i]) os_unlinkat(signal_folder_fds[i], name);
}

// The slot that holds replace's temporary file, or -1. Signals held off.
int signal_slot_of(const ReplaceFile* replace) {
  for (int i = 0; i < SIGNAL_SLOTS; ++i)
    if (signal_temp_names[i] == replace->temp_name) return i;
  return -1;
}

// Forgets replace's temporary file for the signal cleanup. Signals held off.
void forget_temp(const ReplaceFile* replace) {
  int slot = signal_slot_of(replace);
  if (slot < 0) return;
  signal_temp_names[slot] = nullptr;
  signal_folder_fds[slot] = -1;
}

// Removes the temporary file unless it has become the target.
void remove_temp(ReplaceFile* replace) {
  os_signals_block();
  if (signal_slot_of(replace) >= 0) {
    os_unlinkat(replace->folder_fd, replace->temp_name);
    forget_temp(replace);
  }
  os_signals_unblock();
}

void close_quietly(int* fd) {
  if (*fd >= 0) os_close(*fd);
  *fd = -1;
}

int refuse(ReplaceFile* replace, ReplaceRefusal refusal, int error_number) {
  replace->refusal = refusal;
  errno = error_number;
  return -1;
}

// Whether a file found under a temporary file's name is one that a run of
// this user made: a regular file with no other name, owned by the user. In
// a sticky folder root may remove anyone's file, and a hard link of that
// name would take the other name's file with it: neither is touched.
bool may_be_own_temp(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == geteuid();
}

// Removes the temporary files of this target that no live run holds: each
// must be one of this user's own (may_be_own_temp, looked at before it is
// opened) whose lock can be taken at once, still under its name when
// removed. A folder that cannot be listed is left as it is.
void remove_stale_temps(ReplaceFile* replace) {
  char prefix[NAME_MAX + 1];
  if (replace_temp_prefix(replace->base, prefix, sizeof prefix) != 0) return;
  size_t prefix_length = std::strlen(prefix);
  DIR* dir = os_open_dir_at(replace->folder_fd);
  if (!dir) return;
  for (;;) {
    errno = 0;
    struct dirent* entry = os_read_dir(dir);
    if (!entry) break;
    if (!replace_is_temp_name(entry->d_name, prefix, prefix_length)) continue;
    struct stat looked, held, named;
    if (os_fstatat(replace->folder_fd, entry->d_name, &looked, AT_SYMLINK_NOFOLLOW) != 0 || !may_be_own_temp(looked))
      continue;
    int fd = os_openat(replace->folder_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    if (os_fstat(fd, &held) == 0 && may_be_own_temp(held) && same_file(file_identity(held), file_identity(looked)) &&
        os_flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        os_fstatat(replace->folder_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && may_be_own_temp(named) &&
        same_file(file_identity(held), file_identity(named)))
      os_unlinkat(replace->folder_fd, entry->d_name);
    os_close(fd);
  }
  os_close_dir(dir);
}

// Random letters and digits for a temporary file's name.
void random_chars(char* out, int count) {
  static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[REPLACE_TEMP_RANDOM_CHARS];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet: the exclusive create keeps a guessed name harmless.
    unsigned long seed = static_cast<unsigned long>(std::time(nullptr)) ^ (static_cast<unsigned long>(getpid()) << 16);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(seed = seed * 1103515245u + 12345u);
  }
  for (int i = 0; i < count; ++i) out[i] = ALPHABET[bytes[i] % (sizeof ALPHABET - 1)];
  out[count] = 0;
}

// Creates, opens and locks a new temporary file in the folder, registered
// for removal on a signal. Returns 0, or -1 with errno.
int create_temp(ReplaceFile* replace) {
  char prefix[NAME_MAX + 1];
  if (replace_temp_prefix(replace->base, prefix, sizeof prefix) != 0) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const size_t prefix_length = std::strlen(prefix);
  if (prefix_length + REPLACE_TEMP_RANDOM_CHARS >= sizeof replace->temp_name) {
    errno = ENAMETOOLONG;
    return -1;
  }
  if (!cleanup_registered && os_signals_add_cleanup(remove_temp_on_signal) == 0) cleanup_registered = true;
  for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
    char random[REPLACE_TEMP_RANDOM_CHARS + 1];
    random_chars(random, REPLACE_TEMP_RANDOM_CHARS);
    std::memcpy(replace->temp_name, prefix, prefix_length);
    std::memcpy(replace->temp_name + prefix_length, random, sizeof random);
    os_signals_block();
    int slot = 0;
    while (slot < SIGNAL_SLOTS && signal_temp_names[slot]) ++slot;
    int fd = -1;
    int saved = EBUSY;  // more replacements at once than there are slots
    if (slot < SIGNAL_SLOTS) {
      fd = os_openat(replace->folder_fd, replace->temp_name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600);
      saved = errno;
    }
    if (fd >= 0) {
      signal_folder_fds[slot] = replace->folder_fd;
      signal_temp_names[slot] = replace->temp_name;
    }
    os_signals_unblock();
    if (fd < 0 && saved == EEXIST) continue;
    if (fd < 0) {
      errno = saved;
      return -1;
    }
    replace->temp_fd = fd;
    // A file system without locks leaves the file unlocked. Other runs
    // still never take it for stale: removing a stale temporary file needs
    // its lock, which such a file system refuses to every run, so there no
    // temporary file is removed at all (a killed run's stays).
    if (os_flock(fd, LOCK_EX | LOCK_NB) != 0 && !os_flock_unsupported(errno)) {
      saved = errno;
      replace_file_abort(replace);
      errno = saved;
      return -1;
    }
    return 0;
  }
  errno = EEXIST;
  return -1;
}

// Whether the open file or folder is append-only or immutable (chattr +a,
// +i): a file that is may not be renamed over, a folder that is takes no
// rename of one of its names, so the replacement could only fail at the end.
bool may_not_be_replaced(int fd) {
  unsigned flags = 0;
  return os_get_file_flags(fd, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// Opens the target in the open folder without following a link and checks
// it against what begin requires. Returns 1 (open), 0 (no such file and
// none expected), or -1 with refusal and errno.
int open_old_file(ReplaceFile* replace, const FileIdentity* expected) {
  // Its type first: anything but a regular file (a FIFO, a device) is
  // refused without being opened, as opening one acts on it.
  struct stat looked;
  if (os_fstatat(replace->folder_fd, replace->base, &looked, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(looked.st_mode)) {
    if (expected) return refuse(replace, REPLACE_CHANGED, ESTALE);
    return refuse(replace, REPLACE_FAILED, S_ISDIR(looked.st_mode) ? EISDIR : EACCES);
  }
  replace->old_fd = os_openat(replace->folder_fd, replace->base, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (replace->old_fd < 0) {
    int error_number = errno;
    // Gone, or a link swapped in for the file that was read.
    if (expected && (error_number == ENOENT || error_number == ELOOP))
      return refuse(replace, REPLACE_CHANGED, ESTALE);
    if (!expected && error_number == ENOENT) return 0;
    return refuse(replace, REPLACE_FAILED, error_number == ELOOP ? EACCES : error_number);
  }
  if (os_fstat(replace->old_fd, &replace->old_info) != 0) return refuse(replace, REPLACE_FAILED, errno);
  if (expected && !same_file_unchanged(file_identity(replace->old_info), *expected))
    return refuse(replace, REPLACE_CHANGED, ESTALE);
  // The old file must be one that we may write: replacing it through its
  // folder would otherwise get round its permissions.
  // The system's own reason (EPERM for an immutable file), as the check
  // before the questions tells it.
  if (!S_ISREG(replace->old_info.st_mode)) return refuse(replace, REPLACE_FAILED, EACCES);
  if (os_faccessat(replace->folder_fd, replace->base, W_OK) != 0) return refuse(replace, REPLACE_FAILED, errno);
  if (may_not_be_replaced(replace->old_fd)) return refuse(replace, REPLACE_FAILED, EPERM);
  return 1;
}

// Whether the name in the folder still leads to the file found at begin
// (or, for a new file, still to none).
bool target_unchanged(const ReplaceFile* replace) {
  struct stat now;
  if (os_fstatat(replace->folder_fd, replace->base, &now, AT_SYMLINK_NOFOLLOW) != 0)
    return !replace->existed && errno == ENOENT;
  return replace->existed && same_file_unchanged(file_identity(now), file_identity(replace->old_info));
}

}  // namespace

int replace_file_begin(ReplaceFile* replace, const char* name, const FileIdentity* expected, bool follow_links,
                       bool must_be_new) {
  replace->folder_fd = -1;
  replace->old_fd = -1;
  replace->temp_fd = -1;
  replace->renamed = false;
  replace->prepared = false;
  replace->keep_old = false;
  replace->old_kept = false;
  replace->existed = false;
  replace->temp_name[0] = 0;
  replace->refusal = REPLACE_FAILED;
  replace->loss = PROTECTION_KEPT;
  replace->model_fd = -1;
  replace->has_expected = expected != nullptr;
  if (expected) replace->expected = *expected;
  struct stat info;
  int exists = follow_links ? replace_resolve_target(name, replace->target_path, sizeof replace->target_path, &info)
                            : replace_name_as_target(name, replace->target_path, sizeof replace->target_path);
  if (exists < 0) return -1;
  if (!exists && expected) return refuse(replace, REPLACE_CHANGED, ESTALE);
  if (replace_split_target(replace) != 0) return -1;
  replace->folder_fd = os_open(replace->folder, O_RDONLY | O_DIRECTORY);
  if (replace->folder_fd < 0) return -1;
  if (may_not_be_replaced(replace->folder_fd)) {
    replace_file_abort(replace);
    return refuse(replace, REPLACE_FAILED, EPERM);
  }
  int opened = open_old_file(replace, expected);
  if (opened < 0) {
    int saved = errno;
    replace_file_abort(replace);
    errno = saved;
    return -1;
  }
  replace->existed = opened == 1;
  if (must_be_new && replace->existed) {
    replace_file_abort(replace);
    return refuse(replace, REPLACE_CHANGED, EEXIST);
  }
  remove_stale_temps(replace);
  if (create_temp(replace) != 0) {
    int saved = errno;
    replace_file_abort(replace);
    errno = saved;
    replace->refusal = REPLACE_FAILED;
    return -1;
  }
  return 0;
}

int replace_file_prepare(ReplaceFile* replace) {
  replace->refusal = REPLACE_FAILED;
  if (replace->model_fd >= 0 && os_fstat(replace->model_fd, &replace->model_info) != 0) {
    return replace_fail(replace, errno);
  } else if (replace->model_fd >= 0 || replace->existed) {
    bool model = replace->model_fd >= 0;
    replace->loss = copy_file_protection(model ? replace->model_fd : replace->old_fd,
                                         model ? replace->model_info : replace->old_info, replace->temp_fd);
    if (replace->loss != PROTECTION_KEPT && replace->loss != PROTECTION_OWNER_LOST) {
      replace->refusal = REPLACE_PROTECTION;
      return replace_fail(replace, errno);
    }
  } else if (os_fchmod(replace->temp_fd, 0666 & ~os_umask_value()) != 0) {
    return replace_fail(replace, errno);
  }
  if (os_fsync(replace->temp_fd) != 0) return replace_fail(replace, errno);
  if (!target_unchanged(replace)) return replace_refuse_changed(replace);
  replace->prepared = true;
  return 0;
}

int replace_file_commit(ReplaceFile* replace) {
  if (!replace->prepared && replace_file_prepare(replace) != 0) return -1;
  replace->refusal = REPLACE_FAILED;
  // A name that was free and is taken now: that file is not replaced.
  if (!target_unchanged(replace)) return replace_refuse_changed(replace);
  // Last before the rename: the bytes under the name are still the ones read.
  if (replace_check_content(replace) != 0) return -1;
  // The name must not be removed as a temporary file once it is the
  // target: renaming and forgetting it happen with the signals held off.
  os_signals_block();
  // A new file takes a name that is free: one made there since the look
  // above is not replaced.
  int renamed;
  if (replace->existed && replace->keep_old) {
    // The old file takes the temporary name, for undo; abort removes it.
    renamed = os_renameat_exchange(replace->folder_fd, replace->temp_name, replace->folder_fd, replace->base);
    if (renamed == 0)
      replace->old_kept = true;
    else if (errno == EINVAL || errno == ENOSYS)  // names cannot be exchanged here: a plain rename
      renamed = os_renameat(replace->folder_fd, replace->temp_name, replace->folder_fd, replace->base);
  } else {
    renamed = replace->existed
                  ? os_renameat(replace->folder_fd, replace->temp_name, replace->folder_fd, replace->base)
                  : os_renameat_noreplace(replace->folder_fd, replace->temp_name, replace->folder_fd, replace->base);
  }
  int rename_errno = errno;
  if (renamed == 0) {
    if (!replace->old_kept) forget_temp(replace);
    replace->renamed = true;
  }
  os_signals_unblock();
  if (renamed != 0) return replace_fail(replace, rename_errno);
  close_quietly(&replace->old_fd);
  // The new file is in place; make its name as lasting as its content. A
  // file system that cannot sync a folder has nothing more to offer.
  int sync_result = os_fsync(replace->folder_fd);
  int saved_errno = errno;
  // Kept open while the old file is kept under the temporary name: undo
  // and abort need it.
  if (!replace->old_kept && !replace->keep_old) close_quietly(&replace->folder_fd);
  if (sync_result != 0 && saved_errno != EINVAL && saved_errno != ENOTSUP) {
    errno = saved_errno;
    return -1;
  }
  return 0;
}

void replace_file_clear(ReplaceFile* replace) {
  replace->folder_fd = replace->old_fd = replace->temp_fd = -1;
  replace->prepared = false;
}

int replace_file_undo(ReplaceFile* replace) {
  if (!replace->renamed || replace->folder_fd < 0) return 0;
  if (replace->old_kept) {
    // Back as it was: the old file under the name, the new one under the
    // temporary name, which abort then removes.
    if (os_renameat_exchange(replace->folder_fd, replace->temp_name, replace->folder_fd, replace->base) != 0) return -1;
    replace->renamed = false;
    return 0;
  }
  if (!replace->existed && replace->temp_fd >= 0) {
    // A new name: it goes again, while it still holds the new file.
    struct stat held, named;
    if (os_fstat(replace->temp_fd, &held) != 0 ||
        os_fstatat(replace->folder_fd, replace->base, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !same_file(file_identity(held), file_identity(named)))
      return -1;
    if (os_unlinkat(replace->folder_fd, replace->base) != 0) return -1;
    replace->renamed = false;
    return 0;
  }
  return 1;  // the old file is gone: nothing to put back
}

void replace_file_abort(ReplaceFile* replace) {
  replace->prepared = false;
  close_quietly(&replace->temp_fd);
  if (replace->folder_fd >= 0) remove_temp(replace);
  close_quietly(&replace->old_fd);
  close_quietly(&replace->folder_fd);
}

namespace {

// Whether the regular file or folder at path may not be replaced or renamed
// in (errno EPERM then), as begin would find it.
bool flags_refuse(const char* path, int kind) {
  int fd = os_open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | kind);
  if (fd < 0) return false;
  bool refused = may_not_be_replaced(fd);
  os_close(fd);
  if (refused) errno = EPERM;
  return refused;
}

}  // namespace

int replace_file_check(const char* name, ReplaceFile* replace, bool* folder_refused) {
  *folder_refused = false;
  replace->folder_fd = -1;
  replace->old_fd = -1;
  replace->temp_fd = -1;
  replace->renamed = false;
  replace->prepared = false;
  replace->keep_old = false;
  replace->old_kept = false;
  replace->temp_name[0] = 0;
  replace->folder[0] = 0;
  int exists = replace_resolve_target(name, replace->target_path, sizeof replace->target_path, &replace->old_info);
  if (exists < 0) return -1;
  replace->existed = exists == 1;
  if (exists && !S_ISREG(replace->old_info.st_mode)) {
    errno = S_ISDIR(replace->old_info.st_mode) ? EISDIR : EACCES;
    return -1;
  }
  if (exists && os_access(replace->target_path, W_OK) != 0) return -1;
  if (exists && flags_refuse(replace->target_path, O_NOFOLLOW)) return -1;
  if (replace_split_target(replace) != 0) return -1;
  if (os_access(replace->folder, W_OK | X_OK) != 0 || flags_refuse(replace->folder, O_DIRECTORY)) {
    *folder_refused = true;
    return -1;
  }
  // In a sticky folder (as /tmp) only the file's owner or the folder's (or
  // root) may replace the file: the rename would be refused.
  struct stat folder_info;
  uid_t user = geteuid();
  if (exists && user != 0 && user != replace->old_info.st_uid && os_stat(replace->folder, &folder_info) == 0 &&
      (folder_info.st_mode & S_ISVTX) && user != folder_info.st_uid) {
    errno = EPERM;
    return -1;
  }
  return 0;
}
