// Safe replacement of a file on Windows: a locked temporary file beside the
// target, FlushFileBuffers, then ReplaceFileW over the old file (which keeps
// its attributes and security descriptor) or MoveFileExW to a new name with
// write-through; stale temporary files of killed runs removed, and the
// temporary file removed on failure and on the console's control events.
#include "os/replace_file.h"

#include <windows.h>
#include <aclapi.h>
#include <bcrypt.h>
#undef ReplaceFile  // windows.h's name for ReplaceFileW; the program's is its own

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/content_digest.h"
#include "os/fault.h"
#include "os/replace_path.h"
#include "os/signals.h"
#include "os/win/host.h"

namespace {

constexpr int CREATE_ATTEMPTS = 100;
constexpr DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The temporary files that a control event must remove: one slot per
// replacement in progress (a save has one, the backups two), each with the
// replacement it belongs to. The cleanup reads them under the signals' lock
// (os_signals_block), so they are set and cleared only under that lock too.
constexpr int SIGNAL_SLOTS = 4;
wchar_t* signal_temp_paths[SIGNAL_SLOTS] = {};
const ReplaceFile* signal_owners[SIGNAL_SLOTS] = {};
bool cleanup_registered = false;

void remove_temp_on_signal() {
  for (wchar_t* path : signal_temp_paths)
    if (path) DeleteFileW(path);
}

// Takes a free slot for replace's temporary file path. Lock held.
bool take_slot(const ReplaceFile* replace, wchar_t* path) {
  for (int i = 0; i < SIGNAL_SLOTS; ++i) {
    if (signal_temp_paths[i]) continue;
    signal_temp_paths[i] = path;
    signal_owners[i] = replace;
    return true;
  }
  return false;
}

// Gives back replace's slot and returns its path (nullptr for none). Lock held.
wchar_t* release_slot(const ReplaceFile* replace) {
  for (int i = 0; i < SIGNAL_SLOTS; ++i) {
    if (signal_owners[i] != replace || !signal_temp_paths[i]) continue;
    wchar_t* path = signal_temp_paths[i];
    signal_temp_paths[i] = nullptr;
    signal_owners[i] = nullptr;
    return path;
  }
  return nullptr;
}

int refuse(ReplaceFile* replace, ReplaceRefusal refusal, int error_number) {
  replace->refusal = refusal;
  errno = error_number;
  return -1;
}

void close_quietly(int* fd) {
  if (*fd >= 0) os_close(*fd);
  *fd = -1;
}

// Removes the temporary file unless it has become the target.
void remove_temp(ReplaceFile* replace) {
  os_signals_block();
  wchar_t* path = release_slot(replace);
  os_signals_unblock();
  if (path) {
    if (!replace->renamed) DeleteFileW(path);
    win_free_wide(path);
  }
}

int join(char* out, size_t size, const char* folder, const char* name) {
  int n = std::snprintf(out, size, "%s/%s", folder, name);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}

// Removes the temporary files of this target that no live run holds: a
// live run holds its temporary file's lock.
void remove_stale_temps(ReplaceFile* replace) {
  char prefix[OS_PATH_MAX];
  if (replace_temp_prefix(replace->base, prefix, sizeof prefix) != 0) return;
  size_t prefix_length = std::strlen(prefix);
  FolderListing* listing = os_list_folder(replace->folder);
  if (!listing) return;
  static char path[OS_PATH_MAX];
  while (const char* name = os_next_name(listing)) {
    if (!replace_is_temp_name(name, prefix, prefix_length) || join(path, sizeof path, replace->folder, name) != 0) continue;
    int fd = os_open_file(path, OPEN_READ);
    if (fd < 0) continue;
    FileStatus status;
    bool stale = os_fstat(fd, &status) == 0 && status.kind == FILE_KIND_REGULAR && os_try_lock(fd) == 0;
    if (stale) os_plain_remove(path);  // the open shares deletion; the file goes once closed
    os_close(fd);
  }
  os_close_listing(listing);
}

// Fills random with count letters and digits from the system's generator.
int random_name_chars(char* out, int count) {
  static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[REPLACE_TEMP_RANDOM_CHARS];
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    errno = EIO;
    return -1;
  }
  for (int i = 0; i < count; ++i) out[i] = ALPHABET[bytes[i] % (sizeof ALPHABET - 1)];
  out[count] = '\0';
  return 0;
}

