// Host file and memory services on POSIX, each behind one fault point.
#include "os/file_services.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/fault.h"
#include "os/posix_services.h"

namespace {

// Wraps the system's file, folder and memory calls in two layers. The lower one takes native flags
// and struct stat, passes a fault point where it has one, and in many cases repeats a call that a
// signal interrupted. The upper one turns an OpenIntent into flags and a struct stat into a
// FileStatus, mostly by way of the lower. Failures are mostly told by -1 or null with errno, so
// errno is saved around cleanup that could change it. The plain functions go straight to the
// system and leave the count of fault points alone.
FileTime file_time(const struct timespec& time) { return FileTime{time.tv_sec, time.tv_nsec}; }

}  // namespace

// The listing of a folder: the system's own stream.
struct FolderListing {
  DIR* dir;
};

FileIdentity file_identity(const struct stat& info) {
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), info.st_size,
                      file_time(info.st_mtim), false, {}};
}

FileStatus file_status(const struct stat& info) {
  // A link is seen as one only in what lstat reports, because stat follows it to its target.
  FileKind kind = S_ISREG(info.st_mode)   ? FILE_KIND_REGULAR
                  : S_ISDIR(info.st_mode) ? FILE_KIND_FOLDER
                  : S_ISLNK(info.st_mode) ? FILE_KIND_LINK
                  : S_ISFIFO(info.st_mode) ? FILE_KIND_FIFO
                                           : FILE_KIND_OTHER;
  return FileStatus{kind, file_identity(info), file_time(info.st_atim)};
}

int os_open_file(const char* path, OpenIntent intent) {
  // A stream is opened without O_NONBLOCK, so opening a FIFO waits for its writer. The other
  // intents must not hang there. O_NOCTTY keeps a terminal from becoming the process's controlling
  // one.
  if (intent == OPEN_READ_STREAM) return os_open(path, O_RDONLY | O_NOCTTY);
  return os_open(path, (intent == OPEN_READ_WRITE ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY);
}

int os_open_regular(const char* path, OpenIntent intent, FileStatus* status) {
  struct stat info;
  int fd = os_open_regular(path, intent == OPEN_READ_WRITE ? O_RDWR : O_RDONLY, &info);  // never waits
  int saved = errno;
  // After other failures, such as a missing file, info may never have been filled, so *status
  // stays as it was.
  if (fd >= 0 || fd == OPEN_NOT_REGULAR || saved == EISDIR) *status = file_status(info);
  errno = saved;
  return fd;
}

int os_set_times(int fd, const FileTime& accessed, const FileTime& modified) {
  const struct timespec times[2] = {{static_cast<time_t>(accessed.seconds), static_cast<long>(accessed.nanoseconds)},
                                    {static_cast<time_t>(modified.seconds), static_cast<long>(modified.nanoseconds)}};
  return os_futimens(fd, times);
}

// With LOCK_NB, a lock held elsewhere fails at once with EWOULDBLOCK instead of waiting.
int os_try_lock(int fd) { return os_flock(fd, LOCK_EX | LOCK_NB); }

FolderListing* os_list_folder(const char* path) {
  DIR* dir = os_open_dir(path);
  if (!dir) return nullptr;
  FolderListing* listing = new (std::nothrow) FolderListing{dir};
  if (!listing) {
    ::closedir(dir);
    // Set after closedir, which could itself change errno.
    errno = ENOMEM;
  }
  return listing;
}

// Null means the end or a failure. readdir leaves errno alone at the end, so a caller that must
// tell them apart clears errno first. The name lies in the stream's storage: copy it before the
// next call or the close if it is needed longer.
const char* os_next_name(FolderListing* listing) {
  struct dirent* entry = os_read_dir(listing->dir);
  return entry ? entry->d_name : nullptr;
}

int os_close_listing(FolderListing* listing) {
  int result = ::closedir(listing->dir);
  delete listing;
  return result;
}

int os_fstat(int fd, FileStatus* status) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return -1;
  *status = file_status(info);
  return 0;
}

int os_stat(const char* path, FileStatus* status) {
  struct stat info;
  if (::stat(path, &info) != 0) return -1;
  *status = file_status(info);
  return 0;
}

int os_lstat(const char* path, FileStatus* status) {
  struct stat info;
  if (::lstat(path, &info) != 0) return -1;
  *status = file_status(info);
  return 0;
}

int os_may_write(const char* path) { return os_access(path, W_OK); }

// A failed ioctl, as on a file system without inode flags, counts as not append-only.
bool os_append_only(int fd) {
  int flags = 0;
  return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (static_cast<unsigned>(flags) & FS_APPEND_FL) != 0;
}

