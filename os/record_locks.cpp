// Record locks through fcntl's open-file-description locks, which see the
// classic POSIX locks of other processes as well.
#include "os/record_locks.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "os/fault.h"

namespace {

int fcntl_lock(int fd, int command, struct flock* lock) {
  int r;
  do {
    r = ::fcntl(fd, command, lock);
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

int os_other_process_locks(int fd) {
  if (int injected = os_fault_point("lock")) {
    errno = injected;
    return -1;
  }
  // A write lock over the whole file conflicts with every lock, read or
  // write; the kernel answers with one of them, or F_UNLCK for none. Open
  // file descriptions' locks of our own other descriptors would show too:
  // the callers lock through one descriptor only.
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  if (fcntl_lock(fd, F_OFD_GETLK, &probe) != 0) return os_record_locks_unsupported(errno) ? 0 : -1;
  if (probe.l_type == F_UNLCK) return 0;
  // A classic lock names its process; one of ours (none is ever taken, but
  // a file system may build flock on them) is not another's.
  return probe.l_pid > 0 && probe.l_pid == ::getpid() ? 0 : 1;
}

int os_lock_byte(int fd, off_t offset, OsByteLock kind) {
  if (kind != OS_BYTE_UNLOCK) {
    if (int injected = os_fault_point("lock")) {
      errno = injected;
      return -1;
    }
  }
  struct flock lock = {};
  lock.l_type = kind == OS_BYTE_SHARED ? F_RDLCK : kind == OS_BYTE_EXCLUSIVE ? F_WRLCK : F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = 1;
  if (fcntl_lock(fd, F_OFD_SETLK, &lock) == 0) return 0;
  if (errno == EACCES) errno = EAGAIN;  // the other answer POSIX allows for a held lock
  return -1;
}

bool os_record_locks_unsupported(int error_number) {
  return error_number == EINVAL || error_number == ENOLCK || error_number == ENOTSUP ||
         error_number == EOPNOTSUPP;
}
