// A FAT12, FAT16 or FAT32 volume inside a raw disk image: the boot sector
// and the partition table, and the image reads and writes that every other
// part of fat/ goes through.
//
// The image is reached only through the os/ file services (os_pread,
// os_pwrite, os_fsync), so that test builds can fail or stop any one of its
// calls. Every procedure returns 0 on success, or -1 with the volume's
// status and reason saying why (reason is one line without a line end,
// naming no file: the caller knows which image it opened).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "os/host_types.h"

static_assert(std::endian::native == std::endian::little, "the on-disk records are read in place");

constexpr int FAT_REASON_SIZE = 512;

enum FatStatus {
  FAT_OK = 0,
  FAT_NOT_FAT,         // no FAT12/16/32 volume where one should be
  FAT_DAMAGED,         // a structure that a sound volume never holds
  FAT_IO_ERROR,        // the image could not be read or written; error_number says why
  FAT_NOT_FOUND,       // a name of a path is not there
  FAT_AMBIGUOUS,       // two entries of one directory match a name
  FAT_ESCAPES,         // ".." above the root directory
  FAT_NOT_A_FILE,      // the path names a directory or a volume label
  FAT_READ_ONLY,       // the DOS read-only attribute, or an image opened for reading only
  FAT_FULL,            // no free cluster left
  FAT_NO_MEMORY,
  FAT_CHANGED,         // what was read before is no longer on the disk: another program wrote
};

// The partition choice of fat_open: FAT_PARTITION_AUTO takes a boot sector
// at offset 0, or else the first primary FAT partition of the MBR; 1 to 4
// take that MBR entry, which must be a FAT partition.
constexpr int FAT_PARTITION_AUTO = 0;

struct FatCache;  // the FAT sector cache of fat_table.cpp
struct FatCheck;  // what the last check before a write learnt, in fat_check.cpp
struct FatWatch;  // the directory entries relied on, of fat_watch.cpp

struct FatVolume {
  int fd = -1;                    // the image, open by the caller; fat/ never closes it
  bool writable = false;          // the image was opened for writing
  int type = 0;                   // 12, 16 or 32
  int partition = 0;              // the MBR entry used (1 to 4), or 0 for a superfloppy
  uint64_t base = 0;              // the volume's first byte in the image
  uint64_t volume_bytes = 0;      // the volume's length
  uint32_t bytes_per_sector = 0;
  uint32_t sectors_per_cluster = 0;
  uint32_t cluster_bytes = 0;
  uint32_t reserved_sectors = 0;
  uint32_t fat_count = 0;
  uint32_t fat_sectors = 0;       // the length of one FAT
  uint32_t root_entries = 0;      // FAT12/16: the fixed root directory's entries
  uint32_t root_sectors = 0;      // FAT12/16: its length
  uint32_t total_sectors = 0;
  uint32_t data_start = 0;        // the sector of cluster 2, from the volume's start
  uint32_t cluster_count = 0;     // data clusters: numbers 2 to cluster_count + 1
  uint32_t root_cluster = 0;      // FAT32: the root directory's first cluster
  uint32_t fsinfo_sector = 0;     // FAT32: the FSInfo sector, 0 when there is none
  int fsinfo_state = 0;           // 0 not yet read, 1 read and valid, -1 none or not valid
  bool fsinfo_unknown = false;    // the FSInfo free count on the disk says "unknown"
  uint32_t next_free = 2;         // where the next search for a free cluster starts
  uint64_t bytes_read = 0;        // every byte read from the image since fat_open
  uint64_t bytes_written = 0;
  int status = FAT_OK;            // a FatStatus: why the last call failed
  int error_number = 0;           // errno of an FAT_IO_ERROR
  char reason[FAT_REASON_SIZE] = "";
  FatCache* cache = nullptr;
  FatCheck* check = nullptr;
  FatWatch* watch = nullptr;
  bool changed = false;           // another program changed what was read (fat_watch.h); it stays so
};

// Finds and checks the volume in the image open on fd (for reading and
// writing when writable): a boot sector at offset 0, or an MBR partition as
// partition says. Reads the first sector, and the partition's boot sector.
// Refuses, with the reason, anything that is not a whole FAT12/16/32 volume
// inside the image: no boot signature, exFAT, NTFS, an extended partition
// only, a boot sector whose numbers do not add up, a volume that runs past
// the image's end; a partition that starts at sector 0, runs past the
// image's end or past 2^32 sectors, or shares sectors with another entry of
// the table. On failure nothing needs closing.
int fat_open(FatVolume* volume, int fd, bool writable, int partition);
// Writes back nothing and frees what fat_open and later calls allocated.
// Safe to call twice and after a failed fat_open. fd stays open.
void fat_close(FatVolume* volume);

// Reads count bytes at offset (from the volume's start). An image that ends
// before them is damaged; bytes past the volume's end are never read, nor
// written by fat_write.
int fat_read(FatVolume* volume, uint64_t offset, void* buffer, size_t count);
// Writes count bytes at offset, going on after short writes.
int fat_write(FatVolume* volume, uint64_t offset, const void* buffer, size_t count);
// fsync of the image.
int fat_sync(FatVolume* volume);

// The byte offset of a data cluster (2 to cluster_count + 1).
uint64_t fat_cluster_offset(const FatVolume* volume, uint32_t cluster);
// The byte offset of FAT12's and FAT16's fixed root directory, and its size
// in bytes (root_entries entries of 32 bytes).
uint64_t fat_fixed_root_offset(const FatVolume* volume);
uint64_t fat_fixed_root_bytes(const FatVolume* volume);

// Sets status and the reason (printf format); returns -1.
int fat_fail(FatVolume* volume, int status, const char* format, ...) __attribute__((format(printf, 3, 4)));
