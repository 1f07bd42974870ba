// A child process holding a record lock.
#include "tests/support/lock_holder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kxtest {

LockHolder::LockHolder(const std::string& path, LockKind kind, off_t start, off_t length) {
  // Close-on-exec: a program the test starts meanwhile must not hold the
  // release pipe open, or the child would never be told to let go.
  int ready[2], release[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return;
  if (pipe2(release, O_CLOEXEC) != 0) {
    close(ready[0]);
    close(ready[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    close(release[1]);
    bool read_lock = kind == LockKind::POSIX_READ || kind == LockKind::OFD_READ;
    bool ofd = kind == LockKind::OFD_READ || kind == LockKind::OFD_WRITE;
    int fd = open(path.c_str(), read_lock ? O_RDONLY : O_RDWR);
    struct flock lock = {};
    lock.l_type = read_lock ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    char answer = fd >= 0 && fcntl(fd, ofd ? F_OFD_SETLK : F_SETLK, &lock) == 0 ? '1' : '0';
    if (write(ready[1], &answer, 1) != 1) _exit(1);
    char byte;
    while (read(release[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  release_ = release[1];
  char answer = '0';
  if (pid_ > 0 && read(ready[0], &answer, 1) != 1) answer = '0';
  close(ready[0]);
  held_ = answer == '1';
}

LockHolder::~LockHolder() {
  if (release_ >= 0) close(release_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

}  // namespace kxtest
