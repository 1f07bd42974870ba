// The file allocation table of a volume: its entries, read through a cache
// of FAT sectors that holds only the sectors the walked chains touched;
// changes stay in the cache until fat_table_flush writes them to every copy.
//
// Entry values are given in one form for all three widths: FAT_FREE, a
// cluster number (2 to cluster_count + 1), FAT_END for the last cluster of a
// chain, FAT_BAD for a cluster marked bad, and FAT_RESERVED for the values a
// chain may never hold (1 and the reserved range).
#pragma once

#include <cstdint>

#include "fat/fat_volume.h"

constexpr uint32_t FAT_FREE = 0;
constexpr uint32_t FAT_END = 0x0FFFFFFF;
constexpr uint32_t FAT_BAD = 0x0FFFFFF7;
constexpr uint32_t FAT_RESERVED = 0x0FFFFFF0;

// Whether cluster numbers a data cluster of the volume.
inline bool fat_cluster_in_range(const FatVolume* volume, uint32_t cluster) {
  return cluster >= 2 && cluster <= volume->cluster_count + 1;
}

// The value a FAT entry's raw bits stand for (FAT32's top four bits left
// out), in the form above.
inline uint32_t fat_table_value(const FatVolume* volume, uint32_t raw) {
  uint32_t top = volume->type == 12 ? 0xFFF : volume->type == 16 ? 0xFFFF : 0x0FFFFFFF;
  if (volume->type == 32) raw &= 0x0FFFFFFF;
  if (raw == 0) return FAT_FREE;
  if (raw == 1) return FAT_RESERVED;
  // A volume of nearly the most clusters of its width has cluster numbers
  // up to ...F5: there ...F0 to ...F5 are links, not reserved values.
  if (fat_cluster_in_range(volume, raw)) return raw;
  if (raw >= top - 7) return FAT_END;        // ...F8 to ...FF
  if (raw == top - 8) return FAT_BAD;        // ...F7
  if (raw >= top - 15) return FAT_RESERVED;  // ...F0 to ...F6
  return raw;
}

// Reads the entry of cluster (in range) into *value, reading its FAT sector
// (two for a FAT12 entry across a sector's end) from the first FAT unless
// cached. Returns 0 or -1.
int fat_table_get(FatVolume* volume, uint32_t cluster, uint32_t* value);
// Sets the entry of cluster in the cache (FAT32's top four bits kept).
// Nothing reaches the image before fat_table_flush. Returns 0 or -1.
int fat_table_set(FatVolume* volume, uint32_t cluster, uint32_t value);
// Writes every changed FAT sector to every copy of the FAT, then marks them
// unchanged. Does not fsync. Returns 0 or -1 (the changes stay pending).
int fat_table_flush(FatVolume* volume);
// Forgets every change not yet flushed.
void fat_table_discard(FatVolume* volume);
// Reads every cached FAT sector without changes again from the first FAT:
// 0 when each is as the cache holds it, -1 with FAT_CHANGED when one is not,
// or with the failure of a read.
int fat_table_verify(FatVolume* volume);

// Takes a free cluster, searching from the volume's next_free onwards and
// then from cluster 2, and marks it FAT_END in the cache. Returns 0 with
// *cluster set, or -1 (FAT_FULL when none is free).
int fat_table_allocate(FatVolume* volume, uint32_t* cluster);
// Counts free clusters in the order fat_table_allocate takes them, stopping
// once wanted are found: *found is then wanted, or every free cluster of
// the volume when there are fewer. Changes nothing. Returns 0 or -1.
int fat_table_count_free(FatVolume* volume, uint32_t wanted, uint32_t* found);

// The next cluster of a chain after cluster, checked: FAT_END at its end,
// or a cluster number in range. A free, bad, reserved or out-of-range entry
// is damage: -1 with the reason naming what (e.g. "the file KX.MNU").
int fat_chain_next(FatVolume* volume, uint32_t cluster, uint32_t* next, const char* what);

// The clusters of one chain as it is followed, in order, with a check that
// no cluster comes twice (a loop).
struct FatChain {
  uint32_t* clusters = nullptr;  // clusters[0 .. count - 1]
  uint32_t count = 0;
  uint32_t capacity = 0;
  uint32_t* seen = nullptr;      // an open-addressing set of the clusters, 0 for empty
  uint32_t seen_capacity = 0;
};

// Appends cluster to the chain. Returns 0, or -1 when it is already in the
// chain (FAT_DAMAGED, a loop in what) or memory runs out.
int fat_chain_append(FatVolume* volume, FatChain* chain, uint32_t cluster, const char* what);
// Follows the chain from first until FAT_END, checking each step, and, when
// limit is not 0, refusing a chain of more than limit clusters. Returns 0 with
// the chain filled (empty when first is 0), or -1.
int fat_chain_follow(FatVolume* volume, uint32_t first, uint32_t limit, FatChain* chain, const char* what);
void fat_chain_free(FatChain* chain);

// FAT32's FSInfo hint of free clusters: FAT_FREE_COUNT_UNKNOWN when not
// known. fat_fsinfo_read fills *free_count (unknown too when the volume has
// no valid FSInfo sector); fat_fsinfo_write writes the count and next_free
// (nothing on a volume without one). Both return 0 or -1.
constexpr uint32_t FAT_FREE_COUNT_UNKNOWN = 0xFFFFFFFF;
int fat_fsinfo_read(FatVolume* volume, uint32_t* free_count);
int fat_fsinfo_write(FatVolume* volume, uint32_t free_count);
// Marks the free count unknown (reading the FSInfo sector first when not yet
// read), when it is not already. Returns 0 or -1.
int fat_fsinfo_forget(FatVolume* volume);

// Frees the sector cache (fat_close calls it).
void fat_cache_free(FatVolume* volume);
