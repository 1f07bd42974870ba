// The least a confirmed save can cost on the disk, without any of kxconfig:
// the menu file (first argument) read and written whole to a new file in its
// folder, that file synced and renamed over the old one, the folder synced;
// then the 130 bytes from the signature on in the resident program (second
// argument) written back in place and synced. The bytes stay the same, so
// every run starts from the same files. bench/startup_bench.sh sets a
// confirmed run beside it. Exit status 0, 1 when a call fails, 2 on a usage
// error.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "resident/resident_config.h"

namespace {

// The whole of a small file, or false.
bool read_whole(const char* path, std::string* bytes) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  char piece[65536];
  ssize_t n;
  while ((n = read(fd, piece, sizeof piece)) > 0) bytes->append(piece, static_cast<size_t>(n));
  close(fd);
  return n == 0;
}

int fail(const char* what) {
  std::perror(what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: save_floor MENU-FILE RESIDENT-PROGRAM\n");
    return 2;
  }
  std::string menu;
  if (!read_whole(argv[1], &menu)) return fail(argv[1]);
  std::string temp = std::string(argv[1]) + ".floor-new";
  int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return fail(temp.c_str());
  if (write(fd, menu.data(), menu.size()) != static_cast<ssize_t>(menu.size()) || fchmod(fd, 0644) != 0 ||
      fsync(fd) != 0 || rename(temp.c_str(), argv[1]) != 0)
    return fail(temp.c_str());
  close(fd);
  std::string folder = argv[1];
  size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (folder_fd < 0 || fsync(folder_fd) != 0) return fail(folder.c_str());
  close(folder_fd);

  std::string resident;
  if (!read_whole(argv[2], &resident)) return fail(argv[2]);
  size_t at = resident.find(std::string(RESIDENT_SIGNATURE, sizeof RESIDENT_SIGNATURE));
  if (at == std::string::npos) {
    std::fprintf(stderr, "%s: no signature\n", argv[2]);
    return 1;
  }
  size_t length = resident.size() - at < RESIDENT_CONFIG_SIZE ? resident.size() - at : RESIDENT_CONFIG_SIZE;
  int resident_fd = open(argv[2], O_WRONLY);
  if (resident_fd < 0 ||
      pwrite(resident_fd, resident.data() + at, length, static_cast<off_t>(at)) != static_cast<ssize_t>(length) ||
      fsync(resident_fd) != 0)
    return fail(argv[2]);
  close(resident_fd);
  return 0;
}
