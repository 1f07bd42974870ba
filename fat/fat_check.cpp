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

// An entry as the quick pass (below) sees it.
struct Seen {
  uint64_t entry_offset;
  uint32_t first_cluster;
  uint32_t folder;  // the first cluster of the directory that holds the entry; 0 for a fixed root
  bool directory;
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
  // Made from one read of the first FAT when first needed, and kept up to
  // date by its writes: how many links lead into each cluster, which
  // clusters are free, and how many links lead to a free cluster. A link
  // from a cluster to the one after it (the most of a FAT) is a bit of
  // next_bits; links holds the others (255 standing for 255 or more).
  uint8_t* links = nullptr;
  uint8_t* free_bits = nullptr;
  uint8_t* next_bits = nullptr;
  bool links_known = false;
  uint64_t links_to_free = 0;
  // The walk's whole first FAT, read only for the walk.
  unsigned char* fat = nullptr;
  // The quick pass's: every entry of the directories, as read while the
  // volume's bytes_written stood at seen_at; and its two bitmaps.
  Seen* seen = nullptr;
  uint32_t seen_count = 0, seen_capacity = 0;
  bool seen_known = false;
  uint64_t seen_at = 0;
  uint8_t* read_bits = nullptr;
  uint8_t* guard_bits = nullptr;
  // The walk of every chain, made only when the quick pass finds something.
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

// Frees the walk, keeping what the quick pass keeps.
void release_walk(FatCheck* check) {
  os_free(check->fat);
  os_free(check->owner);
  os_free(check->read);
  os_free(check->owners);
  os_free(check->joins);
  os_free(check->pending);
  FatCheck kept = *check;
  *check = FatCheck{};
  check->links = kept.links;
  check->free_bits = kept.free_bits;
  check->next_bits = kept.next_bits;
  check->links_known = kept.links_known;
  check->links_to_free = kept.links_to_free;
  check->seen = kept.seen;
  check->seen_count = kept.seen_count;
  check->seen_capacity = kept.seen_capacity;
  check->seen_known = kept.seen_known;
  check->seen_at = kept.seen_at;
  check->read_bits = kept.read_bits;
  check->guard_bits = kept.guard_bits;
}

// The walk's first FAT's value of cluster (0 to cluster_count + 1), in
// fat_table.h's form.
inline uint32_t value_of(const FatVolume* volume, const FatCheck* check, uint32_t cluster) {
  const unsigned char* fat = check->fat;
  if (volume->type == 32) {
    uint32_t raw;
    std::memcpy(&raw, fat + uint64_t{cluster} * 4, 4);
    return fat_table_value(volume, raw);
  }
  if (volume->type == 16) return fat_table_value(volume, fat[uint64_t{cluster} * 2] | (uint32_t{fat[uint64_t{cluster} * 2 + 1]} << 8));
  uint64_t at = cluster + cluster / 2;
  uint32_t pair = fat[at] | (uint32_t{fat[at + 1]} << 8);
  return fat_table_value(volume, (cluster & 1) ? pair >> 4 : pair & 0xFFF);
}

// The first FAT into check->fat, read in large pieces.
int load_fat(FatVolume* volume, FatCheck* check) {
  uint64_t entries = uint64_t{volume->cluster_count} + 2;
  uint64_t bytes = volume->type == 12 ? (entries * 3 + 1) / 2 : entries * (volume->type / 8);
  check->fat = static_cast<unsigned char*>(os_alloc_aligned(64, bytes));
  if (!check->fat) return no_memory(volume);
  uint64_t start = uint64_t{volume->reserved_sectors} * volume->bytes_per_sector;
  for (uint64_t done = 0; done < bytes; done += FAT_READ_CHUNK) {
    size_t take = bytes - done < FAT_READ_CHUNK ? static_cast<size_t>(bytes - done) : FAT_READ_CHUNK;
    if (fat_read(volume, start + done, check->fat + done, take) != 0) return -1;
  }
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
    uint32_t value = value_of(volume, check, cluster);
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

// Reads the entries of size bytes of a directory at offset, a piece at a
// time into buffer (DIRECTORY_READ_CHUNK bytes), and gives take each entry
// that can own clusters, with its place in the volume: not deleted, no
// long-name piece or volume label, and not "." or "..", which name their
// folders and own nothing of their own. Returns 1 at the directory's end
// mark, 0 at the end of size, or -1 (a failed read, or take's -1).
template <typename Take>
int each_owning_entry(FatVolume* volume, uint64_t offset, uint64_t size, unsigned char* buffer, Take take) {
  for (uint64_t done = 0; done < size; done += DIRECTORY_READ_CHUNK) {
    uint32_t piece = size - done < DIRECTORY_READ_CHUNK ? static_cast<uint32_t>(size - done) : DIRECTORY_READ_CHUNK;
    if (fat_read(volume, offset + done, buffer, piece) != 0) return -1;
    for (uint32_t at = 0; at + 32 <= piece; at += 32) {
      FatDirectoryEntry raw;
      std::memcpy(&raw, buffer + at, sizeof raw);
      if (raw.name[0] == 0x00) return 1;
      if (raw.name[0] == DELETED || (raw.attributes & 0x3F) == FAT_ATTR_LONG_NAME ||
          (raw.attributes & FAT_ATTR_VOLUME) || raw.name[0] == '.')
        continue;
      if (take(raw, offset + done + at) != 0) return -1;
    }
  }
  return 0;
}

// Takes the entries of size bytes of directory `id` at offset. Returns 1 at
// the directory's end mark, 0 to go on, or -1.
int take_entries(FatVolume* volume, FatCheck* check, uint32_t id, uint64_t offset, uint64_t size,
                 unsigned char* buffer) {
  return each_owning_entry(volume, offset, size, buffer, [&](const FatDirectoryEntry& raw, uint64_t place) {
    bool directory = raw.attributes & FAT_ATTR_DIRECTORY;
    uint32_t entry = add_owner(check, place, id, directory, raw.name);
    if (entry == UINT32_MAX) return no_memory(volume);
    uint32_t first = fat_entry_first_cluster(volume, &raw);
    if (claim_chain(volume, check, entry, first) != 0) return -1;
    if (directory && fat_cluster_in_range(volume, first)) {
      if (!grow(&check->pending, &check->pending_capacity, check->pending_count)) return no_memory(volume);
      check->pending[check->pending_count++] = Pending{entry, first};
    }
    return 0;
  });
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
    r = take_entries(volume, check, 0, fat_fixed_root_offset(volume), fat_fixed_root_bytes(volume), buffer) < 0 ? -1 : 0;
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
      cluster = value_of(volume, check, cluster);
    }
  }
  os_free(buffer);
  return r;
}

