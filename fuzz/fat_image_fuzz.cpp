// Fuzz target: FAT volumes from any image bytes. The bytes are the start of
// an image (the rest reads as zeros, up to 64 MiB); the volume is opened, a
// few paths are looked up and read, one file replaced and another patched
// and grown and cut back, the root listed. Nothing may crash, hang, read or
// write outside the image, and every read must return what was written.
// After a write that was let through, the volume opened afresh must pass
// the check before a write for the file written, and every other file that
// read whole before must read the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fat/fat_check.h"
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

// Every file of the volume that reads whole, by its entry's place: a few
// folders deep, and not too many or too large, so that a run stays quick.
using Files = std::map<uint64_t, std::string>;
constexpr int SNAPSHOT_DEPTH = 4;
constexpr size_t SNAPSHOT_ENTRIES = 64;
constexpr uint64_t SNAPSHOT_BYTES = 256 * 1024;

int collect_entry(const FatEntry* entry, void* context) {
  auto* entries = static_cast<std::vector<FatEntry>*>(context);
  if (entries->size() >= SNAPSHOT_ENTRIES) return 1;
  if (std::strcmp(entry->short_name, ".") != 0 && std::strcmp(entry->short_name, "..") != 0)
    entries->push_back(*entry);
  return 0;
}

void snapshot_directory(FatVolume* volume, FatDirectory directory, int depth, Files* files) {
  std::vector<FatEntry> entries;
  if (fat_directory_list(volume, directory, collect_entry, &entries, "a folder") != 0) return;
  for (const FatEntry& entry : entries) {
    if (entry.raw.attributes & FAT_ATTR_DIRECTORY) {
      if (depth + 1 < SNAPSHOT_DEPTH && entry.first_cluster != 0)
        snapshot_directory(volume, FatDirectory{false, entry.first_cluster}, depth + 1, files);
      continue;
    }
    FatFile file;
    if (entry.raw.size > SNAPSHOT_BYTES || fat_file_open(volume, &entry, entry.short_name, &file) != 0) continue;
    std::string bytes(file.size, '\0');
    if (fat_file_read(&file, 0, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()))
      (*files)[entry.entry_offset] = bytes;
    fat_file_close(&file);
  }
}

Files snapshot(FatVolume* volume) {
  Files files;
  snapshot_directory(volume, fat_root_directory(volume), 0, &files);
  return files;
}

// The entry's place of the file at path, or 0 when it is not found.
uint64_t place_of(FatVolume* volume, const char* path) {
  FatEntry entry;
  char dos_path[FAT_DOS_PATH_SIZE];
  return fat_lookup_path(volume, path, &entry, dos_path, sizeof dos_path) == 0 ? entry.entry_offset : 0;
}

// The volume afresh after a write to the file whose entry lies at written:
// the check before a write passes for that file, and every other file of
// before reads the same bytes.
void check_after_write(int fd, const Files& before, uint64_t written, const char* path) {
  FatVolume volume;
  if (fat_open(&volume, fd, true, FAT_PARTITION_AUTO) != 0) std::abort();
  FatEntry entry;
  char dos_path[FAT_DOS_PATH_SIZE];
  if (fat_lookup_path(&volume, path, &entry, dos_path, sizeof dos_path) != 0 || entry.entry_offset != written)
    std::abort();
  FatCheckTarget target{&entry, dos_path};
  if (fat_check_writes(&volume, &target, 1) != 0) {
    std::fprintf(stderr, "after the write to %s: %s\n", path, volume.reason);
    std::abort();
  }
  Files after = snapshot(&volume);
  for (const auto& [place, bytes] : before) {
    if (place == written) continue;
    auto found = after.find(place);
    if (found == after.end() || found->second != bytes) {
      std::fprintf(stderr, "the file whose entry is at byte %llu changed with the write to %s\n",
                   static_cast<unsigned long long>(place), path);
      std::abort();
    }
  }
  fat_close(&volume);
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

// Returns whether the file was replaced.
bool replace(FatVolume* volume, const char* path) {
  FatEntry entry;
  char dos_path[FAT_DOS_PATH_SIZE];
  if (fat_lookup_path(volume, path, &entry, dos_path, sizeof dos_path) != 0) return false;
  FatReplace replacing;
  std::string content(3000, 'n');
  if (fat_replace_begin(volume, &entry, dos_path, content.size(), &replacing) != 0) return false;
  if (fat_replace_write(&replacing, content.data(), content.size()) != 0) {
    fat_replace_abort(&replacing);
    return false;
  }
  FatEntry updated;
  if (fat_replace_commit(&replacing, &updated) != 0) return false;
  FatFile file;
  if (fat_file_open(volume, &updated, dos_path, &file) != 0) std::abort();  // its own chain
  std::string back(content.size(), '\0');
  if (fat_file_read(&file, 0, back.data(), back.size()) != static_cast<ssize_t>(back.size()) || back != content)
    std::abort();
  fat_file_close(&file);
  return true;
}

// Patches the file as the resident program is patched, after the check a
// write through the drive makes. Returns whether the block was written.
bool patch(FatVolume* volume, const char* path) {
  FatEntry entry;
  char dos_path[FAT_DOS_PATH_SIZE];
  if (fat_lookup_path(volume, path, &entry, dos_path, sizeof dos_path) != 0) return false;
  FatFile file;
  if (fat_file_open(volume, &entry, dos_path, &file) != 0) return false;
  FatCheckTarget target{&entry, dos_path};
  if (fat_check_writes(volume, &target, 1) != 0) {
    fat_file_close(&file);
    return false;
  }
  bool written = false;
  uint64_t old_size = file.size;
  char block[130];
  std::memset(block, 'b', sizeof block);
  uint64_t place = old_size > 60 ? old_size - 60 : 0;
  if (fat_file_write(&file, place, block, sizeof block) == 0) {
    written = true;
    char back[sizeof block];
    if (fat_file_read(&file, place, back, sizeof back) != static_cast<ssize_t>(sizeof back) ||
        std::memcmp(back, block, sizeof block) != 0)
      std::abort();
    fat_file_truncate(&file, old_size);
    fat_file_sync(&file);
  }
  fat_file_close(&file);
  return written;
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
    Files before = snapshot(&volume);
    uint64_t menu = place_of(&volume, "\\MENU\\KX.MNU");
    if (replace(&volume, "\\MENU\\KX.MNU")) {
      check_after_write(fd, before, menu, "\\MENU\\KX.MNU");
      before = snapshot(&volume);
    }
    uint64_t resident = place_of(&volume, "\\MENU\\KXRES.EXE");
    if (patch(&volume, "\\MENU\\KXRES.EXE")) check_after_write(fd, before, resident, "\\MENU\\KXRES.EXE");
    int entries = 0;
    fat_directory_list(&volume, fat_root_directory(&volume), count_entry, &entries, "the root directory");
  }
  fat_close(&volume);
  return 0;
}
