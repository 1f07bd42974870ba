// The volume inside an image: the MBR and the boot sector, checked before
// anything else is read.
#include "fat/fat_volume.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "fat/fat_check.h"
#include "fat/fat_table.h"
#include "fat/fat_watch.h"
#include "os/file_services.h"

namespace {

// The BIOS parameter block as it stands at the start of a boot sector, with
// the FAT32 fields after it.
struct __attribute__((packed)) BootSector {
  uint8_t jump[3];
  char oem_name[8];
  // Lies at the odd offset 11, which is why the structure is packed and why sectors are copied
  // into it instead of being read through a cast pointer.
  uint16_t bytes_per_sector;
  uint8_t sectors_per_cluster;
  uint16_t reserved_sectors;
  uint8_t fat_count;
  uint16_t root_entries;
  // Zero when the count is in total_sectors_32 instead; check_boot_sector takes this field first.
  uint16_t total_sectors_16;
  uint8_t media;
  // Zero on FAT32, whose FAT length is in fat_sectors_32. check_boot_sector uses that both to find
  // the length and to test the layout.
  uint16_t fat_sectors_16;
  uint16_t sectors_per_track;
  uint16_t heads;
  uint32_t hidden_sectors;
  uint32_t total_sectors_32;
  uint32_t fat_sectors_32;   // FAT32 from here on
  uint16_t extended_flags;
  uint16_t version;
  uint32_t root_cluster;
  uint16_t fsinfo_sector;
  uint16_t backup_boot_sector;
  uint8_t reserved[12];
};
// The structure is copied straight from the sector's bytes, so a shifted field would misread every
// volume. These checks turn such a slip into a failed build.
static_assert(sizeof(BootSector) == 64);
static_assert(offsetof(BootSector, oem_name) == 3);
static_assert(offsetof(BootSector, bytes_per_sector) == 11);
static_assert(offsetof(BootSector, sectors_per_cluster) == 13);
static_assert(offsetof(BootSector, reserved_sectors) == 14);
static_assert(offsetof(BootSector, fat_count) == 16);
static_assert(offsetof(BootSector, root_entries) == 17);
static_assert(offsetof(BootSector, total_sectors_16) == 19);
static_assert(offsetof(BootSector, media) == 21);
static_assert(offsetof(BootSector, fat_sectors_16) == 22);
static_assert(offsetof(BootSector, hidden_sectors) == 28);
static_assert(offsetof(BootSector, total_sectors_32) == 32);
static_assert(offsetof(BootSector, fat_sectors_32) == 36);
static_assert(offsetof(BootSector, extended_flags) == 40);
static_assert(offsetof(BootSector, version) == 42);
static_assert(offsetof(BootSector, root_cluster) == 44);
static_assert(offsetof(BootSector, fsinfo_sector) == 48);

// One entry of the MBR's partition table, at 446 + 16 * (number - 1).
struct __attribute__((packed)) PartitionEntry {
  uint8_t status;
  uint8_t first_chs[3];
  uint8_t type;
  uint8_t last_chs[3];
  uint32_t first_sector;
  uint32_t sector_count;
};
static_assert(sizeof(PartitionEntry) == 16);
static_assert(offsetof(PartitionEntry, type) == 4);
static_assert(offsetof(PartitionEntry, first_sector) == 8);
static_assert(offsetof(PartitionEntry, sector_count) == 12);

constexpr size_t FIRST_SECTOR_BYTES = 512;
constexpr size_t PARTITION_TABLE = 446;
constexpr size_t SIGNATURE_OFFSET = 510;
// Holds even when the volume inside uses larger sectors, so partition positions are multiplied by
// this and not by bytes_per_sector.
constexpr uint32_t MBR_SECTOR_BYTES = 512;  // partition tables count 512-byte sectors
constexpr uint32_t MAX_CLUSTER_BYTES = 64 * 1024;
constexpr uint32_t FAT12_CLUSTER_LIMIT = 4085;   // fewer clusters than this: FAT12
constexpr uint32_t FAT16_CLUSTER_LIMIT = 65525;  // fewer than this: FAT16, else FAT32
// Keeps the highest cluster number, cluster_count + 1, at 0FFFFFF5h or below, clear of the values
// for bad clusters and chain ends.
constexpr uint32_t FAT32_CLUSTER_LIMIT = 0x0FFFFFF5;

// Clearing the lowest set bit leaves zero only for a power of two: 512 & 511 is 0, while 768 & 767
// is 512. Zero itself is refused, which callers rely on before dividing.
bool is_power_of_two(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// A boot sector and a partition table both end in these two bytes, so they cannot tell the one
// from the other.
bool has_signature(const unsigned char* sector) {
  return sector[SIGNATURE_OFFSET] == 0x55 && sector[SIGNATURE_OFFSET + 1] == 0xAA;
}

bool is_fat_partition_type(uint8_t type) {
  return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0B || type == 0x0C || type == 0x0E;
}

bool is_extended_partition_type(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

// What sector names itself, when it is a boot sector of another file system.
const char* foreign_file_system(const unsigned char* sector) {
  // These names stand in the OEM name field at offset 3, padded with spaces to its 8 bytes.
  if (std::memcmp(sector + 3, "EXFAT   ", 8) == 0) return "exFAT";
  if (std::memcmp(sector + 3, "NTFS    ", 8) == 0) return "NTFS";
  return nullptr;
}

// Whether the sector starts like a FAT boot sector at all: a jump, and
// numbers of the forms a BIOS parameter block takes. The full check is
// check_boot_sector.
bool looks_like_boot_sector(const unsigned char* sector) {
  BootSector boot;
  std::memcpy(&boot, sector, sizeof boot);
  bool jump = boot.jump[0] == 0xEB || boot.jump[0] == 0xE9;
  // The upper bound of 4096 is also what the fixed buffer in fat_table_verify depends on.
  bool sector_size = boot.bytes_per_sector >= 512 && boot.bytes_per_sector <= 4096 &&
                     is_power_of_two(boot.bytes_per_sector);
  return jump && sector_size && is_power_of_two(boot.sectors_per_cluster) && boot.reserved_sectors > 0 &&
         boot.fat_count > 0 && (boot.media >= 0xF8 || boot.media == 0xF0);
}

// Checks the boot sector and fills the volume's layout from it.
int check_boot_sector(FatVolume* volume, const unsigned char* sector, uint64_t image_bytes,
                      const char* where) {
  // The order of the first tests decides the message: a missing signature first, then another file
  // system by name, and only then the general refusal.
  if (!has_signature(sector))
    return fat_fail(volume, FAT_NOT_FAT, "%s has no boot signature (55h AAh)", where);
  if (const char* other = foreign_file_system(sector))
    return fat_fail(volume, FAT_NOT_FAT, "%s holds %s, not FAT12, FAT16 or FAT32", where, other);
  if (!looks_like_boot_sector(sector))
    return fat_fail(volume, FAT_NOT_FAT, "%s is not a FAT boot sector", where);
  BootSector boot;
  std::memcpy(&boot, sector, sizeof boot);
  // The fields are filled before they have all been checked, so after a failure the volume's
  // layout must not be used.
  volume->bytes_per_sector = boot.bytes_per_sector;
  volume->sectors_per_cluster = boot.sectors_per_cluster;
  volume->cluster_bytes = boot.bytes_per_sector * boot.sectors_per_cluster;
  volume->reserved_sectors = boot.reserved_sectors;
  volume->fat_count = boot.fat_count;
  volume->root_entries = boot.root_entries;
  volume->total_sectors = boot.total_sectors_16 ? boot.total_sectors_16 : boot.total_sectors_32;
  volume->fat_sectors = boot.fat_sectors_16 ? boot.fat_sectors_16 : boot.fat_sectors_32;
  // Rounded up to whole sectors: 224 entries of 32 bytes are 7168 bytes, 14 sectors of 512; a
  // single further entry would take a 15th. FAT32 has 0 entries here and so 0 sectors.
  volume->root_sectors =
      (boot.root_entries * 32u + boot.bytes_per_sector - 1) / boot.bytes_per_sector;
  if (volume->cluster_bytes > MAX_CLUSTER_BYTES)
    return fat_fail(volume, FAT_NOT_FAT, "%s: clusters of %u bytes", where, volume->cluster_bytes);
  if (volume->fat_count > 4)
    return fat_fail(volume, FAT_NOT_FAT, "%s: %u copies of the FAT", where, volume->fat_count);
  if (volume->total_sectors == 0 || volume->fat_sectors == 0)
    return fat_fail(volume, FAT_NOT_FAT, "%s gives no sector count or no FAT length", where);
  // Summed in 64 bits because the FAT length comes unchecked from the image and could wrap a
  // 32-bit sum to a small, plausible number.
  uint64_t data_start = uint64_t{volume->reserved_sectors} +
                        uint64_t{volume->fat_count} * volume->fat_sectors + volume->root_sectors;
  if (data_start >= volume->total_sectors)
    return fat_fail(volume, FAT_NOT_FAT, "%s: the FATs and the root directory fill the volume", where);
  // Below total_sectors by the test above, so it fits 32 bits and the subtraction that follows
  // cannot go negative.
  volume->data_start = static_cast<uint32_t>(data_start);
  // Rounded down, so sectors left over at the end belong to no cluster. For 2880 sectors with 1
  // reserved, two FATs of 9 and 14 root sectors, data starts at 33 and 2847 one-sector clusters
  // remain.
  volume->cluster_count = (volume->total_sectors - volume->data_start) / volume->sectors_per_cluster;
  uint32_t clusters = volume->cluster_count;
  // The cluster count alone decides the width, as the FAT format defines it; 2847 clusters make
  // FAT12. The type text in a boot sector is not consulted.
  volume->type = clusters < FAT12_CLUSTER_LIMIT ? 12 : clusters < FAT16_CLUSTER_LIMIT ? 16 : 32;
  if (clusters == 0 || clusters >= FAT32_CLUSTER_LIMIT)
    return fat_fail(volume, FAT_NOT_FAT, "%s: %u data clusters", where, clusters);

  if (volume->type == 32) {
    // The layout has to agree with the width just derived. FAT32 has no fixed root directory and
    // no 16-bit FAT length, and the other two widths need both.
    if (boot.fat_sectors_16 != 0 || boot.root_entries != 0)
      return fat_fail(volume, FAT_NOT_FAT, "%s: %u clusters, but the layout of FAT12 or FAT16", where,
                      clusters);
    if (boot.version != 0)
      return fat_fail(volume, FAT_NOT_FAT, "%s: FAT32 version %u.%u", where, boot.version >> 8,
                      boot.version & 0xFF);
    // fat_table.cpp reads the first FAT and writes the same sectors to every copy, which is right
    // only where all copies are kept alike.
    if (boot.extended_flags & 0x80)
      return fat_fail(volume, FAT_NOT_FAT, "%s: FAT32 with the copies of the FAT not kept alike", where);
    if (boot.root_cluster < 2 || boot.root_cluster > clusters + 1)
      return fat_fail(volume, FAT_DAMAGED, "%s: the root directory's cluster %u is out of range", where,
                      boot.root_cluster);
    volume->root_cluster = boot.root_cluster;
    // The sector must lie in the reserved area, since fat_fsinfo_write would otherwise write into
    // a FAT or the data. An unusable number only costs the hint: 0 is stored and the volume still
    // opens.
    bool fsinfo = boot.fsinfo_sector != 0 && boot.fsinfo_sector != 0xFFFF &&
                  boot.fsinfo_sector < volume->reserved_sectors;
    volume->fsinfo_sector = fsinfo ? boot.fsinfo_sector : 0;
  } else {
    if (boot.fat_sectors_16 == 0 || boot.root_entries == 0)
      return fat_fail(volume, FAT_NOT_FAT, "%s: %u clusters, but the layout of FAT32", where, clusters);
  }
  // Entries 0 and 1 belong to no cluster but take up room. For 2847 clusters on FAT12 that is 2849
  // entries, (2849 * 3 + 1) / 2 = 4274 bytes, which 9 sectors of 512 hold.
  uint64_t needed = uint64_t{clusters} + 2;
  needed = volume->type == 12 ? (needed * 3 + 1) / 2 : needed * (volume->type / 8);
  if (uint64_t{volume->fat_sectors} * volume->bytes_per_sector < needed)
    return fat_fail(volume, FAT_NOT_FAT, "%s: a FAT of %u sectors cannot hold %u clusters", where,
                    volume->fat_sectors, clusters);
  volume->volume_bytes = uint64_t{volume->total_sectors} * volume->bytes_per_sector;
  // base has to be set before this call, so that a volume in a partition is measured from where it
  // really starts.
  if (volume->base + volume->volume_bytes > image_bytes)
    return fat_fail(volume, FAT_DAMAGED,
                    "the image is truncated: it has %llu bytes, the volume needs %llu",
                    static_cast<unsigned long long>(image_bytes),
                    static_cast<unsigned long long>(volume->base + volume->volume_bytes));
  return 0;
}

// Reads the first 512 bytes at image offset `at` (not yet counted against a
// volume's layout).
int read_first_bytes(FatVolume* volume, uint64_t at, unsigned char* sector, uint64_t image_bytes,
                     const char* what) {
  if (at + FIRST_SECTOR_BYTES > image_bytes)
    return fat_fail(volume, FAT_DAMAGED, "the image is truncated: it ends before %s", what);
  // The position given counts from the image's start, so base is set to 0 for this one read and
  // put back whether or not the read succeeds.
  uint64_t saved_base = volume->base;
  volume->base = 0;
  int r = fat_read(volume, at, sector, FIRST_SECTOR_BYTES);
  volume->base = saved_base;
  return r;
}

// Picks the MBR entry to use; returns its number (1 to 4) or -1.
int choose_partition(FatVolume* volume, const unsigned char* sector, int partition) {
  PartitionEntry entries[4];
  std::memcpy(entries, sector + PARTITION_TABLE, sizeof entries);
  if (partition != FAT_PARTITION_AUTO) {
    // The number is used as an index unchecked here; fat_open has already limited it to the range
    // 1 to 4.
    const PartitionEntry& entry = entries[partition - 1];
    if (entry.type == 0 || entry.sector_count == 0)
      return fat_fail(volume, FAT_NOT_FAT, "partition %d of the image is empty", partition);
    if (!is_fat_partition_type(entry.type))
      return fat_fail(volume, FAT_NOT_FAT,
                      "partition %d is of type %02Xh, not a FAT partition (01h, 04h, 06h, 0Bh, 0Ch, 0Eh)",
                      partition, entry.type);
    return partition;
  }
  // Without a number given, the first FAT entry that has sectors wins, even if later ones would
  // fit as well.
  for (int i = 0; i < 4; ++i)
    if (is_fat_partition_type(entries[i].type) && entries[i].sector_count != 0) return i + 1;
  // From here on the search has failed, and the loops only pick the most helpful message: an
  // extended partition first, then the first entry in use, then an empty table.
  for (int i = 0; i < 4; ++i)
    if (is_extended_partition_type(entries[i].type))
      return fat_fail(volume, FAT_NOT_FAT,
                      "the image has an extended partition but no primary FAT partition; choose a "
                      "partition by its number");
  for (int i = 0; i < 4; ++i)
    if (entries[i].type != 0)
      return fat_fail(volume, FAT_NOT_FAT,
                      "the image has no FAT partition (partition %d is of type %02Xh%s)", i + 1,
                      entries[i].type, entries[i].type == 0x07 ? ", NTFS or exFAT" : "");
  return fat_fail(volume, FAT_NOT_FAT, "the first sector is neither a FAT boot sector nor a partition table");
}

// Checks the sectors of MBR entry `chosen` against the image and against
// the table's other entries: it must lie after the table, inside the image,
// below 2^32 sectors, and share no sector with another entry (a write
// through one volume would change the other).
int check_partition_range(FatVolume* volume, const unsigned char* sector, int chosen, uint64_t image_bytes) {
  PartitionEntry entries[4];
  std::memcpy(entries, sector + PARTITION_TABLE, sizeof entries);
  const PartitionEntry& entry = entries[chosen - 1];
  // Held in 64 bits because the start and the length are each up to 32 bits wide, and their sum
  // may not fit.
  uint64_t first = entry.first_sector;
  uint64_t end = first + entry.sector_count;
  if (first == 0)
    return fat_fail(volume, FAT_DAMAGED, "the image is damaged: partition %d starts at sector 0, on the "
                    "partition table", chosen);
  // end is one past the last sector, so a partition ending exactly at 2^32 is still accepted.
  if (end > (uint64_t{1} << 32))
    return fat_fail(volume, FAT_DAMAGED, "the image is damaged: partition %d runs from sector %llu for %u "
                    "sectors, past the 2^32 sectors a partition table can count", chosen,
                    static_cast<unsigned long long>(first), entry.sector_count);
  if (end * MBR_SECTOR_BYTES > image_bytes)
    return fat_fail(volume, FAT_DAMAGED, "the image is truncated or its partition table damaged: partition %d "
                    "ends at sector %llu, past the image's end (%llu sectors)", chosen, static_cast<unsigned long long>(end),
                    static_cast<unsigned long long>(image_bytes / MBR_SECTOR_BYTES));
  for (int i = 0; i < 4; ++i) {
    const PartitionEntry& other = entries[i];
    // Entries of any other type count too, extended ones included, because a write would harm
    // whatever lies there. Empty entries occupy nothing.
    if (i == chosen - 1 || other.type == 0 || other.sector_count == 0) continue;
    uint64_t other_first = other.first_sector;
    uint64_t other_end = other_first + other.sector_count;
    // Both ranges exclude their end, so partitions that merely touch do not overlap. Sectors 63 to
    // 999 and 900 to 1999 do: 63 < 2000 and 900 < 1000, and the message names 900 to 999.
    if (first < other_end && other_first < end) {
      uint64_t from = first > other_first ? first : other_first;
      uint64_t to = (end < other_end ? end : other_end) - 1;
      return fat_fail(volume, FAT_DAMAGED, "the image is damaged: partitions %d and %d overlap (sectors %llu "
                      "to %llu are in both)", chosen < i + 1 ? chosen : i + 1, chosen < i + 1 ? i + 1 : chosen,
                      static_cast<unsigned long long>(from), static_cast<unsigned long long>(to));
    }
  }
  return 0;
}

}  // namespace

int fat_open(FatVolume* volume, int fd, bool writable, int partition) {
  *volume = FatVolume{};
  volume->fd = fd;
  volume->writable = writable;
  // Checked before any read, and it is what lets choose_partition index its table. On this and
  // every later failure the volume holds the reason.
  if (partition < 0 || partition > 4)
    return fat_fail(volume, FAT_NOT_FAT, "partition %d: an MBR has partitions 1 to 4", partition);
  FileStatus info;
  if (os_fstat(fd, &info) != 0) {
    volume->error_number = errno;
    return fat_fail(volume, FAT_IO_ERROR, "cannot read the image: %s", std::strerror(errno));
  }
  uint64_t image_bytes = static_cast<uint64_t>(info.identity.size);
  unsigned char sector[FIRST_SECTOR_BYTES];
  if (read_first_bytes(volume, 0, sector, image_bytes, "its first sector") != 0) return -1;

  // Tried before the partition table because both carry the same signature and a table may also
  // follow boot code that starts with a jump. The parameter block's numbers make the difference.
  if (looks_like_boot_sector(sector) && has_signature(sector)) {
    if (partition != FAT_PARTITION_AUTO)
      return fat_fail(volume, FAT_NOT_FAT,
                      "the image has no partition table (a FAT boot sector is its first sector), so no "
                      "partition %d", partition);
    // Without a partition table the volume starts at the image's first byte, so base stays as the
    // reset left it.
    return check_boot_sector(volume, sector, image_bytes, "the boot sector");
  }
  if (!has_signature(sector))
    return fat_fail(volume, FAT_NOT_FAT, "the first sector has no boot signature (55h AAh)");
  // Such a volume can fill an image without a partition table. Its bytes at 446 are then not
  // partition entries, so it must be named before they are read as such.
  if (const char* other = foreign_file_system(sector))
    return fat_fail(volume, FAT_NOT_FAT, "the image holds %s, not FAT12, FAT16 or FAT32", other);

  int chosen = choose_partition(volume, sector, partition);
  // The range is checked before the partition's boot sector is read, so a damaged table is
  // reported as that and not as a bad boot sector.
  if (chosen < 0 || check_partition_range(volume, sector, chosen, image_bytes) != 0) return -1;
  PartitionEntry entry;
  std::memcpy(&entry, sector + PARTITION_TABLE + 16 * (chosen - 1), sizeof entry);
  volume->partition = chosen;
  volume->base = uint64_t{entry.first_sector} * MBR_SECTOR_BYTES;
  char where[64];
  std::snprintf(where, sizeof where, "the boot sector of partition %d", chosen);
  if (read_first_bytes(volume, volume->base, sector, image_bytes, where) != 0) return -1;
  if (check_boot_sector(volume, sector, image_bytes, where) != 0) return -1;
  // check_boot_sector compared the volume only with the whole image, so one that runs on past its
  // partition is caught here. Bytes are compared because the two sector sizes may differ.
  if (volume->volume_bytes > uint64_t{entry.sector_count} * MBR_SECTOR_BYTES)
    return fat_fail(volume, FAT_DAMAGED, "the volume in partition %d is larger than the partition", chosen);
  return 0;
}

void fat_close(FatVolume* volume) {
  // Nothing is flushed on the way out, so a caller that wants its FAT changes kept has to run
  // fat_table_flush first.
  fat_cache_free(volume);
  fat_check_free(volume);
  fat_watch_free(volume);
}

