// Another process that holds a record lock on a file for as long as the
// test wants, as an emulator holds its disk image.
#pragma once

#include <string>
#include <sys/types.h>

namespace kxtest {

enum class LockKind {
  POSIX_READ,   // fcntl F_SETLK, the lock of a process
  POSIX_WRITE,
  OFD_READ,     // fcntl F_OFD_SETLK, the lock of an open file (QEMU's kind)
  OFD_WRITE,
};

class LockHolder {
 public:
  // Forks a child that opens path and locks length bytes at start (0: to
  // the end and beyond); held() tells whether it did.
  LockHolder(const std::string& path, LockKind kind, off_t start, off_t length);
  ~LockHolder();  // the child lets go and ends
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;  // closing it ends the child
  bool held_ = false;
};

}  // namespace kxtest