int create_temp(ReplaceFile* replace) {
  char prefix[OS_PATH_MAX];
  if (replace_temp_prefix(replace->base, prefix, sizeof prefix) != 0) return refuse(replace, REPLACE_FAILED, ENAMETOOLONG);
  for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
    char random[REPLACE_TEMP_RANDOM_CHARS + 1];
    if (random_name_chars(random, REPLACE_TEMP_RANDOM_CHARS) != 0) return refuse(replace, REPLACE_FAILED, errno);
    int n = std::snprintf(replace->temp_name, sizeof replace->temp_name, "%s%s", prefix, random);
    if (n < 0 || static_cast<size_t>(n) >= sizeof replace->temp_name ||
        join(replace->temp_path, sizeof replace->temp_path, replace->folder, replace->temp_name) != 0)
      return refuse(replace, REPLACE_FAILED, ENAMETOOLONG);
    if (int injected = os_fault_point("open")) return refuse(replace, REPLACE_FAILED, injected);
    wchar_t* wide = win_wide(replace->temp_path);
    if (!wide) return refuse(replace, REPLACE_FAILED, errno);
    // Registered before the file exists, under the lock, so that a control
    // event that comes between the two still removes it.
    os_signals_block();
    if (!take_slot(replace, wide)) {
      os_signals_unblock();
      win_free_wide(wide);
      return refuse(replace, REPLACE_FAILED, EMFILE);
    }
    HANDLE handle = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = GetLastError();
    if (handle == INVALID_HANDLE_VALUE) release_slot(replace);
    os_signals_unblock();
    if (handle == INVALID_HANDLE_VALUE) {
      win_free_wide(wide);
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return refuse(replace, REPLACE_FAILED, win_errno(error));
    }
    replace->temp_fd = win_descriptor(handle);
    if (replace->temp_fd < 0 || os_try_lock(replace->temp_fd) != 0) {
      int saved = errno;
      close_quietly(&replace->temp_fd);
      remove_temp(replace);
      return refuse(replace, REPLACE_FAILED, saved);
    }
    return 0;
  }
  return refuse(replace, REPLACE_FAILED, EEXIST);
}

// Whether name still leads to the file found at begin, unchanged (or, for
// a new file, still to none).
bool target_unchanged(ReplaceFile* replace) {
  FileStatus now;
  if (os_stat(replace->target_path, &now) != 0) return !replace->existed && errno == ENOENT;
  return replace->existed && same_file_unchanged(now.identity, replace->old_status.identity);
}

// The model's DOS attributes and security descriptor onto the new file.
ProtectionLoss copy_model_protection(ReplaceFile* replace) {
  HANDLE model = win_handle(replace->model_fd), temp = win_handle(replace->temp_fd);
  if (model == INVALID_HANDLE_VALUE || temp == INVALID_HANDLE_VALUE) return PROTECTION_MODE_LOST;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD got = GetSecurityInfo(model, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor);
  if (got == ERROR_SUCCESS) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    // An inherited DACL comes to the new file from its folder anyway.
    SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION |
                                ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                                               : UNPROTECTED_DACL_SECURITY_INFORMATION);
    DWORD set = SetSecurityInfo(temp, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
    if (set != ERROR_SUCCESS) {
      errno = win_errno(set);
      return PROTECTION_ACL_LOST;
    }
  } else if (got != ERROR_NOT_SUPPORTED && got != ERROR_INVALID_FUNCTION) {
    errno = win_errno(got);
    return PROTECTION_ACL_LOST;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(model, &info)) {
    win_fail();
    return PROTECTION_MODE_LOST;
  }
  DWORD attributes = info.dwFileAttributes & KEPT_ATTRIBUTES;
  if (attributes) {
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = attributes;
    if (!SetFileInformationByHandle(temp, FileBasicInfo, &basic, sizeof basic)) {
      win_fail();
      return PROTECTION_MODE_LOST;
    }
  }
  return PROTECTION_KEPT;
}

