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
// nothing. What the walk learnt (every cluster's owner) is kept with the
// volume until the image is next written, so that a second check before
// then costs no reads but the FAT copies'.
int fat_check_writes(FatVolume* volume, const FatCheckTarget* targets, int count);

// Frees what the checks kept (fat_close calls it).
void fat_check_free(FatVolume* volume);
