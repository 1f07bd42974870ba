// The files a write to an image drive is checked for.
#include "drive/drive_check.h"

#include <cstdio>

#include "drive/drive_map.h"
#include "fat/fat_check.h"

namespace {

struct Expected {
  char drive = 0;
  FatEntry entry{};
  char dos_path[FAT_DOS_PATH_SIZE] = "";
};

Expected expected;

}  // namespace

void drive_expect_patch(char drive, const FatEntry* entry, const char* dos_path) {
  expected.drive = drive;
  if (!drive) return;
  expected.entry = *entry;
  std::snprintf(expected.dos_path, sizeof expected.dos_path, "%s", dos_path);
}

int drive_check_image_write(FatVolume* volume, const FatEntry* entry, const char* dos_path) {
  FatCheckTarget targets[2] = {{entry, dos_path}, {nullptr, nullptr}};
  int count = 1;
  if (expected.drive && drive_image_volume(expected.drive, nullptr) == volume &&
      expected.entry.entry_offset != entry->entry_offset)
    targets[count++] = FatCheckTarget{&expected.entry, expected.dos_path};
  return fat_check_writes(volume, targets, count);
}
