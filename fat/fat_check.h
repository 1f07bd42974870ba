// The check before a write that frees clusters, takes free ones or changes
// bytes in place: from the FATs and the directories only (never file data),
// that the clusters of the files to be written belong to those files alone
// (no other entry's chain, no folder's own clusters, reach them), that the
// folder that holds each one's entry owns its own clusters alone, that no
// entry's chain holds a cluster marked free (which the write could take),
// and that every copy of the FAT agrees with the first on the chains of the
// files to be written.
//
// Copies of the FAT that differ elsewhere (as a crash between the writes of
// two copies leaves them, in clusters that no entry owns) are no reason to
// refuse: the write follows the first copy, and the FAT sectors it changes
// are written to every copy alike.
#pragma once

#include "fat/fat_directory.h"
#include "fat/fat_volume.h"

// One file to be written: its entry as looked up, and its path by 8.3 names.
struct FatCheckTarget {
  const FatEntry* entry;
  const char* path;  // "\MENU\KX.MNU"
};

// Checks the volume before writes to the count files of targets. Returns 0
// when they may go ahead; -1 with FAT_DAMAGED and the reason naming the
// first problem found ("the image is damaged: cluster 4 of \MENU\KX.MNU is
// also in \OTHER.TXT"), or with a failure of the reads or of memory. Writes
// nothing. The first FAT is read once, a piece at a time, for a count of
// the links into each cluster, which the FAT writes of fat_table_flush keep
// up to date; the directories are read again after any write. Where a
// quick pass finds nothing that could share the
// files' clusters (no entry starts in them, no link leads into them but
// their own, no link leads to a free cluster), that is the answer; else a
// walk of every entry's chain finds the owner, and names it.
int fat_check_writes(FatVolume* volume, const FatCheckTarget* targets, int count);

// Counts the free clusters from cluster start on (wrapping round to cluster
// 2), stopping once wanted are found, from what the last check learnt of
// the first FAT: true with *found set when that is known and up to date
// with every FAT write, false when the caller must count another way.
bool fat_check_count_free(const FatVolume* volume, uint32_t start, uint32_t wanted, uint32_t* found);

// Frees what the checks kept (fat_close calls it, and a failed FAT write).
void fat_check_free(FatVolume* volume);
// Tells the checks that sector (from the FAT's start) of the first FAT is
// about to be written with bytes, so that what they keep of the first FAT
// follows (fat_table_flush calls it before the write, and fat_check_free
// when a write fails). Reads the sector as it stands.
void fat_check_fat_writing(FatVolume* volume, uint32_t sector, const unsigned char* bytes);
