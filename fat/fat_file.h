// One file of a FAT volume, opened from its directory entry: reads and
// writes at any offset through its cluster chain, growing it at the end,
// and the entry's size and time kept up to date.
//
// The whole chain is followed and checked when the file is opened (a
// cluster out of range, a loop, a free cluster, a chain shorter or longer
// than the size needs), so that later reads and writes stay inside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fat/fat_directory.h"
#include "fat/fat_table.h"
#include "fat/fat_volume.h"
#include "os/host_types.h"

constexpr int FAT_WHAT_SIZE = FAT_DOS_PATH_SIZE + 16;

struct FatFile {
  FatVolume* volume = nullptr;
  FatEntry entry{};
  FatChain chain;              // the file's clusters in order
  uint64_t size = 0;
  bool chain_changed = false;  // clusters added or freed since the last sync
  bool entry_changed = false;  // written to, or its size changed, since the last sync
  char what[FAT_WHAT_SIZE] = "";  // "the file \MENU\KX.MNU", for reasons
};

// Opens the file of entry (found at dos_path) and checks its chain. Refuses
// a directory or volume label. Returns 0, or -1 (nothing to close).
int fat_file_open(FatVolume* volume, const FatEntry* entry, const char* dos_path, FatFile* file);
void fat_file_close(FatFile* file);

// Reads up to count bytes at offset: fewer only at the end of the file.
// Returns the count read (0 at or past the end), or -1.
ssize_t fat_file_read(FatFile* file, uint64_t offset, void* buffer, size_t count);
// Writes count bytes at offset inside the file's clusters, allocating new
// clusters (in the cache of the FAT only) when the bytes run past them; the
// size grows to cover them. A gap past the old end is filled with zeros.
// Refuses a file with the DOS read-only attribute (FAT_READ_ONLY). Returns 0
// or -1 (with some bytes perhaps written inside the old clusters, and the
// clusters this write took given back).
int fat_file_write(FatFile* file, uint64_t offset, const void* buffer, size_t count);
// Cuts the file to length (never longer), freeing the clusters past what
// length needs (also at the same length).
int fat_file_truncate(FatFile* file, uint64_t length);
// Puts the changes on the disk in an order that a crash cannot turn into a
// file with clusters that are not its own: the data and any clusters added
// to both FATs (fsync); then the directory entry, with the size, the
// archive bit and the host's local date and time (fsync); then the FAT
// entries of clusters freed by a cut (fsync). Returns 0 or -1.
int fat_file_sync(FatFile* file);

// The host's local date and time in the entry's write and access fields.
void fat_entry_stamp(FatDirectoryEntry* raw);