// The full form of name (UTF-8), which ReplaceFileW wants; on the heap, or
// nullptr with errno.
wchar_t* full_wide(const char* name) {
  wchar_t* wide = win_wide(name);
  if (!wide) return nullptr;
  DWORD needed = GetFullPathNameW(wide, 0, nullptr, nullptr);
  wchar_t* full = needed ? static_cast<wchar_t*>(std::malloc(needed * sizeof(wchar_t))) : nullptr;
  if (!full || GetFullPathNameW(wide, needed, full, nullptr) == 0) {
    if (full) win_fail();
    else errno = needed ? ENOMEM : win_errno(GetLastError());
    std::free(full);
    full = nullptr;
  }
  win_free_wide(wide);
  return full;
}

// Puts the temporary file in the target's place. ReplaceFileW takes a
// replacement that no handle holds open, so temp_fd is closed for it and
// the new file opened and locked again under the target's name just after.
// Returns 0, or -1 with errno.
int move_into_place(ReplaceFile* replace) {
  wchar_t* from = full_wide(replace->temp_path);
  wchar_t* to = from ? full_wide(replace->target_path) : nullptr;
  int result = -1;
  if (from && to) {
    BOOL done;
    if (replace->existed) {
      close_quietly(&replace->temp_fd);
      done = ReplaceFileW(to, from, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    } else {
      // A new file takes a name only while it is free, as on POSIX.
      done = MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH);
    }
    result = done ? 0 : win_fail();
  }
  int saved = errno;
  std::free(from);
  std::free(to);
  if (result == 0 && replace->temp_fd < 0) {
    replace->renamed = true;
    replace->temp_fd = os_open_file(replace->target_path, OPEN_READ);
    // The new file is in place either way; a lock that another run took in
    // the moment between leaves this one's file unlocked, not unsaved.
    if (replace->temp_fd >= 0) os_try_lock(replace->temp_fd);
  }
  errno = saved;
  return result;
}

}  // namespace

// The target of a name: links followed (os_realpath) when the name exists
// and links are followed, else the name itself. Fills target_path, folder,
// base, existed and old_status.
static int find_target(const char* name, ReplaceFile* replace, bool follow_links) {
  FileStatus status;
  bool exists = (follow_links ? os_stat(name, &status) : os_lstat(name, &status)) == 0;
  if (!exists && errno != ENOENT) return -1;
  if (exists && follow_links) {
    if (!os_realpath(name, replace->target_path)) return -1;
  } else if (replace_name_as_target(name, replace->target_path, sizeof replace->target_path) < 0) {
    return -1;
  }
  if (replace_split_target(replace) != 0) return -1;
  replace->existed = exists;
  if (exists) replace->old_status = status;
  return 0;
}

int replace_file_check(const char* name, ReplaceFile* replace, bool* folder_refused) {
  *folder_refused = false;
  replace->existed = false;
  if (find_target(name, replace, true) != 0) return -1;
  if (replace->existed) {
    if (replace->old_status.kind != FILE_KIND_REGULAR) {
      errno = replace->old_status.kind == FILE_KIND_FOLDER ? EISDIR : EINVAL;
      return -1;
    }
    if (os_may_write(replace->target_path) != 0) return -1;
  }
  FileStatus folder;
  if (os_stat(replace->folder, &folder) != 0 || folder.kind != FILE_KIND_FOLDER) {
    if (errno == 0 || folder.kind != FILE_KIND_FOLDER) errno = ENOTDIR;
    *folder_refused = true;
    return -1;
  }
  return 0;
}