char** os_environment() { return environ; }

const char* os_last_separator(const char* path) { return std::strrchr(path, '/'); }

int os_plain_create(const char* path) { return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }

// Goes on after a partial write: if 6 of 10 bytes are taken, next moves on by 6 and count drops to
// 4.
int os_plain_write(int fd, const void* bytes, size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    ssize_t n = ::write(fd, next, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so one is supplied for the caller.
      if (n == 0) errno = ENOSPC;
      return -1;
    }
    next += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}

int os_plain_close(int fd) { return ::close(fd); }
void os_plain_remove(const char* path) { ::unlink(path); }

int os_open(const char* path, int flags, mode_t mode) {
  FAULT_RETURN("open", -1);
  int fd;
  // The fault point stands outside the loop, so however often a signal interrupts the open, it
  // counts as one numbered call.
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int os_open_regular(const char* path, int flags, struct stat* info) {
  constexpr int ATTEMPTS = 5;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    // The look comes before the open because merely opening a FIFO or a device can wait or have
    // effects.
    struct stat looked;
    if (::stat(path, &looked) != 0) {
      // Still through the open's fault point, so that a run with a missing
      // file passes the same numbered points as one with the file there.
      int saved = errno;
      FAULT_RETURN("open", -1);
      errno = saved;
      return -1;
    }
    if (!S_ISREG(looked.st_mode)) {
      *info = looked;
      if (S_ISDIR(looked.st_mode)) {
        errno = EISDIR;
        return -1;
      }
      errno = EINVAL;
      return OPEN_NOT_REGULAR;
    }
    // The name may have become a FIFO since the look, and O_NONBLOCK keeps the open from hanging
    // on it. The flag stays set on the returned descriptor.
    int fd = os_open(path, flags | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    if (::fstat(fd, info) != 0) {
      int saved = errno;
      ::close(fd);
      errno = saved;
      return -1;
    }
    // Only the very file that was looked at is accepted, by device and inode. Otherwise the look
    // and the open start again, and the fifth mismatch ends in EAGAIN.
    if (S_ISREG(info->st_mode) && info->st_dev == looked.st_dev && info->st_ino == looked.st_ino) return fd;
    ::close(fd);  // the name was given another file between the look and the open
  }
  errno = EAGAIN;
  return -1;
}

int os_openat(int dir_fd, const char* name, int flags, mode_t mode) {
  FAULT_RETURN("open", -1);
  int fd;
  do {
    fd = ::openat(dir_fd, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int os_mkstemp(char* name_template) {
  FAULT_RETURN("open", -1);
  // The template's trailing X characters are overwritten with the chosen name, so it must be a
  // writable buffer.
  return ::mkostemp(name_template, O_CLOEXEC);
}

ssize_t os_read(int fd, void* buffer, size_t count) {
  FAULT_RETURN("read", -1);
  os_fault_note_read(buffer);
  ssize_t n;
  do {
    n = ::read(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t os_write(int fd, const void* buffer, size_t count) {
  FAULT_RETURN("write", -1);
  // Halving 4097 gives 2048. A count of 1 would become 0, which os_write_all takes for a full
  // disk, so such a write is neither cut nor counted among the short-write candidates.
  if (count > 1 && os_fault_short_write()) count /= 2;
  ssize_t n;
  do {
    n = ::write(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t os_pread(int fd, void* buffer, size_t count, off_t offset) {
  FAULT_RETURN("read", -1);
  os_fault_note_read(buffer);
  ssize_t n;
  do {
    n = ::pread(fd, buffer, count, offset);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t os_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  FAULT_RETURN("write", -1);
  if (count > 1 && os_fault_short_write()) count /= 2;
  ssize_t n;
  do {
    n = ::pwrite(fd, buffer, count, offset);
  } while (n < 0 && errno == EINTR);
  return n;
}

off_t os_seek(int fd, off_t offset, int whence) {
  FAULT_RETURN("seek", static_cast<off_t>(-1));
  return ::lseek(fd, offset, whence);
}

int os_futimens(int fd, const struct timespec times[2]) {
  FAULT_RETURN("attributes", -1);
  return ::futimens(fd, times);
}

int os_fsync(int fd) {
  FAULT_RETURN("fsync", -1);
  int r;
  do {
    r = ::fsync(fd);
  } while (r < 0 && errno == EINTR);
  return r;
}

int os_close(int fd) {
  if (int injected = os_fault_point("close")) {
    ::close(fd);  // the descriptor is gone either way
    errno = injected;
    return -1;
  }
  // Not repeated after EINTR: Linux has released the descriptor by then, and a second close could
  // hit one that another thread has just been given.
  return ::close(fd);
}

int os_renameat(int from_dir_fd, const char* from, int to_dir_fd, const char* to) {
  FAULT_RETURN("rename", -1);
  return ::renameat(from_dir_fd, from, to_dir_fd, to);
}

int os_renameat_noreplace(int from_dir_fd, const char* from, int to_dir_fd, const char* to) {
  FAULT_RETURN("rename", -1);
  if (::renameat2(from_dir_fd, from, to_dir_fd, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  return ::renameat(from_dir_fd, from, to_dir_fd, to);
}

int os_renameat_exchange(int from_dir_fd, const char* from, int to_dir_fd, const char* to) {
  FAULT_RETURN("rename", -1);
  // Swaps the two names in one atomic step, so both must exist.
  return ::renameat2(from_dir_fd, from, to_dir_fd, to, RENAME_EXCHANGE);
}

int os_flock(int fd, int operation) {
  FAULT_RETURN("lock", -1);
  int r;
  do {
    r = ::flock(fd, operation);
  } while (r < 0 && errno == EINTR);
  return r;
}

// Makes no system call; it only gives a caller's flush a numbered point at which to fail.
int os_flush_point() {
  FAULT_RETURN("flush", -1);
  return 0;
}

DIR* os_open_dir(const char* path) {
  FAULT_RETURN("listing", nullptr);
  return ::opendir(path);
}

DIR* os_open_dir_at(int dir_fd) {
  FAULT_RETURN("listing", nullptr);
  // Opens the folder anew because fdopendir takes over the descriptor it gets, while dir_fd stays
  // the caller's. A dup would share its read position with dir_fd.
  int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return dir;
}

struct dirent* os_read_dir(DIR* dir) {
  FAULT_RETURN("listing", nullptr);
  return ::readdir(dir);
}

int os_close_dir(DIR* dir) { return ::closedir(dir); }

char* os_realpath(const char* path, char* resolved) {
  FAULT_RETURN("resolve", nullptr);
  return ::realpath(path, resolved);
}

char* os_getcwd(char* buffer, size_t size) {
  FAULT_RETURN("resolve", nullptr);
  return ::getcwd(buffer, size);
}

// With flags of 0 this removes files and links, not folders.
int os_unlinkat(int dir_fd, const char* name) { return ::unlinkat(dir_fd, name, 0); }
int os_fstatat(int dir_fd, const char* name, struct stat* info, int flags) {
  return ::fstatat(dir_fd, name, info, flags);
}

int os_ftruncate(int fd, off_t length) {
  int r;
  do {
    r = ::ftruncate(fd, length);
  } while (r < 0 && errno == EINTR);
  return r;
}

int os_fstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int os_stat(const char* path, struct stat* info) { return ::stat(path, info); }
int os_lstat(const char* path, struct stat* info) { return ::lstat(path, info); }
ssize_t os_readlink(const char* path, char* buffer, size_t size) {
  return ::readlink(path, buffer, size);
}
// AT_EACCESS checks the effective user and group, the ones an open would use, where plain access()
// checks the real ones.
int os_access(const char* path, int mode) { return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS); }
int os_faccessat(int dir_fd, const char* name, int mode) {
  return ::faccessat(dir_fd, name, mode, AT_EACCESS | AT_SYMLINK_NOFOLLOW);
}
int os_fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int os_fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

mode_t os_umask_value() {
  // The mask can only be read by setting it, so it is put back at once.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

void* os_alloc(size_t size) {
  FAULT_RETURN("alloc", nullptr);
  // The block is zeroed. Size 0 asks for one byte, so that null means failure and nothing else.
  return std::calloc(size == 0 ? 1 : size, 1);
}

void* os_alloc_aligned(size_t alignment, size_t size) {
  FAULT_RETURN("alloc", nullptr);
  void* block = nullptr;
  // Unlike os_alloc's, this block is not zeroed. The alignment must be a power of two and a
  // multiple of sizeof(void*). os_free releases both kinds.
  return posix_memalign(&block, alignment, size == 0 ? 1 : size) == 0 ? block : nullptr;
}

void os_free(void* block) { std::free(block); }

int os_get_file_flags(int fd, unsigned* flags) {
  int value = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &value) != 0) return -1;
  *flags = static_cast<unsigned>(value);
  return 0;
}

int os_set_file_flags(int fd, unsigned flags) {
  FAULT_RETURN("attributes", -1);
  // The call sets the whole flag word, so start from what os_get_file_flags returned and change
  // only the bits meant, as copy_flags does.
  int value = static_cast<int>(flags);
  return ::ioctl(fd, FS_IOC_SETFLAGS, &value);
}
