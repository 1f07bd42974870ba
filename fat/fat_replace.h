// Replacing a file's whole content inside a FAT volume as one step: the new
// content goes into clusters that were free, and only the rewrite of the
// file's one directory entry switches from the old content to the new.
//
//   fat_replace_begin   checks the file and its old chain, and that the new
//                       content's size fits the free clusters
//   fat_replace_write   as often as needed: the content, in order
//   fat_replace_commit  or fat_replace_abort
//
// The commit's order: the new clusters' data and FAT entries in every copy
// of the FAT (fsync); the directory entry with the new first cluster, size
// and the host's local date and time, in its one sector (fsync); the old
// chain freed in every copy (fsync). On FAT32 the FSInfo free count is
// marked unknown before the first FAT change and set right after the last.
// A crash at any point leaves the old or the new content whole; the worst
// left over is clusters marked used that no file owns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fat/fat_file.h"

struct FatReplace {
  FatVolume* volume = nullptr;
  FatFile old_file;            // the file as it is, its chain checked
  FatChain new_chain;
  uint64_t size = 0;           // bytes taken so far
  uint64_t planned = 0;        // the new content's size, as begin was told
  unsigned char* buffer = nullptr;  // one cluster of content not yet written
  uint32_t used = 0;
  uint32_t free_count = 0;     // FSInfo's count at the start, or unknown
  bool failed = false;
  bool open = false;
};

// Starts replacing the file of entry (found at dos_path) with size bytes.
// Refuses a file with the DOS read-only attribute, an image open for
// reading only, a damaged chain, a volume that fails the check of
// fat/fat_check.h for the file, and a size that the free clusters cannot
// hold beside the old content (FAT_FULL), before anything is written: a
// refused replace leaves the image byte for byte as it was. Returns 0 or -1.
int fat_replace_begin(FatVolume* volume, const FatEntry* entry, const char* dos_path, uint64_t size,
                      FatReplace* replace);
// Whether the free clusters of volume hold a new content of size bytes for
// the file at dos_path beside its old content, counted as fat_replace_begin
// counts them (it calls this): 0 when they do, else -1 with FAT_FULL and the
// reason naming the file and the counts. Changes nothing; a dry run and the
// warnings tell what the save will meet through this one count.
int fat_replace_room(FatVolume* volume, const char* dos_path, uint64_t size);
// Takes count more bytes of the new content, never more in all than the
// size begin was given; whole clusters go to free clusters of the image at
// once. Returns 0 or -1; after a failure only abort is left.
int fat_replace_write(FatReplace* replace, const void* bytes, size_t count);
// Puts the new content in place as above. Returns 0 when the new content is
// the file's, on the disk; -1 with the old content still the file's (what
// was changed put back as far as the image allows). *entry, when not null,
// is set to the file's entry as it now stands. Frees the replace either way.
int fat_replace_commit(FatReplace* replace, FatEntry* entry);
// Gives up: the image's FAT and entries stay as they were. Safe after
// commit and twice.
void fat_replace_abort(FatReplace* replace);
