// Record locks on a file that other programs share: whether another process
// holds one anywhere on it, and one byte locked for a moment, shared or
// exclusive, by an open file of our own.
//
// Emulators hold their disk images under record locks (QEMU takes
// open-file-description locks on a few bytes near the start). The locks of
// this program's own open file are never counted as another's: a lock that
// the asking descriptor's open file holds does not conflict with itself.
// On POSIX hosts these are fcntl's open-file-description locks, which see
// the classic POSIX locks of other processes as well (os/record_locks.cpp);
// on Windows, LockFileEx ranges of the handle (os/win/record_locks.cpp),
// where other programs' locks cannot be looked for and none are seen.
#pragma once

#include "os/host_types.h"

// Whether a process other than this one holds a record lock, read or write,
// anywhere on the open file fd but the one byte at skipped (the byte that
// this program's own runs lock among themselves, os_lock_byte): 1 when one
// does, 0 when none does (also on a file system that keeps no record
// locks), -1 with errno when it cannot be told (fault kind "lock").
int os_other_process_locks(int fd, off_t skipped);

enum OsByteLock {
  OS_BYTE_SHARED,     // readers: any number at once
  OS_BYTE_EXCLUSIVE,  // a writer: alone
  OS_BYTE_UNLOCK,
};

// Takes or drops the lock of the one byte at offset (which may lie past the
// file's end) for fd's open file, without waiting. A lock is held until it
// is dropped or every descriptor of the open file is closed. Returns 0, or
// -1 with errno: EAGAIN while another open file holds a lock that conflicts
// (fault kind "lock"; dropping never fails).
int os_lock_byte(int fd, off_t offset, OsByteLock kind);

// Whether a failed call's errno says that the file system keeps no record
// locks, so that a run goes on without them, as it does without flock.
bool os_record_locks_unsupported(int error_number);
