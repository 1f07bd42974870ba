// The six kinds of image the FAT tests run over, and a volume opened on one.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ostream>
#include <string>
#include <unistd.h>

#include "fat/fat_directory.h"
#include "fat/fat_file.h"
#include "fat/fat_volume.h"
#include "tests/support/fat_images.h"
#include "tests/support/test_support.h"

namespace fattest {

struct Kind {
  int fat_type;
  bool mbr;
};

inline void PrintTo(const Kind& kind, std::ostream* out) {
  *out << "FAT" << kind.fat_type << (kind.mbr ? " in an MBR partition" : " superfloppy");
}

inline std::string kind_name(const testing::TestParamInfo<Kind>& info) {
  return "FAT" + std::to_string(info.param.fat_type) + (info.param.mbr ? "_mbr" : "_floppy");
}

inline const Kind ALL_KINDS[] = {{12, false}, {16, false}, {32, false}, {12, true}, {16, true}, {32, true}};

// Bytes that differ from position to position, so that a misplaced cluster shows.
inline std::string pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(x >> 16);
  }
  return bytes;
}

// The image file open for reading and writing, with its volume.
struct OpenVolume {
  int fd = -1;
  FatVolume volume;
  int status = -1;
  OpenVolume(const std::string& path, bool writable = true, int partition = FAT_PARTITION_AUTO) {
    fd = open(path.c_str(), writable ? O_RDWR : O_RDONLY);
    if (fd >= 0) status = fat_open(&volume, fd, writable, partition);
  }
  ~OpenVolume() {
    fat_close(&volume);
    if (fd >= 0) close(fd);
  }
};

// Looks up path and opens its file; fails the test when either fails.
inline bool open_file(FatVolume* volume, const char* path, FatFile* file, char* dos_path = nullptr) {
  FatEntry entry;
  char found[FAT_DOS_PATH_SIZE];
  if (fat_lookup_path(volume, path, &entry, found, sizeof found) != 0) {
    ADD_FAILURE() << path << ": " << volume->reason;
    return false;
  }
  if (dos_path) std::snprintf(dos_path, FAT_DOS_PATH_SIZE, "%s", found);
  if (fat_file_open(volume, &entry, found, file) != 0) {
    ADD_FAILURE() << path << ": " << volume->reason;
    return false;
  }
  return true;
}

inline std::string read_whole(FatFile* file) {
  std::string bytes(file->size, '\0');
  ssize_t n = fat_file_read(file, 0, bytes.data(), bytes.size());
  EXPECT_EQ(n, static_cast<ssize_t>(bytes.size())) << file->volume->reason;
  return bytes;
}

}  // namespace fattest