int replace_file_begin(ReplaceFile* replace, const char* name, const FileIdentity* expected, bool follow_links,
                       bool must_be_new) {
  replace->old_fd = -1;
  replace->temp_fd = -1;
  replace->model_fd = -1;
  replace->renamed = false;
  replace->keep_old = false;
  replace->old_kept = false;
  replace->existed = false;
  replace->must_be_new = must_be_new;
  replace->prepared = false;
  replace->has_expected = expected != nullptr;
  if (expected) replace->expected = *expected;
  replace->temp_name[0] = 0;
  replace->temp_path[0] = 0;
  replace->refusal = REPLACE_FAILED;
  replace->loss = PROTECTION_KEPT;
  if (!cleanup_registered) {
    os_signals_install();
    if (os_signals_add_cleanup(remove_temp_on_signal) == 0) cleanup_registered = true;
  }
  if (find_target(name, replace, follow_links) != 0) return refuse(replace, REPLACE_FAILED, errno);
  if (replace->existed) {
    if (must_be_new) return refuse(replace, REPLACE_CHANGED, EEXIST);
    if (!follow_links && replace->old_status.kind == FILE_KIND_LINK) return refuse(replace, REPLACE_CHANGED, ELOOP);
    replace->old_fd = os_open_file(replace->target_path, OPEN_READ);
    if (replace->old_fd < 0) return refuse(replace, REPLACE_FAILED, errno);
    FileStatus held;
    if (os_fstat(replace->old_fd, &held) != 0) {
      int saved = errno;
      close_quietly(&replace->old_fd);
      return refuse(replace, REPLACE_FAILED, saved);
    }
    replace->old_status = held;
    if (expected && !same_file_unchanged(held.identity, *expected)) {
      close_quietly(&replace->old_fd);
      return refuse(replace, REPLACE_CHANGED, 0);
    }
    if (held.kind != FILE_KIND_REGULAR || os_may_write(replace->target_path) != 0) {
      int saved = held.kind == FILE_KIND_FOLDER ? EISDIR : held.kind != FILE_KIND_REGULAR ? EINVAL : errno;
      close_quietly(&replace->old_fd);
      return refuse(replace, REPLACE_FAILED, saved);
    }
  } else if (expected) {
    return refuse(replace, REPLACE_CHANGED, ENOENT);
  }
  remove_stale_temps(replace);
  if (create_temp(replace) != 0) {
    int saved = errno;
    close_quietly(&replace->old_fd);
    errno = saved;
    return -1;
  }
  return 0;
}

int replace_file_prepare(ReplaceFile* replace) {
  replace->refusal = REPLACE_FAILED;
  if (replace->model_fd >= 0) {
    replace->loss = copy_model_protection(replace);
    if (replace->loss != PROTECTION_KEPT) {
      replace->refusal = REPLACE_PROTECTION;
      return replace_fail(replace, errno);
    }
  }
  if (os_fsync(replace->temp_fd) != 0) return replace_fail(replace, errno);
  if (!target_unchanged(replace)) return replace_refuse_changed(replace);
  replace->prepared = true;
  return 0;
}

int replace_file_commit(ReplaceFile* replace) {
  if (!replace->prepared && replace_file_prepare(replace) != 0) return -1;
  replace->refusal = REPLACE_FAILED;
  if (!target_unchanged(replace)) return replace_refuse_changed(replace);
  // Last before the replacement: the bytes under the name are still the ones read.
  if (replace_check_content(replace) != 0) return -1;
  if (int injected = os_fault_point("rename")) return replace_fail(replace, injected);
  if (move_into_place(replace) != 0) return replace_fail(replace, errno);
  replace->renamed = true;
  close_quietly(&replace->old_fd);
  remove_temp(replace);  // the name is the target's now: only forgotten
  replace->prepared = false;
  return 0;
}

void replace_file_clear(ReplaceFile* replace) {
  replace->old_fd = replace->temp_fd = -1;
  replace->prepared = false;
  replace->renamed = false;
}

int replace_file_undo(ReplaceFile* replace) {
  if (!replace->renamed) return 0;
  if (!replace->existed && replace->temp_fd >= 0) {
    // A new name: it goes again, as the POSIX build does. The new file is
    // still open and locked by this run, so the name holds it.
    wchar_t* path = full_wide(replace->target_path);
    bool removed = path != nullptr && DeleteFileW(path) != 0;
    std::free(path);
    if (!removed) return -1;
    replace->renamed = false;
    return 0;
  }
  return 1;  // the old file is gone: nothing to put back
}

void replace_file_abort(ReplaceFile* replace) {
  replace->prepared = false;
  close_quietly(&replace->old_fd);
  close_quietly(&replace->temp_fd);
  remove_temp(replace);
}

const char* protection_loss_name(ProtectionLoss loss) {
  switch (loss) {
    case PROTECTION_KEPT: return "nothing";
    case PROTECTION_OWNER_LOST: return "its owner";
    case PROTECTION_GROUP_LOST: return "its group";
    case PROTECTION_MODE_LOST: return "its DOS attributes";
    case PROTECTION_ACL_LOST: return "its security descriptor";
    case PROTECTION_XATTR_LOST: return "its extended attributes";
    case PROTECTION_FLAGS_LOST: return "its file attributes";
  }
  return "its protection";
}
