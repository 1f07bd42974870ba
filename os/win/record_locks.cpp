// Record locks on Windows: byte ranges locked through LockFileEx, which
// holds a range for the handle that took it.
#include "os/record_locks.h"

#include <cerrno>

#include "os/fault.h"
#include "os/win/host.h"

namespace {

OVERLAPPED at_offset(unsigned long long offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

}  // namespace

int os_other_process_locks(int fd, off_t) {
  FAULT_RETURN("lock", -1);
  // Windows cannot list another handle's locks, and a probe (a range locked
  // and at once let go) would fail another program's reads or writes of the
  // range for that moment: none is made. An emulator there keeps others
  // from its image through the sharing mode of its open instead, which
  // refuses the image's open for writing.
  if (win_handle(fd) == INVALID_HANDLE_VALUE) return -1;
  return 0;
}

int os_lock_byte(int fd, off_t offset, OsByteLock kind) {
  if (kind != OS_BYTE_UNLOCK) FAULT_RETURN("lock", -1);
  HANDLE handle = win_handle(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  OVERLAPPED at = at_offset(static_cast<unsigned long long>(offset));
  if (kind == OS_BYTE_UNLOCK) {
    UnlockFileEx(handle, 0, 1, 0, &at);
    return 0;
  }
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == OS_BYTE_EXCLUSIVE ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(handle, flags, 0, 1, 0, &at)) return 0;
  DWORD error = GetLastError();
  errno = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EAGAIN : win_errno(error);
  return -1;
}

bool os_record_locks_unsupported(int error_number) {
  return error_number == EINVAL || error_number == ENOLCK || error_number == ENOTSUP ||
         error_number == EOPNOTSUPP;
}
