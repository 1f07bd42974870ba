// What a run has read of a volume and goes on relying on until it writes:
// the directory entries its lookups found, kept as they were first read,
// and the FAT sectors its cache holds. Another program may change the image
// meanwhile (mtools takes no notice of our locks); a write first checks that
// none of it changed, so that neither a FAT sector read before the change
// nor a file found before it is written back over the other program's work.
#pragma once

#include "fat/fat_directory.h"
#include "fat/fat_volume.h"

struct FatWatch;  // the kept entries (fat_watch.cpp)

// Keeps entry's 32 bytes as they stand at its place, unless an entry of that
// place is kept already (the first read stands). Returns 0 or -1 (memory).
int fat_watch_entry(FatVolume* volume, const FatEntry* entry);
// This run wrote the entry at its place: what is kept for that place
// becomes these bytes.
void fat_watch_entry_written(FatVolume* volume, const FatEntry* entry);

// Reads every kept entry and every FAT sector of the cache again and
// compares them with what was read before. Returns 0 when all are as they
// were; -1 with FAT_CHANGED ("the image changed since it was loaded") when
// any differs, and from then on for the volume's life, or with the failure
// of a read.
int fat_volume_unchanged(FatVolume* volume);

// Frees the kept entries (fat_close calls it).
void fat_watch_free(FatVolume* volume);
