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

int os_other_process_locks(int fd, off_t skipped) {
  FAULT_RETURN("lock", -1);
  // A write lock over a range conflicts with every lock there, read or
  // write; the kernel answers with one of them, or F_UNLCK for none. Two
  // ranges: before the skipped byte, and from just after it to the end and
  // beyond (length 0). Open file descriptions' locks of our own other
  // descriptors would show too: the callers lock through one descriptor.
  const off_t starts[2] = {0, skipped + 1};
  const off_t lengths[2] = {skipped, 0};
  for (int i = 0; i < 2; ++i) {
    if (lengths[i] == 0 && i == 0) continue;
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = starts[i];
    probe.l_len = lengths[i];
    if (fcntl_lock(fd, F_OFD_GETLK, &probe) != 0) {
      if (os_record_locks_unsupported(errno)) return 0;
      return -1;
    }
    // A classic lock names its process; one of ours (none is ever taken,
    // but a file system may build flock on them) is not another's.
    if (probe.l_type != F_UNLCK && !(probe.l_pid > 0 && probe.l_pid == ::getpid())) return 1;
  }
  return 0;
}

int os_lock_byte(int fd, off_t offset, OsByteLock kind) {
  if (kind != OS_BYTE_UNLOCK) FAULT_RETURN("lock", -1);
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
