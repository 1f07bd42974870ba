// The bare loop the patcher's reads are held to: the file named by the one
// argument read front to back in 4096-byte reads into one buffer on a page,
// and nothing done with the bytes. The ceiling of any patcher that reads
// through one 4096-byte buffer. Exit status 0, 1 when the file cannot be
// read, 2 on a usage error.
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_loop FILE\n");
    return 2;
  }
  alignas(4096) static unsigned char buffer[4096];
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
  }
  close(fd);
  return n == 0 ? 0 : 1;
}
