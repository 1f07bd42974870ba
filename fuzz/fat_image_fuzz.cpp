// Fuzz target: FAT volumes from any image bytes. The bytes are the start of
// an image (the rest reads as zeros, up to 64 MiB); the volume is opened, a
// few paths are looked up and read, one file replaced and another patched
// and grown and cut back, the root listed. Nothing may crash, hang, read or
// write outside the image, and every read must return what was written.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fat/fat_directory.h"
#include "fat/fat_file.h"
#include "fat/fat_replace.h"
#include "fat/fat_volume.h"

namespace {

constexpr off_t IMAGE_BYTES = 64 * 1024 * 1024;

// The scratch image: made once per process and unlinked at once, so that no
// run leaves it behind; every input is written over it.
int image_fd() {
  static int fd = -1;
  if (fd < 0) {
    std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/kxfuzz-fat-XXXXXX";
    fd = mkstemp(path.data());
    if (fd < 0) std::abort();
    unlink(path.c_str());
  }
  return fd;
}

int count_entry(const FatEntry*, void* context) {
  ++*static_cast<int*>(context);
  return 0;
}

void read_through(FatVolume* volume, const char* path) {
  FatEntry entry;
  char dos_path[FAT_DOS_PATH_SIZE];
  if (fat_lookup_path(volume, path, &entry, dos_path, sizeof dos_path) != 0) return;
  FatFile file;
  if (fat_file_open(volume, &entry, dos_path, &file) != 0) return;
  char buffer[4096];
  for (uint64_t at = 0; at < file.size;) {
    ssize_t n = fat_file_read(&file, at, buffer, sizeof buffer);
    if (n <= 0) break;
    at += static_cast<uint64_t>(n);
  }
  fat_file_close(&file);
}

void replace(FatVolume* volume, const char* path) {
  FatEntry entry;
  char dos_path[FAT_DOS_PATH_SIZE];
  if (fat_lookup_path(volume, path, &entry, dos_path, sizeof dos_path) != 0) return;
  FatReplace replacing;
  if (fat_replace_begin(volume, &entry, dos_path, &replacing) != 0) return;
  std::string content(3000, 'n');
  if (fat_replace_write(&replacing, content.data(), content.size()) != 0) {
    fat_replace_abort(&replacing);
    return;
  }
  FatEntry updated;
  if (fat_replace_commit(&replacing, &updated) != 0) return;
  FatFile file;
  if (fat_file_open(volume, &updated, dos_path, &file) != 0) std::abort();  // its own chain
  std::string back(content.size(), '\0');
  if (fat_file_read(&file, 0, back.data(), back.size()) != static_cast<ssize_t>(back.size()) || back != content)
    std::abort();
  fat_file_close(&file);
}

void patch(FatVolume* volume, const char* path) {
  FatEntry entry;
  char dos_path[FAT_DOS_PATH_SIZE];
  if (fat_lookup_path(volume, path, &entry, dos_path, sizeof dos_path) != 0) return;
  FatFile file;
  if (fat_file_open(volume, &entry, dos_path, &file) != 0) return;
  uint64_t old_size = file.size;
  char block[130];
  std::memset(block, 'b', sizeof block);
  uint64_t place = old_size > 60 ? old_size - 60 : 0;
  if (fat_file_write(&file, place, block, sizeof block) == 0) {
    char back[sizeof block];
    if (fat_file_read(&file, place, back, sizeof back) != static_cast<ssize_t>(sizeof back) ||
        std::memcmp(back, block, sizeof block) != 0)
      std::abort();
    fat_file_truncate(&file, old_size);
    fat_file_sync(&file);
  }
  fat_file_close(&file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = image_fd();
  if (ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) ||
      (static_cast<off_t>(size) < IMAGE_BYTES && ftruncate(fd, IMAGE_BYTES) != 0))
    std::abort();
  FatVolume volume;
  if (fat_open(&volume, fd, true, FAT_PARTITION_AUTO) == 0) {
    read_through(&volume, "\\MENU\\KX.MNU");
    read_through(&volume, "menu\\Long Resident Name.exe");
    read_through(&volume, "\\MENU\\SUB\\..\\..\\KX.MNU");
    replace(&volume, "\\MENU\\KX.MNU");
    patch(&volume, "\\MENU\\KXRES.EXE");
    int entries = 0;
    fat_directory_list(&volume, fat_root_directory(&volume), count_entry, &entries, "the root directory");
  }
  fat_close(&volume);
  return 0;
}
