// The ownership check before a write: one walk over the first FAT and every
// directory records which entry owns each cluster; the files to be written
// are then held against that record and against the other FAT copies.
#include "fat/fat_check.h"

#include <cstdio>
#include <cstring>

#include "fat/fat_table.h"
#include "os/file_services.h"

namespace {

constexpr uint8_t DELETED = 0xE5;
constexpr uint32_t FAT_READ_CHUNK = 256 * 1024;
constexpr uint32_t DIRECTORY_READ_CHUNK = 4096;
constexpr uint32_t NO_OWNER = 0;  // owner[] holds an owner's number + 1

// A directory entry that owns clusters (or the root directory, owner 0).
struct Owner {
  uint64_t entry_offset;  // of its entry, from the volume's start; 0 for the root
  uint32_t parent;        // the owner number of its folder
  bool directory;
  char name[13];          // 8.3, "NAME.EXT"
};

// Where a chain ran into a cluster that another owner had reached first.
struct Join {
  uint32_t cluster;
  uint32_t joiner;
  uint32_t owner;
};

// A directory still to be read: its owner and its first cluster (0 for a
// fixed root).
struct Pending {
  uint32_t owner;
  uint32_t first_cluster;
};

template <typename T>
bool grow(T** array, uint32_t* capacity, uint32_t count) {
  if (count < *capacity) return true;
  uint32_t wanted = *capacity ? *capacity * 2 : 64;
  T* bigger = static_cast<T*>(os_alloc(sizeof(T) * wanted));
  if (!bigger) return false;
  if (count) std::memcpy(bigger, *array, sizeof(T) * count);
  os_free(*array);
  *array = bigger;
  *capacity = wanted;
  return true;
}

}  // namespace

struct FatCheck {
  uint64_t built_at = 0;        // the volume's bytes_written when the record was made
  uint32_t* next = nullptr;     // the first FAT's value of every cluster (in fat_table.h's form)
  uint32_t* owner = nullptr;    // every cluster's first owner + 1, or NO_OWNER
  uint8_t* read = nullptr;      // a bit for every directory cluster read
  Owner* owners = nullptr;
  uint32_t owner_count = 0, owner_capacity = 0;
  Join* joins = nullptr;
  uint32_t join_count = 0, join_capacity = 0;
  Pending* pending = nullptr;
  uint32_t pending_count = 0, pending_capacity = 0;
  bool names_free = false;      // an entry's chain holds a cluster marked free:
  uint32_t free_cluster = 0;    // the first such cluster
  uint32_t free_owner = 0;      // and its owner
};