// The walk of every entry's chain over the kept FAT.
int build(FatVolume* volume, FatCheck* check) {
  release_walk(check);
  uint64_t entries = uint64_t{volume->cluster_count} + 2;
  check->owner = static_cast<uint32_t*>(os_alloc(sizeof(uint32_t) * entries));
  check->read = static_cast<uint8_t*>(os_alloc(entries / 8 + 1));
  if (!check->owner || !check->read) {
    release_walk(check);
    return no_memory(volume);
  }
  if (load_fat(volume, check) != 0 || walk_directories(volume, check) != 0) {
    release_walk(check);
    return -1;
  }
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
int compare_copy(FatVolume* volume, uint32_t copy, uint32_t first, const char* path) {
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
    uint32_t ours;
    if (fat_table_get(volume, cluster, &ours) != 0) return -1;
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
    cluster = value_of(volume, check, cluster);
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
  return 0;
}

// The quick pass: every directory read, the chains of the files to be
// written and of their folders marked, then every entry's first cluster and
// every link of the FAT held against them. In a sound volume each marked
// cluster is reached only from the cluster before it in its own chain (or,
// for a chain's first, from its own entry), and no link or entry reaches a
// free cluster; anything else is a suspect, which the walk of every chain
// then judges.
struct Guard {
  uint32_t cluster;
  uint32_t before;  // the cluster that leads to it in its chain; 0 for a chain's first
};

struct Quick {
  FatCheck* check = nullptr;   // which holds the entries and the bitmaps
  uint32_t* pending = nullptr;
  uint32_t pending_count = 0, pending_capacity = 0;
  uint8_t* read = nullptr;     // a bit for every directory cluster read
  uint8_t* guarded = nullptr;  // a bit for every cluster of a guarded chain
  Guard* guards = nullptr;
  uint32_t guard_count = 0, guard_capacity = 0;
  uint32_t folders[2 * 2] = {};  // the written files' folders (first clusters)
  uint32_t namers[2 * 2] = {};   // the entries that name each as a directory
  int folder_count = 0;
};

void release_quick(Quick* quick) {
  os_free(quick->pending);
  os_free(quick->guards);
  *quick = Quick{};
}

bool bit(const uint8_t* bits, uint32_t n) { return bits[n / 8] & (1u << (n & 7)); }
void set_bit(uint8_t* bits, uint32_t n) { bits[n / 8] = static_cast<uint8_t>(bits[n / 8] | (1u << (n & 7))); }

// The entries of size bytes of a directory at offset. Returns 1 at the end
// mark, 0 to go on, or -1.
int quick_entries(FatVolume* volume, Quick* quick, uint32_t folder, uint64_t offset, uint64_t size,
                  unsigned char* buffer) {
  return each_owning_entry(volume, offset, size, buffer, [&](const FatDirectoryEntry& raw, uint64_t place) {
    bool directory = raw.attributes & FAT_ATTR_DIRECTORY;
    uint32_t first = fat_entry_first_cluster(volume, &raw);
    FatCheck* check = quick->check;
    if (!grow(&check->seen, &check->seen_capacity, check->seen_count)) return no_memory(volume);
    check->seen[check->seen_count++] = Seen{place, first, folder, directory};
    if (directory && fat_cluster_in_range(volume, first)) {
      if (!grow(&quick->pending, &quick->pending_capacity, quick->pending_count)) return no_memory(volume);
      quick->pending[quick->pending_count++] = first;
    }
    return 0;
  });
}

int quick_walk(FatVolume* volume, FatCheck* check, Quick* quick) {
  check->seen_count = 0;
  check->seen_known = false;
  std::memset(quick->read, 0, volume->cluster_count / 8 + 1);
  unsigned char* buffer = static_cast<unsigned char*>(os_alloc(DIRECTORY_READ_CHUNK));
  if (!buffer) return no_memory(volume);
  int r = 0;
  if (volume->type == 32) {
    if (grow(&quick->pending, &quick->pending_capacity, quick->pending_count))
      quick->pending[quick->pending_count++] = volume->root_cluster;
    else
      r = no_memory(volume);
  } else {
    r = quick_entries(volume, quick, 0, fat_fixed_root_offset(volume), fat_fixed_root_bytes(volume), buffer) < 0 ? -1 : 0;
  }
  while (r == 0 && quick->pending_count > 0) {
    uint32_t folder = quick->pending[--quick->pending_count];
    for (uint32_t cluster = folder; fat_cluster_in_range(volume, cluster) && !bit(quick->read, cluster);) {
      set_bit(quick->read, cluster);
      int taken = quick_entries(volume, quick, folder, fat_cluster_offset(volume, cluster), volume->cluster_bytes, buffer);
      if (taken != 0) {
        r = taken < 0 ? -1 : 0;
        break;
      }
      if (fat_table_get(volume, cluster, &cluster) != 0) r = -1;
    }
  }
  os_free(buffer);
  if (r == 0) {
    check->seen_known = true;
    check->seen_at = volume->bytes_written;
  }
  return r;
}

// Marks the chain from first. Returns 0 (with *suspect set when the chain
// meets a marked cluster: a loop, or a chain that runs into another), or -1.
int guard_chain(FatVolume* volume, Quick* quick, uint32_t first, bool* suspect) {
  uint32_t before = 0;
  for (uint32_t cluster = first; fat_cluster_in_range(volume, cluster);) {
    if (bit(quick->guarded, cluster)) {
      *suspect = true;
      return 0;
    }
    set_bit(quick->guarded, cluster);
    if (!grow(&quick->guards, &quick->guard_capacity, quick->guard_count)) return no_memory(volume);
    quick->guards[quick->guard_count++] = Guard{cluster, before};
    before = cluster;
    if (fat_table_get(volume, cluster, &cluster) != 0) return -1;
  }
  return 0;
}

constexpr uint32_t MANY_LINKS = 255;  // a count that stands for that many or more

// The links into cluster (in range): from the cluster before it, and others.
uint32_t links_of(const FatCheck* check, uint32_t cluster) {
  return check->links[cluster] + (bit(check->next_bits, cluster - 1) ? 1u : 0u);
}
void set_links(FatCheck* check, uint32_t cluster, uint32_t count) { check->links[cluster] = static_cast<uint8_t>(count); }

// The raw entry of cluster in FAT bytes that start at entry `base`.
uint32_t raw_at(const FatVolume* volume, const unsigned char* bytes, uint64_t base, uint32_t cluster) {
  uint64_t index = cluster - base;
  if (volume->type == 32) {
    uint32_t raw;
    std::memcpy(&raw, bytes + index * 4, 4);
    return raw & 0x0FFFFFFF;
  }
  if (volume->type == 16) return uint32_t{bytes[index * 2]} | (uint32_t{bytes[index * 2 + 1]} << 8);
  uint64_t at = cluster + cluster / 2;  // FAT12: bytes hold the whole FAT
  uint32_t pair = bytes[at] | (uint32_t{bytes[at + 1]} << 8);
  return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
}

// The counts of clusters from to to (one past) of one piece of the FAT,
// whose raw entries raw gives. Eight clusters at a time (a byte of each
// bitmap), with a quick way through eight that each lead to the next, and
// through eight free ones.
template <typename Raw>
void count_piece(FatCheck* check, uint64_t from, uint64_t to, uint32_t clusters, Raw raw) {
  uint8_t* links = check->links;
  uint8_t* free_bits = check->free_bits;
  uint8_t* next_bits = check->next_bits;
  uint64_t last = uint64_t{clusters} + 1;  // the last cluster in range
  for (uint64_t group = from & ~uint64_t{7}; group < to; group += 8) {
    if (group >= from && group + 8 <= to && group + 8 <= last) {
      uint32_t differ = 0, used = 0;
      for (uint32_t i = 0; i < 8; ++i) differ |= raw(group + i) ^ static_cast<uint32_t>(group + i + 1);
      if (differ == 0) {
        next_bits[group / 8] = 0xFF;
        continue;
      }
      for (uint32_t i = 0; i < 8; ++i) used |= raw(group + i);
      if (used == 0) {
        free_bits[group / 8] = 0xFF;
        continue;
      }
    }
    uint32_t free_byte = 0, next_byte = 0;
    uint64_t stop = group + 8 < to ? group + 8 : to;
    for (uint64_t cluster = group < from ? from : group; cluster < stop; ++cluster) {
      uint32_t next = raw(cluster);
      uint32_t shift = static_cast<uint32_t>(cluster & 7);
      if (next == 0) {
        free_byte |= 1u << shift;
      } else if (next - 2 < clusters) {
        if (next == cluster + 1) {
          next_byte |= 1u << shift;
        } else {
          uint8_t count = links[next];
          links[next] = static_cast<uint8_t>(count + (count < MANY_LINKS));
        }
      }
    }
    free_bits[group / 8] = static_cast<uint8_t>(free_bits[group / 8] | free_byte);
    next_bits[group / 8] = static_cast<uint8_t>(next_bits[group / 8] | next_byte);
  }
}

// Counts the links into every cluster and notes the free ones, reading the
// first FAT a piece at a time; then the links to a free cluster.
int know_links(FatVolume* volume, FatCheck* check) {
  if (check->links_known) return 0;
  uint64_t entries = uint64_t{volume->cluster_count} + 2;
  // Counted afresh into zeroes: those of a new allocation (whose pages the
  // system gives zeroed, and a sound FAT's links hardly touch), or cleared.
  if (check->links) {
    std::memset(check->links, 0, entries);
    std::memset(check->free_bits, 0, entries / 8 + 1);
    std::memset(check->next_bits, 0, entries / 8 + 1);
  } else {
    check->links = static_cast<uint8_t*>(os_alloc(entries));
    check->free_bits = static_cast<uint8_t*>(os_alloc(entries / 8 + 1));
    check->next_bits = static_cast<uint8_t*>(os_alloc(entries / 8 + 1));
    if (!check->links || !check->free_bits || !check->next_bits) {
      os_free(check->links);
      os_free(check->free_bits);
      os_free(check->next_bits);
      check->links = check->free_bits = check->next_bits = nullptr;
      return no_memory(volume);
    }
  }
  uint32_t width = volume->type == 12 ? 0 : volume->type / 8;
  uint64_t bytes = volume->type == 12 ? (entries * 3 + 1) / 2 : entries * width;
  uint64_t chunk = volume->type == 12 ? bytes : FAT_READ_CHUNK;
  unsigned char* buffer = static_cast<unsigned char*>(os_alloc_aligned(64, chunk));
  if (!buffer) return no_memory(volume);
  uint64_t start = uint64_t{volume->reserved_sectors} * volume->bytes_per_sector;
  uint32_t clusters = volume->cluster_count;
  for (uint64_t done = 0; done < bytes; done += chunk) {
    uint64_t take = bytes - done < chunk ? bytes - done : chunk;
    if (fat_read(volume, start + done, buffer, take) != 0) {
      os_free(buffer);
      return -1;
    }
    uint64_t base = width ? done / width : 0;
    uint64_t from = base < 2 ? 2 : base;
    uint64_t to = width ? base + take / width : entries;
    if (volume->type == 32)
      count_piece(check, from, to, clusters, [buffer, base](uint64_t cluster) {
        uint32_t raw;
        std::memcpy(&raw, buffer + (cluster - base) * 4, 4);
        return raw & 0x0FFFFFFF;
      });
    else if (volume->type == 16)
      count_piece(check, from, to, clusters, [buffer, base](uint64_t cluster) {
        uint64_t at = (cluster - base) * 2;
        return uint32_t{buffer[at]} | (uint32_t{buffer[at + 1]} << 8);
      });
    else
      count_piece(check, from, to, clusters, [buffer](uint64_t cluster) {
        uint64_t at = cluster + cluster / 2;
        uint32_t pair = buffer[at] | (uint32_t{buffer[at + 1]} << 8);
        return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
      });
  }
  os_free(buffer);
  uint64_t to_free = 0;
  for (uint64_t byte = 0; byte < entries / 8 + 1; ++byte) {
    // Sixty-four used clusters in a row, as most of a full volume's are.
    uint64_t word;
    if (byte + 8 <= entries / 8 + 1 && (std::memcpy(&word, check->free_bits + byte, sizeof word), word == 0)) {
      byte += 7;
      continue;
    }
    // Eight free clusters in a row: only the cluster before them can lead
    // to one of them from the cluster before it.
    if (check->free_bits[byte] == 0xFF && byte > 0 && byte * 8 + 8 <= entries) {
      uint64_t others;
      std::memcpy(&others, check->links + byte * 8, sizeof others);
      if (others == 0) {
        to_free += bit(check->next_bits, static_cast<uint32_t>(byte * 8 - 1)) ? 1 : 0;
        continue;
      }
    }
    for (uint32_t bits = check->free_bits[byte]; bits != 0; bits &= bits - 1) {
      uint64_t cluster = byte * 8 + static_cast<uint32_t>(__builtin_ctz(bits));
      if (cluster >= 2 && cluster < entries) to_free += links_of(check, static_cast<uint32_t>(cluster));
    }
  }
  check->links_to_free = to_free;
  check->links_known = true;
  return 0;
}

// One entry of the first FAT changes from old_raw to new_raw: the counts
// follow (the link out taken away, the cluster's own state, the link in
// added), or are dropped when a count was at its ceiling.
void follow_change(const FatVolume* volume, FatCheck* check, uint32_t cluster, uint32_t old_raw, uint32_t new_raw) {
  uint32_t clusters = volume->cluster_count;
  if (old_raw - 2 < clusters) {
    if (old_raw == cluster + 1) {
      check->next_bits[cluster / 8] = static_cast<uint8_t>(check->next_bits[cluster / 8] & ~(1u << (cluster & 7)));
    } else {
      uint32_t count = check->links[old_raw];
      if (count == MANY_LINKS || count == 0) {
        check->links_known = false;
        return;
      }
      set_links(check, old_raw, count - 1);
    }
    if (bit(check->free_bits, old_raw)) --check->links_to_free;
  }
  bool was_free = bit(check->free_bits, cluster);
  if (was_free && new_raw != 0) {
    check->links_to_free -= links_of(check, cluster);
    check->free_bits[cluster / 8] = static_cast<uint8_t>(check->free_bits[cluster / 8] & ~(1u << (cluster & 7)));
  } else if (!was_free && new_raw == 0) {
    check->links_to_free += links_of(check, cluster);
    set_bit(check->free_bits, cluster);
  }
  if (new_raw - 2 < clusters) {
    if (new_raw == cluster + 1) {
      set_bit(check->next_bits, cluster);
    } else {
      uint32_t count = check->links[new_raw];
      if (count == MANY_LINKS) {
        check->links_known = false;
        return;
      }
      set_links(check, new_raw, count + 1);
    }
    if (bit(check->free_bits, new_raw)) ++check->links_to_free;
  }
}

int quick_pass(FatVolume* volume, FatCheck* check, const FatCheckTarget* targets, int count, bool* suspect) {
  uint64_t entries = uint64_t{volume->cluster_count} + 2;
  if (!check->read_bits) check->read_bits = static_cast<uint8_t*>(os_alloc(entries / 8 + 1));
  if (!check->guard_bits) check->guard_bits = static_cast<uint8_t*>(os_alloc(entries / 8 + 1));
  if (!check->read_bits || !check->guard_bits) return no_memory(volume);
  Quick quick;
  quick.check = check;
  quick.read = check->read_bits;
  quick.guarded = check->guard_bits;
  // The directories as read before, while nothing has been written since.
  if ((!check->seen_known || check->seen_at != volume->bytes_written) && quick_walk(volume, check, &quick) != 0) {
    release_quick(&quick);
    return -1;
  }
  std::memset(quick.guarded, 0, entries / 8 + 1);
  // The files to be written, where the walk found them, and their folders.
  for (int i = 0; i < count && !*suspect; ++i) {
    const Seen* found = nullptr;
    for (uint32_t k = 0; k < check->seen_count && !found; ++k)
      if (check->seen[k].entry_offset == targets[i].entry->entry_offset && !check->seen[k].directory)
        found = &check->seen[k];
    if (!found) {
      *suspect = true;
      break;
    }
    bool known = false;
    for (int f = 0; f < quick.folder_count; ++f) known = known || quick.folders[f] == found->folder;
    if (!known && found->folder != 0) quick.folders[quick.folder_count++] = found->folder;
  }
  int r = 0;
  for (int i = 0; i < count && r == 0 && !*suspect; ++i)
    r = guard_chain(volume, &quick, targets[i].entry->first_cluster, suspect);
  for (int f = 0; f < quick.folder_count && r == 0 && !*suspect; ++f)
    r = guard_chain(volume, &quick, quick.folders[f], suspect);
  if (r != 0) {
    release_quick(&quick);
    return -1;
  }
  // Every entry's first cluster.
  if (know_links(volume, check) != 0) {
    release_quick(&quick);
    return -1;
  }
  if (volume->type == 32 && bit(check->free_bits, volume->root_cluster)) *suspect = true;
  for (uint32_t k = 0; k < check->seen_count && !*suspect; ++k) {
    const Seen& seen = check->seen[k];
    uint32_t first = seen.first_cluster;
    if (!fat_cluster_in_range(volume, first)) continue;
    if (bit(check->free_bits, first)) *suspect = true;
    if (!bit(quick.guarded, first)) continue;
    bool own = false;
    for (int i = 0; i < count; ++i)
      own = own || (seen.entry_offset == targets[i].entry->entry_offset && first == targets[i].entry->first_cluster);
    for (int f = 0; f < quick.folder_count && !own; ++f)
      if (seen.directory && first == quick.folders[f]) {
        ++quick.namers[f];
        own = true;
      }
    if (!own) *suspect = true;
  }
  for (int f = 0; f < quick.folder_count; ++f) {
    uint32_t expected = volume->type == 32 && quick.folders[f] == volume->root_cluster ? 0 : 1;
    if (quick.namers[f] != expected) *suspect = true;
  }
  // Every link of the FAT: into a guarded cluster only from the one before
  // it in its chain, and never to a free cluster.
  if (!*suspect) {
    *suspect = check->links_to_free != 0;
    for (uint32_t k = 0; k < quick.guard_count && !*suspect; ++k) {
      const Guard& guard = quick.guards[k];
      *suspect = links_of(check, guard.cluster) != (guard.before != 0 ? 1u : 0u);
    }
  }
  release_quick(&quick);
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
  bool suspect = false;
  if (quick_pass(volume, check, targets, count, &suspect) != 0) return -1;
  if (suspect) {
    if (build(volume, check) != 0) return -1;
    int r = 0;
    for (int i = 0; i < count && r == 0; ++i) r = check_target(volume, check, targets[i]);
    if (r == 0 && check->names_free) {
      char shown[FAT_DOS_PATH_SIZE + 16];
      describe(check, check->free_owner, shown, sizeof shown);
      r = fat_fail(volume, FAT_DAMAGED, "the image is damaged: cluster %u is marked free, but it is in %s; "
                   "a write could give it to another file", check->free_cluster, shown);
    }
    release_walk(check);
    if (r != 0) return -1;
  }
  for (int i = 0; i < count; ++i)
    for (uint32_t copy = 1; copy < volume->fat_count; ++copy)
      if (compare_copy(volume, copy, targets[i].entry->first_cluster, targets[i].path) != 0) return -1;
  return 0;
}

bool fat_check_count_free(const FatVolume* volume, uint32_t start, uint32_t wanted, uint32_t* found) {
  const FatCheck* check = volume->check;
  if (!check || !check->links_known || !fat_cluster_in_range(volume, start)) return false;
  const uint8_t* free_bits = check->free_bits;
  uint64_t end = uint64_t{volume->cluster_count} + 2;
  uint32_t counted = 0;
  // From start to the end, then from cluster 2 up to start: whole bytes of
  // the bitmap where a piece covers them, single bits at its edges.
  uint64_t pieces[2][2] = {{start, end}, {2, start}};
  for (auto& piece : pieces) {
    uint64_t cluster = piece[0];
    while (cluster < piece[1] && counted < wanted) {
      if ((cluster & 7) == 0 && cluster + 8 <= piece[1]) {
        uint32_t here = static_cast<uint32_t>(__builtin_popcount(free_bits[cluster / 8]));
        if (counted + here >= wanted) {
          counted = wanted;
          break;
        }
        counted += here;
        cluster += 8;
      } else {
        counted += bit(free_bits, static_cast<uint32_t>(cluster)) ? 1 : 0;
        ++cluster;
      }
    }
  }
  *found = counted;
  return true;
}

void fat_check_fat_writing(FatVolume* volume, uint32_t sector, const unsigned char* bytes) {
  FatCheck* check = volume->check;
  if (!check || !check->links_known) return;
  // FAT12's entries straddle sectors: counted afresh when next needed.
  unsigned char old[4096];
  uint32_t size = volume->bytes_per_sector;
  uint64_t at = uint64_t{sector} * size;
  if (volume->type == 12) {
    check->links_known = false;
    return;
  }
  // A failed read leaves the flush's own state as it was.
  char reason[FAT_REASON_SIZE];
  std::memcpy(reason, volume->reason, sizeof reason);
  int status = volume->status, error_number = volume->error_number;
  if (fat_read(volume, uint64_t{volume->reserved_sectors} * size + at, old, size) != 0) {
    std::memcpy(volume->reason, reason, sizeof reason);
    volume->status = status;
    volume->error_number = error_number;
    check->links_known = false;
    return;
  }
  uint32_t width = volume->type / 8;
  uint64_t base = at / width;
  uint64_t end = uint64_t{volume->cluster_count} + 2;
  for (uint64_t cluster = base < 2 ? 2 : base; cluster < base + size / width && cluster < end && check->links_known; ++cluster) {
    uint32_t old_raw = raw_at(volume, old, base, static_cast<uint32_t>(cluster));
    uint32_t new_raw = raw_at(volume, bytes, base, static_cast<uint32_t>(cluster));
    if (old_raw != new_raw) follow_change(volume, check, static_cast<uint32_t>(cluster), old_raw, new_raw);
  }
}

void fat_check_free(FatVolume* volume) {
  if (!volume->check) return;
  release_walk(volume->check);
  os_free(volume->check->links);
  os_free(volume->check->free_bits);
  os_free(volume->check->next_bits);
  os_free(volume->check->seen);
  os_free(volume->check->read_bits);
  os_free(volume->check->guard_bits);
  os_free(volume->check);
  volume->check = nullptr;
}
