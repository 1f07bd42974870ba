// Safe replacement of a file: link resolution, the temporary file beside the
// target, its attributes, fsync, rename, the folder's sync, and the removal
// of the temporary file on failure and on terminating signals.
#include "os/replace_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "os/file_services.h"
#include "os/signals.h"

namespace {

constexpr int MAX_LINK_HOPS = 40;

// The temporary file that a terminating signal must remove. The signal
// cleanup reads it, so it is set and cleared only with the signals held off.
const char* volatile signal_temp_name = nullptr;
bool cleanup_registered = false;

void remove_temp_on_signal() {
  if (const char* name = signal_temp_name) os_unlink(name);
}

void remove_temp(ReplaceFile* replace) {
  os_signals_block();
  if (signal_temp_name == replace->temp_name) {
    os_unlink(replace->temp_name);
    signal_temp_name = nullptr;
  }
  os_signals_unblock();
}

// Follows name through symbolic links into target_path. Returns 1 when that
// file exists (info describes it), 0 when it does not, or -1 with errno.
int resolve_target(const char* name, char* target_path, size_t target_size, struct stat* info) {
  size_t length = std::strlen(name);
  if (length == 0 || length >= target_size) {
    errno = length == 0 ? ENOENT : ENAMETOOLONG;
    return -1;
  }
  std::memcpy(target_path, name, length + 1);
  for (int hops = 0;; ++hops) {
    if (os_lstat(target_path, info) != 0) return errno == ENOENT ? 0 : -1;
    if (!S_ISLNK(info->st_mode)) return 1;
    char link[PATH_MAX];
    ssize_t n = hops < MAX_LINK_HOPS ? os_readlink(target_path, link, sizeof link) : -1;
    if (hops >= MAX_LINK_HOPS) errno = ELOOP;
    if (n < 0) return -1;
    if (static_cast<size_t>(n) >= sizeof link) {
      errno = ENAMETOOLONG;
      return -1;
    }
    // A relative link is relative to the folder that holds the link.
    const char* slash = link[0] == '/' ? nullptr : std::strrchr(target_path, '/');
    size_t keep = slash ? static_cast<size_t>(slash - target_path) + 1 : 0;
    if (keep + static_cast<size_t>(n) >= target_size) {
      errno = ENAMETOOLONG;
      return -1;
    }
    std::memcpy(target_path + keep, link, static_cast<size_t>(n));
    target_path[keep + static_cast<size_t>(n)] = 0;
  }
}

// Puts the target's folder into folder and the template of the temporary
// file (".<name>.XXXXXX" in that folder) into temp_name. Returns 0, or -1
// with errno when the names do not fit.
int make_temp_template(ReplaceFile* replace) {
  const char* target = replace->target_path;
  const char* slash = std::strrchr(target, '/');
  const char* base = slash ? slash + 1 : target;
  size_t folder_length = slash ? static_cast<size_t>(slash - target) : 0;
  int n;
  if (!slash)
    n = std::snprintf(replace->folder, sizeof replace->folder, ".");
  else if (folder_length == 0)
    n = std::snprintf(replace->folder, sizeof replace->folder, "/");
  else
    n = std::snprintf(replace->folder, sizeof replace->folder, "%.*s", static_cast<int>(folder_length), target);
  if (n < 0 || static_cast<size_t>(n) >= sizeof replace->folder) {
    errno = ENAMETOOLONG;
    return -1;
  }
  n = std::snprintf(replace->temp_name, sizeof replace->temp_name, "%.*s.%s.XXXXXX",
                    static_cast<int>(slash ? folder_length + 1 : 0), target, base);
  if (n < 0 || static_cast<size_t>(n) >= sizeof replace->temp_name) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}

// Gives the new file the old one's owner, group and permission bits where the
// system lets us; a new file gets what creating it would have given.
void copy_file_attributes(const ReplaceFile* replace) {
  int fd = replace->temp_fd;
  const struct stat& old_info = replace->old_info;
  if (replace->existed) {
    struct stat now;
    if (os_fstat(fd, &now) == 0 && (now.st_uid != old_info.st_uid || now.st_gid != old_info.st_gid))
      (void)os_fchown(fd, old_info.st_uid, old_info.st_gid);
    (void)os_fchmod(fd, old_info.st_mode & 07777);
  } else {
    (void)os_fchmod(fd, 0666 & ~os_umask_value());
  }
}

void close_quietly(int* fd) {
  if (*fd >= 0) os_close(*fd);
  *fd = -1;
}

}  // namespace