namespace {

int no_memory(FatVolume* volume) {
  return fat_fail(volume, FAT_NO_MEMORY, "not enough memory to check the image before writing to it");
}

void release(FatCheck* check) {
  os_free(check->next);
  os_free(check->owner);
  os_free(check->read);
  os_free(check->owners);
  os_free(check->joins);
  os_free(check->pending);
  *check = FatCheck{};
}

// The first FAT into check->next, read in large pieces.
int load_fat(FatVolume* volume, FatCheck* check) {
  uint64_t entries = uint64_t{volume->cluster_count} + 2;
  uint64_t bytes = volume->type == 12 ? (entries * 3 + 1) / 2 : entries * (volume->type / 8);
  uint64_t start = uint64_t{volume->reserved_sectors} * volume->bytes_per_sector;
  // FAT12's whole FAT (at most 6,129 bytes) is one piece: its entries
  // straddle bytes.
  uint32_t chunk = volume->type == 12 ? static_cast<uint32_t>(bytes) : FAT_READ_CHUNK;
  unsigned char* buffer = static_cast<unsigned char*>(os_alloc(chunk));
  if (!buffer) return no_memory(volume);
  uint32_t width = volume->type == 12 ? 0 : volume->type / 8;
  for (uint64_t done = 0; done < bytes; done += chunk) {
    uint32_t take = bytes - done < chunk ? static_cast<uint32_t>(bytes - done) : chunk;
    if (fat_read(volume, start + done, buffer, take) != 0) {
      os_free(buffer);
      return -1;
    }
    if (volume->type == 12) {
      for (uint64_t cluster = 0; cluster < entries; ++cluster) {
        uint64_t at = cluster + cluster / 2;
        uint32_t pair = buffer[at] | (uint32_t{buffer[at + 1]} << 8);
        check->next[cluster] = fat_table_value(volume, (cluster & 1) ? pair >> 4 : pair & 0xFFF);
      }
    } else {
      uint64_t first = done / width;
      for (uint32_t i = 0; i < take / width; ++i) {
        uint32_t raw = 0;
        std::memcpy(&raw, buffer + uint64_t{i} * width, width);
        check->next[first + i] = fat_table_value(volume, raw);
      }
    }
  }
  os_free(buffer);
  return 0;
}

// A new owner; returns its number, or UINT32_MAX when memory runs out.
uint32_t add_owner(FatCheck* check, uint64_t entry_offset, uint32_t parent, bool directory, const uint8_t* raw_name) {
  if (!grow(&check->owners, &check->owner_capacity, check->owner_count)) return UINT32_MAX;
  Owner& owner = check->owners[check->owner_count];
  owner.entry_offset = entry_offset;
  owner.parent = parent;
  owner.directory = directory;
  size_t n = 0;
  if (raw_name) {
    int base_end = 8;
    while (base_end > 0 && raw_name[base_end - 1] == ' ') --base_end;
    for (int i = 0; i < base_end; ++i) owner.name[n++] = static_cast<char>(i == 0 && raw_name[0] == 0x05 ? DELETED : raw_name[i]);
    int extension_end = 11;
    while (extension_end > 8 && raw_name[extension_end - 1] == ' ') --extension_end;
    if (extension_end > 8) owner.name[n++] = '.';
    for (int i = 8; i < extension_end; ++i) owner.name[n++] = static_cast<char>(raw_name[i]);
  }
  owner.name[n] = '\0';
  return check->owner_count++;
}

// Follows the chain of owner `id` from first, recording each cluster it
// reaches first, until it ends, leaves the volume's clusters, loops, or
// runs into a cluster another owner reached first (a join) or a cluster
// marked free.
int claim_chain(FatVolume* volume, FatCheck* check, uint32_t id, uint32_t first) {
  for (uint32_t cluster = first; fat_cluster_in_range(volume, cluster);) {
    uint32_t owner = check->owner[cluster];
    if (owner == id + 1) break;  // a loop of its own
    if (owner != NO_OWNER) {
      if (!grow(&check->joins, &check->join_capacity, check->join_count)) return no_memory(volume);
      check->joins[check->join_count++] = Join{cluster, id, owner - 1};
      break;
    }
    check->owner[cluster] = id + 1;
    uint32_t value = check->next[cluster];
    if (value == FAT_FREE) {
      if (!check->names_free) {
        check->names_free = true;
        check->free_cluster = cluster;
        check->free_owner = id;
      }
      break;
    }
    cluster = value;
  }
  return 0;
}

// Takes the entries of size bytes of directory `id` at offset, a piece at a
// time. Returns 1 at the directory's end mark, 0 to go on, or -1.
int take_entries(FatVolume* volume, FatCheck* check, uint32_t id, uint64_t offset, uint64_t size,
                 unsigned char* buffer) {
  for (uint64_t done = 0; done < size; done += DIRECTORY_READ_CHUNK) {
    uint32_t take = size - done < DIRECTORY_READ_CHUNK ? static_cast<uint32_t>(size - done) : DIRECTORY_READ_CHUNK;
    if (fat_read(volume, offset + done, buffer, take) != 0) return -1;
    for (uint32_t at = 0; at + 32 <= take; at += 32) {
      FatDirectoryEntry raw;
      std::memcpy(&raw, buffer + at, sizeof raw);
      if (raw.name[0] == 0x00) return 1;
      if (raw.name[0] == DELETED || (raw.attributes & 0x3F) == FAT_ATTR_LONG_NAME ||
          (raw.attributes & FAT_ATTR_VOLUME) || raw.name[0] == '.')
        continue;  // "." and ".." name their folders, which own nothing of their own
      bool directory = raw.attributes & FAT_ATTR_DIRECTORY;
      uint32_t entry = add_owner(check, offset + done + at, id, directory, raw.name);
      if (entry == UINT32_MAX) return no_memory(volume);
      uint32_t first = fat_entry_first_cluster(volume, &raw);
      if (claim_chain(volume, check, entry, first) != 0) return -1;
      if (directory && fat_cluster_in_range(volume, first)) {
        if (!grow(&check->pending, &check->pending_capacity, check->pending_count)) return no_memory(volume);
        check->pending[check->pending_count++] = Pending{entry, first};
      }
    }
  }
  return 0;
}

// Reads every directory from the root down, each directory cluster once
// (a folder's chain that runs into another's is read on into it, so that no
// entry is missed; a cluster read before ends it).
int walk_directories(FatVolume* volume, FatCheck* check) {
  unsigned char* buffer = static_cast<unsigned char*>(os_alloc(DIRECTORY_READ_CHUNK));
  if (!buffer) return no_memory(volume);
  int r = 0;
  if (add_owner(check, 0, 0, true, nullptr) == UINT32_MAX) r = no_memory(volume);
  if (r == 0 && volume->type == 32) {
    r = claim_chain(volume, check, 0, volume->root_cluster);
    if (r == 0 && grow(&check->pending, &check->pending_capacity, check->pending_count))
      check->pending[check->pending_count++] = Pending{0, volume->root_cluster};
    else if (r == 0)
      r = no_memory(volume);
  } else if (r == 0) {
    uint64_t offset = (uint64_t{volume->reserved_sectors} + uint64_t{volume->fat_count} * volume->fat_sectors) *
                      volume->bytes_per_sector;
    r = take_entries(volume, check, 0, offset, uint64_t{volume->root_entries} * 32, buffer) < 0 ? -1 : 0;
  }
  while (r == 0 && check->pending_count > 0) {
    Pending directory = check->pending[--check->pending_count];
    for (uint32_t cluster = directory.first_cluster; r == 0 && fat_cluster_in_range(volume, cluster);) {
      uint8_t bit = static_cast<uint8_t>(1u << (cluster & 7));
      if (check->read[cluster / 8] & bit) break;
      check->read[cluster / 8] |= bit;
      int taken = take_entries(volume, check, directory.owner, fat_cluster_offset(volume, cluster),
                               volume->cluster_bytes, buffer);
      if (taken != 0) {
        r = taken < 0 ? -1 : 0;
        break;
      }
      cluster = check->next[cluster];
    }
  }
  os_free(buffer);
  return r;
}

// The record of the volume as it stands: made again after any write.
int build(FatVolume* volume, FatCheck* check) {
  release(check);
  uint64_t entries = uint64_t{volume->cluster_count} + 2;
  check->next = static_cast<uint32_t*>(os_alloc(sizeof(uint32_t) * entries));
  check->owner = static_cast<uint32_t*>(os_alloc(sizeof(uint32_t) * entries));
  check->read = static_cast<uint8_t*>(os_alloc(entries / 8 + 1));
  if (!check->next || !check->owner || !check->read) {
    release(check);
    return no_memory(volume);
  }
  if (load_fat(volume, check) != 0 || walk_directories(volume, check) != 0) {
    release(check);
    return -1;
  }
  check->built_at = volume->bytes_written;
  return 0;
}

// Owner id's path: "the root directory", "the folder \MENU" or "\MENU\KX.MNU".
void describe(const FatCheck* check, uint32_t id, char* out, size_t size) {
  if (id == 0) {
    std::snprintf(out, size, "the root directory");
    return;
  }
  // Names from the owner up to the root, then written out root first.
  uint32_t path[128];
  int depth = 0;
  for (uint32_t at = id; at != 0 && depth < 128; at = check->owners[at].parent) path[depth++] = at;
  size_t n = static_cast<size_t>(std::snprintf(out, size, "%s", check->owners[id].directory ? "the folder " : ""));
  for (int i = depth - 1; i >= 0 && n < size; --i)
    n += static_cast<size_t>(std::snprintf(out + n, size - n, "\\%s", check->owners[path[i]].name));
}

const char* value_text(uint32_t value, char* out, size_t size) {
  if (value == FAT_FREE) return "free";
  if (value == FAT_END) return "the chain's end";
  if (value == FAT_BAD) return "bad";
  std::snprintf(out, size, "cluster %u", value);
  return out;
}

// Whether copy `copy` of the FAT says what the first does of every cluster
// of the chain from first.
int compare_copy(FatVolume* volume, FatCheck* check, uint32_t copy, uint32_t first, const char* path) {
  unsigned char window[2 * 4096];
  uint64_t window_start = UINT64_MAX;
  uint32_t span = 2 * volume->bytes_per_sector;
  uint64_t base = (uint64_t{volume->reserved_sectors} + uint64_t{copy} * volume->fat_sectors) * volume->bytes_per_sector;
  uint32_t steps = 0;
  for (uint32_t cluster = first; fat_cluster_in_range(volume, cluster) && steps <= volume->cluster_count; ++steps) {
    uint64_t at = volume->type == 12 ? cluster + cluster / 2 : uint64_t{cluster} * (volume->type / 8);
    uint32_t width = volume->type == 12 ? 2 : volume->type / 8;
    if (window_start == UINT64_MAX || at < window_start || at + width > window_start + span) {
      window_start = at / volume->bytes_per_sector * volume->bytes_per_sector;
      if (fat_read(volume, base + window_start, window, span) != 0) return -1;
    }
    uint32_t raw = 0;
    std::memcpy(&raw, window + (at - window_start), width);
    if (volume->type == 12) raw = (cluster & 1) ? (raw & 0xFFFF) >> 4 : raw & 0xFFF;
    uint32_t theirs = fat_table_value(volume, raw);
    uint32_t ours = check->next[cluster];
    if (theirs != ours) {
      char a[32], b[32];
      return fat_fail(volume, FAT_DAMAGED, "the image is damaged: copy %u of the FAT disagrees with the first "
                      "on the chain of %s: cluster %u leads to %s in the first, to %s in copy %u",
                      copy + 1, path, cluster, value_text(ours, a, sizeof a), value_text(theirs, b, sizeof b),
                      copy + 1);
    }
    cluster = ours;
  }
  return 0;
}

int conflict(FatVolume* volume, const FatCheck* check, uint32_t cluster, const char* path, uint32_t other) {
  char shown[FAT_DOS_PATH_SIZE + 16];
  describe(check, other, shown, sizeof shown);
  return fat_fail(volume, FAT_DAMAGED, "the image is damaged: cluster %u of %s is also in %s", cluster, path, shown);
}

// The one target's checks against the record.
int check_target(FatVolume* volume, FatCheck* check, const FatCheckTarget& target) {
  uint32_t id = UINT32_MAX;
  for (uint32_t i = 1; i < check->owner_count && id == UINT32_MAX; ++i)
    if (check->owners[i].entry_offset == target.entry->entry_offset && !check->owners[i].directory) id = i;
  if (id == UINT32_MAX)
    return fat_fail(volume, FAT_DAMAGED, "the image is damaged: %s is not where a walk of the directories "
                    "from the root finds its entry", target.path);
  uint32_t steps = 0;
  for (uint32_t cluster = target.entry->first_cluster;
       fat_cluster_in_range(volume, cluster) && steps <= volume->cluster_count; ++steps) {
    uint32_t owner = check->owner[cluster];
    if (owner != id + 1 && owner != NO_OWNER) return conflict(volume, check, cluster, target.path, owner - 1);
    if (owner == NO_OWNER) break;  // past where the walk stopped: a loop, which opening the file refuses
    cluster = check->next[cluster];
  }
  // The file's own chain, and its folder's, into which the write puts the
  // file's entry.
  uint32_t folder = check->owners[id].parent;
  char folder_shown[FAT_DOS_PATH_SIZE + 16];
  describe(check, folder, folder_shown, sizeof folder_shown);
  for (uint32_t i = 0; i < check->join_count; ++i) {
    const Join& join = check->joins[i];
    if (join.joiner == id) return conflict(volume, check, join.cluster, target.path, join.owner);
    if (join.owner == id) return conflict(volume, check, join.cluster, target.path, join.joiner);
    if (join.joiner == folder) return conflict(volume, check, join.cluster, folder_shown, join.owner);
    if (join.owner == folder) return conflict(volume, check, join.cluster, folder_shown, join.joiner);
  }
  for (uint32_t copy = 1; copy < volume->fat_count; ++copy)
    if (compare_copy(volume, check, copy, target.entry->first_cluster, target.path) != 0) return -1;
  return 0;
}

}  // namespace

int fat_check_writes(FatVolume* volume, const FatCheckTarget* targets, int count) {
  if (!volume->check) {
    volume->check = static_cast<FatCheck*>(os_alloc(sizeof(FatCheck)));
    if (!volume->check) return no_memory(volume);
    *volume->check = FatCheck{};
  }
  FatCheck* check = volume->check;
  if ((!check->next || check->built_at != volume->bytes_written) && build(volume, check) != 0) return -1;
  for (int i = 0; i < count; ++i)
    if (check_target(volume, check, targets[i]) != 0) return -1;
  if (check->names_free) {
    char shown[FAT_DOS_PATH_SIZE + 16];
    describe(check, check->free_owner, shown, sizeof shown);
    return fat_fail(volume, FAT_DAMAGED, "the image is damaged: cluster %u is marked free, but it is in %s; "
                    "a write could give it to another file", check->free_cluster, shown);
  }
  return 0;
}

void fat_check_free(FatVolume* volume) {
  if (!volume->check) return;
  release(volume->check);
  os_free(volume->check);
  volume->check = nullptr;
}
