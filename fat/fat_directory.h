// Directories of a FAT volume: their 32-byte entries, VFAT long names, and
// DOS paths looked up from the root directory.
//
// A DOS name matches an entry when it equals the entry's 8.3 name or its
// long name with ASCII letters folded to one case; every other byte must be
// the same (the 8.3 name as the code page's bytes it holds, the long name as
// UTF-8). Exactly one entry of a directory may match.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fat/fat_volume.h"

constexpr uint8_t FAT_ATTR_READ_ONLY = 0x01;
constexpr uint8_t FAT_ATTR_HIDDEN = 0x02;
constexpr uint8_t FAT_ATTR_SYSTEM = 0x04;
constexpr uint8_t FAT_ATTR_VOLUME = 0x08;
constexpr uint8_t FAT_ATTR_DIRECTORY = 0x10;
constexpr uint8_t FAT_ATTR_ARCHIVE = 0x20;
constexpr uint8_t FAT_ATTR_LONG_NAME = 0x0F;  // the attributes of a long-name piece

// One directory entry as it stands on the disk.
struct __attribute__((packed)) FatDirectoryEntry {
  uint8_t name[11];  // 8.3, padded with spaces; 00h ends the directory, E5h marks a deleted entry
  uint8_t attributes;
  uint8_t case_flags;
  uint8_t create_tenths;
  uint16_t create_time;
  uint16_t create_date;
  uint16_t access_date;
  uint16_t cluster_high;  // FAT32 only
  uint16_t write_time;    // hours << 11 | minutes << 5 | seconds / 2
  uint16_t write_date;    // (year - 1980) << 9 | month << 5 | day
  uint16_t cluster_low;
  uint32_t size;
};
static_assert(sizeof(FatDirectoryEntry) == 32);
static_assert(offsetof(FatDirectoryEntry, attributes) == 11);
static_assert(offsetof(FatDirectoryEntry, create_time) == 14);
static_assert(offsetof(FatDirectoryEntry, access_date) == 18);
static_assert(offsetof(FatDirectoryEntry, cluster_high) == 20);
static_assert(offsetof(FatDirectoryEntry, write_time) == 22);
static_assert(offsetof(FatDirectoryEntry, write_date) == 24);
static_assert(offsetof(FatDirectoryEntry, cluster_low) == 26);
static_assert(offsetof(FatDirectoryEntry, size) == 28);

constexpr int FAT_SHORT_NAME_SIZE = 13;      // "NAME.EXT" and its NUL
constexpr int FAT_LONG_NAME_SIZE = 255 * 3 + 1;  // 255 UTF-16 units as UTF-8
constexpr int FAT_DOS_PATH_SIZE = 1024;

// An entry found in a directory: its bytes, where they lie, and its names.
struct FatEntry {
  FatDirectoryEntry raw;
  uint64_t entry_offset;  // of raw, from the volume's start
  char short_name[FAT_SHORT_NAME_SIZE];
  char long_name[FAT_LONG_NAME_SIZE];  // "" when the entry has none
  uint32_t first_cluster;
};

// A directory: the fixed root of FAT12 and FAT16, or a cluster chain.
struct FatDirectory {
  bool fixed_root;
  uint32_t first_cluster;
};

FatDirectory fat_root_directory(const FatVolume* volume);

// Calls visit with every entry of the directory in order (deleted entries,
// long-name pieces and the volume label left out), until visit returns
// non-zero or the directory ends. Reads the directory's sectors one at a
// time and stops at its end mark; its chain is checked as it is followed.
// Returns 0, or -1 (what names the directory in the reason).
int fat_directory_list(FatVolume* volume, FatDirectory directory,
                       int (*visit)(const FatEntry* entry, void* context), void* context,
                       const char* what);

// Finds the one entry of the directory that name matches ("." and ".."
// never match). Returns 0 with *found set; -1 with FAT_NOT_FOUND,
// FAT_AMBIGUOUS (the reason names both entries) or a failure of the reads.
int fat_directory_find(FatVolume* volume, FatDirectory directory, const char* name, FatEntry* found,
                       const char* what);

// Looks up a DOS path (the part after "X:") from the root directory:
// backslashes separate names, "." stays, ".." goes back one directory and
// never above the root (FAT_ESCAPES), a leading backslash changes nothing.
// The path must end at a file (FAT_NOT_A_FILE otherwise). Returns 0 with
// *found set and dos_path set to the file's path by 8.3 names
// ("\MENU\KX.MNU"), or -1.
int fat_lookup_path(FatVolume* volume, const char* path, FatEntry* found, char* dos_path, size_t size);

// The entry's first cluster, from both halves on FAT32.
uint32_t fat_entry_first_cluster(const FatVolume* volume, const FatDirectoryEntry* raw);
// Writes the entry's 32 bytes back where they were found. Returns 0 or -1.
int fat_entry_write(FatVolume* volume, const FatEntry* entry);
