// The directory entries a run relies on, and the check that they and the
// cached FAT sectors still stand on the disk as they were read.
#include "fat/fat_watch.h"

#include <cstring>

#include "fat/fat_table.h"
#include "os/file_services.h"

struct KeptEntry {
  uint64_t offset;  // of the entry, from the volume's start
  FatDirectoryEntry raw;
};

struct FatWatch {
  KeptEntry* entries;
  uint32_t count;
  uint32_t capacity;
};

namespace {

KeptEntry* kept_at(FatVolume* volume, uint64_t offset) {
  FatWatch* watch = volume->watch;
  if (!watch) return nullptr;
  for (uint32_t i = 0; i < watch->count; ++i)
    if (watch->entries[i].offset == offset) return &watch->entries[i];
  return nullptr;
}

}  // namespace

int fat_watch_entry(FatVolume* volume, const FatEntry* entry) {
  if (kept_at(volume, entry->entry_offset)) return 0;
  if (!volume->watch) {
    volume->watch = static_cast<FatWatch*>(os_alloc(sizeof(FatWatch)));
    if (!volume->watch) return fat_fail(volume, FAT_NO_MEMORY, "not enough memory");
  }
  FatWatch* watch = volume->watch;
  if (watch->count == watch->capacity) {
    uint32_t capacity = watch->capacity ? watch->capacity * 2 : 8;
    auto* entries = static_cast<KeptEntry*>(os_alloc(sizeof(KeptEntry) * capacity));
    if (!entries) return fat_fail(volume, FAT_NO_MEMORY, "not enough memory");
    if (watch->count) std::memcpy(entries, watch->entries, sizeof(KeptEntry) * watch->count);
    os_free(watch->entries);
    watch->entries = entries;
    watch->capacity = capacity;
  }
  watch->entries[watch->count++] = KeptEntry{entry->entry_offset, entry->raw};
  return 0;
}

void fat_watch_entry_written(FatVolume* volume, const FatEntry* entry) {
  if (KeptEntry* kept = kept_at(volume, entry->entry_offset)) kept->raw = entry->raw;
}

int fat_volume_unchanged(FatVolume* volume) {
  bool same = !volume->changed;
  if (FatWatch* watch = volume->watch) {
    for (uint32_t i = 0; i < watch->count && same; ++i) {
      FatDirectoryEntry now;
      if (fat_read(volume, watch->entries[i].offset, &now, sizeof now) != 0) return -1;
      same = std::memcmp(&now, &watch->entries[i].raw, sizeof now) == 0;
    }
  }
  if (same && fat_table_verify(volume) != 0) {
    if (volume->status != FAT_CHANGED) return -1;
    same = false;
  }
  if (same) return 0;
  // What this run decided on no longer stands, for the rest of the run.
  volume->changed = true;
  return fat_fail(volume, FAT_CHANGED, "the image changed since it was loaded");
}

void fat_watch_free(FatVolume* volume) {
  if (!volume->watch) return;
  os_free(volume->watch->entries);
  os_free(volume->watch);
  volume->watch = nullptr;
}
