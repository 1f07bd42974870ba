// The file services that every host builds alike on the others: a whole
// write, and which lock failures mean "no locks here".
#include "os/file_services.h"

#include <cerrno>

int os_write_all(int fd, const void* buffer, size_t count) {
  const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
  while (count > 0) {
    ssize_t n = os_write(fd, bytes, count);
    if (n < 0) return -1;
    if (n == 0) {
      errno = ENOSPC;
      return -1;
    }
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}

bool os_flock_unsupported(int error_number) {
  return error_number == EINVAL || error_number == ENOTSUP || error_number == EOPNOTSUPP || error_number == EBADF;
}