int replace_file_begin(ReplaceFile* replace, const char* name) {
  replace->folder_fd = -1;
  replace->temp_fd = -1;
  replace->renamed = false;
  replace->existed = false;
  replace->temp_name[0] = 0;
  int exists = resolve_target(name, replace->target_path, sizeof replace->target_path, &replace->old_info);
  if (exists < 0) return -1;
  replace->existed = exists == 1;
  // The old file must be one that we may write: replacing it through its
  // folder would otherwise get round its permissions.
  if (exists && (!S_ISREG(replace->old_info.st_mode) || os_access(replace->target_path, W_OK) != 0)) {
    errno = EACCES;
    return -1;
  }
  if (make_temp_template(replace) != 0) return -1;
  replace->folder_fd = os_open(replace->folder, O_RDONLY | O_DIRECTORY);
  if (replace->folder_fd < 0) return -1;

  if (!cleanup_registered && os_signals_add_cleanup(remove_temp_on_signal) == 0) cleanup_registered = true;
  os_signals_block();
  replace->temp_fd = os_mkstemp(replace->temp_name);
  int saved_errno = errno;
  if (replace->temp_fd >= 0) signal_temp_name = replace->temp_name;
  os_signals_unblock();
  if (replace->temp_fd < 0) {
    close_quietly(&replace->folder_fd);
    errno = saved_errno;
    return -1;
  }
  return 0;
}

int replace_file_commit(ReplaceFile* replace) {
  copy_file_attributes(replace);
  bool failed = os_fsync(replace->temp_fd) != 0;
  int saved_errno = errno;
  int close_result = os_close(replace->temp_fd);
  replace->temp_fd = -1;
  if (!failed && close_result != 0) {
    failed = true;
    saved_errno = errno;
  }
  if (!failed) {
    // The name must not be removed as a temporary file once it is the
    // target: renaming and forgetting it happen with the signals held off.
    os_signals_block();
    if (os_rename(replace->temp_name, replace->target_path) == 0) {
      signal_temp_name = nullptr;
      replace->renamed = true;
    } else {
      failed = true;
      saved_errno = errno;
    }
    os_signals_unblock();
  }
  if (failed) {
    replace_file_abort(replace);
    errno = saved_errno;
    return -1;
  }
  // The new file is in place; make its name as lasting as its content. A
  // file system that cannot sync a folder has nothing more to offer.
  int sync_result = os_fsync(replace->folder_fd);
  saved_errno = errno;
  close_quietly(&replace->folder_fd);
  if (sync_result != 0 && saved_errno != EINVAL && saved_errno != ENOTSUP) {
    errno = saved_errno;
    return -1;
  }
  return 0;
}

void replace_file_abort(ReplaceFile* replace) {
  close_quietly(&replace->temp_fd);
  remove_temp(replace);
  close_quietly(&replace->folder_fd);
}

int replace_file_check(const char* name, ReplaceFile* replace, bool* folder_refused) {
  *folder_refused = false;
  replace->folder_fd = -1;
  replace->temp_fd = -1;
  replace->renamed = false;
  replace->temp_name[0] = 0;
  replace->folder[0] = 0;
  int exists = resolve_target(name, replace->target_path, sizeof replace->target_path, &replace->old_info);
  if (exists < 0) return -1;
  replace->existed = exists == 1;
  if (exists && !S_ISREG(replace->old_info.st_mode)) {
    errno = EACCES;
    return -1;
  }
  if (exists && os_access(replace->target_path, W_OK) != 0) return -1;
  if (make_temp_template(replace) != 0) return -1;
  if (os_access(replace->folder, W_OK | X_OK) != 0) {
    *folder_refused = true;
    return -1;
  }
  return 0;
}
