// Fuzz target: finding DOS paths on the host. Any path text is looked up on a
// small drive tree (drive C, with a link that leads out of it and two names
// that differ only in case); the look-up must never crash, and what it finds
// must exist and, for a path on a drive, lie inside that drive's folder.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "drive/dos_path.h"

namespace {

std::string drive_folder;

void make_file(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  close(fd);
}

// Once per process: the drive tree, its variable, and the current folder
// inside the drive so that relative paths are looked up there.
void set_up() {
  if (!drive_folder.empty()) return;
  char name[] = "/tmp/kxfuzz-dos-XXXXXX";
  if (!mkdtemp(name)) std::abort();
  std::string root = name;
  drive_folder = root + "/c";
  mkdir(drive_folder.c_str(), 0700);
  mkdir((drive_folder + "/MENU").c_str(), 0700);
  mkdir((drive_folder + "/Twin").c_str(), 0700);
  mkdir((drive_folder + "/twin").c_str(), 0700);
  mkdir((root + "/outside").c_str(), 0700);
  make_file(drive_folder + "/MENU/kxres.exe");
  make_file(drive_folder + "/MENU/KX.MNU");
  make_file(drive_folder + "/Twin/a.exe");
  make_file(root + "/outside/secret.exe");
  if (symlink("../../outside", (drive_folder + "/MENU/out").c_str()) != 0) std::abort();
  char real[PATH_MAX];
  if (!realpath(drive_folder.c_str(), real)) std::abort();
  drive_folder = real;
  setenv("KXCONFIG_DRIVE_C", drive_folder.c_str(), 1);
  unsetenv("KXCONFIG_DRIVE_D");
  if (chdir((drive_folder + "/MENU").c_str()) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  set_up();
  std::string path(reinterpret_cast<const char*>(data), size > 300 ? 300 : size);
  path = path.substr(0, path.find('\0'));
  static DosPathResult result;
  std::memset(&result, 0x5A, sizeof result);
  int found = find_host_path(path.c_str(), &result);
  if (found != 0) {
    if (found != -1 || result.status == DOS_PATH_FOUND) std::abort();
    if (!std::memchr(result.detail, '\0', sizeof result.detail)) std::abort();
    return 0;
  }
  if (result.status != DOS_PATH_FOUND) std::abort();
  if (!std::memchr(result.host_path, '\0', sizeof result.host_path)) std::abort();
  struct stat info;
  if (stat(result.host_path, &info) != 0) {
    std::fprintf(stderr, "found '%s' for '%s', which does not exist\n", result.host_path, path.c_str());
    std::abort();
  }
  if (!result.as_it_stands && result.drive == 'C') {
    char real[PATH_MAX];
    if (!realpath(result.host_path, real)) std::abort();
    std::string inside = std::string(real);
    if (inside.compare(0, drive_folder.size() + 1, drive_folder + "/") != 0 && inside != drive_folder) {
      std::fprintf(stderr, "'%s' left the drive: %s\n", path.c_str(), real);
      std::abort();
    }
  }
  return 0;
}
