// Directory listing with VFAT long names, name matching, and the lookup of
// DOS paths from the root.
#include "fat/fat_directory.h"

#include <cstdio>
#include <cstring>

#include "fat/fat_long_name.h"
#include "fat/fat_table.h"
#include "fat/fat_watch.h"
#include "text/dos_name.h"
#include "os/file_services.h"

namespace {

constexpr uint8_t DELETED = 0xE5;
constexpr uint8_t KANJI_E5 = 0x05;         // a first byte E5h is stored as 05h
// The root takes steps[0] of fat_lookup_path, so a path can go at most 127 directories below it.
constexpr int MAX_DEPTH = 128;
static_assert(FAT_LONG_NAME_SIZE > FAT_LONG_NAME_UNITS * 3, "a long name of 3-byte units fits");

// Cuts the trailing spaces of the 8-byte name and the 3-byte extension separately, so spaces
// inside a name stay: "KX      MNU" becomes "KX.MNU". The longest result is 8 + 1 + 3 characters,
// so out needs 13 bytes with the terminator.
void short_name_of(const FatDirectoryEntry* raw, char* out) {
  size_t n = 0;
  int base_end = 8;
  while (base_end > 0 && raw->name[base_end - 1] == ' ') --base_end;
  for (int i = 0; i < base_end; ++i)
    out[n++] = static_cast<char>(i == 0 && raw->name[0] == KANJI_E5 ? DELETED : raw->name[i]);
  int extension_end = 11;
  while (extension_end > 8 && raw->name[extension_end - 1] == ' ') --extension_end;
  // A blank extension gets no dot, which also leaves the entries "." and ".." as just those names.
  if (extension_end > 8) out[n++] = '.';
  for (int i = 8; i < extension_end; ++i) out[n++] = static_cast<char>(raw->name[i]);
  out[n] = '\0';
}

// One step of a listing: what the directory's bytes say of one 32-byte
// slot. Returns 1 at the end mark, 0 to go on, or what visit returned (as 2).
struct Listing {
  // Kept across slots, sectors and clusters, since the pieces of a long name can lie on both sides
  // of such a boundary.
  FatLongName long_name;
  int (*visit)(const FatEntry*, void*);
  void* context;
  // Filled anew for each entry, so a visitor that wants to keep one must copy it.
  FatEntry entry;
};

int take_slot(FatVolume* volume, Listing* listing, const unsigned char* bytes, uint64_t offset) {
  if (bytes[0] == 0x00) return 1;
  // A deleted slot breaks a run of long name pieces; without the reset, those before it could be
  // joined to a later entry.
  if (bytes[0] == DELETED) {
    fat_long_name_reset(&listing->long_name);
    return 0;
  }
  // Must come before the volume label test below: the attributes of a long name piece include the
  // volume bit, and that test would drop the piece.
  if ((bytes[11] & 0x3F) == FAT_ATTR_LONG_NAME) {
    fat_long_name_take(&listing->long_name, bytes);
    return 0;
  }
  FatEntry* entry = &listing->entry;
  std::memcpy(&entry->raw, bytes, sizeof entry->raw);
  fat_long_name_finish(&listing->long_name, entry->raw.name, entry->long_name);
  if (entry->raw.attributes & FAT_ATTR_VOLUME) return 0;
  // The place in the image itself, not in the directory, so that fat_entry_write can put the entry
  // back without another search.
  entry->entry_offset = offset;
  short_name_of(&entry->raw, entry->short_name);
  entry->first_cluster = fat_entry_first_cluster(volume, &entry->raw);
  return listing->visit(entry, listing->context) ? 2 : 0;
}

// Lists size bytes of directory at offset, a sector at a time.
int list_region(FatVolume* volume, Listing* listing, uint64_t offset, uint64_t size, unsigned char* sector) {
  for (uint64_t done = 0; done < size; done += volume->bytes_per_sector) {
    if (fat_read(volume, offset + done, sector, volume->bytes_per_sector) != 0) return -1;
    for (uint32_t slot = 0; slot < volume->bytes_per_sector; slot += 32) {
      // With 512-byte sectors, the third slot of the second sector lies at offset + 512 + 64. Any
      // result but 0, the end mark included, ends the whole listing and not just this sector.
      int r = take_slot(volume, listing, sector + slot, offset + done + slot);
      if (r != 0) return r;
    }
  }
  return 0;
}

struct Search {
  const char* name;
  // Goes no higher than 2, as the second match stops the listing.
  int matches;
  FatEntry first;
  char second[FAT_LONG_NAME_SIZE];
};

const char* shown_name(const FatEntry* entry) {
  return entry->long_name[0] ? entry->long_name : entry->short_name;
}

// Counts an entry once even when both its names match. The first match is copied whole for the
// caller; of the second only the name is kept, for the message about the ambiguity.
int match_entry(const FatEntry* entry, void* context) {
  Search* search = static_cast<Search*>(context);
  if (std::strcmp(entry->short_name, ".") == 0 || std::strcmp(entry->short_name, "..") == 0) return 0;
  bool match = dos_same_name(entry->short_name, search->name) ||
               (entry->long_name[0] && dos_same_name(entry->long_name, search->name));
  if (!match) return 0;
  if (++search->matches == 1)
    search->first = *entry;
  else
    std::snprintf(search->second, sizeof search->second, "%s", shown_name(entry));
  return search->matches > 1;  // a second match settles it
}

}  // namespace

// On FAT32 the root is a cluster chain like any other directory; on the older types it is a region
// of fixed size outside the clusters.
FatDirectory fat_root_directory(const FatVolume* volume) {
  if (volume->type == 32) return FatDirectory{false, volume->root_cluster};
  return FatDirectory{true, 0};
}

// The high half counts on FAT32 only and is ignored elsewhere. High 1 and low 5 give 65541 there,
// but 5 on FAT16.
uint32_t fat_entry_first_cluster(const FatVolume* volume, const FatDirectoryEntry* raw) {
  uint32_t high = volume->type == 32 ? raw->cluster_high : 0;
  return (high << 16) | raw->cluster_low;
}

// Calls visit for each entry but deleted ones and volume labels until it returns nonzero. An early
// stop and a full listing both return 0, so a visitor must report its outcome through context.
int fat_directory_list(FatVolume* volume, FatDirectory directory,
                       int (*visit)(const FatEntry* entry, void* context), void* context,
                       const char* what) {
  unsigned char* sector = static_cast<unsigned char*>(os_alloc(volume->bytes_per_sector));
  Listing* listing = static_cast<Listing*>(os_alloc(sizeof(Listing)));
  if (!sector || !listing) {
    os_free(sector);
    os_free(listing);
    return fat_fail(volume, FAT_NO_MEMORY, "not enough memory");
  }
  listing->visit = visit;
  listing->context = context;
  int r = 0;
  if (directory.fixed_root) {
    r = list_region(volume, listing, fat_fixed_root_offset(volume), fat_fixed_root_bytes(volume), sector);
  } else if (!fat_cluster_in_range(volume, directory.first_cluster)) {
    // Clusters are numbered from 2, so a volume of 100 clusters ends at 101, which is
    // cluster_count + 1.
    r = fat_fail(volume, FAT_DAMAGED, "the image is damaged: %s starts at cluster %u, outside the "
                 "volume's clusters 2 to %u", what, directory.first_cluster, volume->cluster_count + 1);
  } else {
    FatChain chain;
    uint32_t cluster = directory.first_cluster;
    uint32_t value;
    r = fat_table_get(volume, cluster, &value);
    if (r == 0 && value == FAT_FREE)
      r = fat_fail(volume, FAT_DAMAGED, "the image is damaged: %s starts at cluster %u, which is "
                   "marked free", what, cluster);
    while (r == 0 && cluster != FAT_END) {
      r = fat_chain_append(volume, &chain, cluster, what);
      if (r == 0)
        r = list_region(volume, listing, fat_cluster_offset(volume, cluster), volume->cluster_bytes, sector);
      // Skipped once the end mark or the visitor has set r to 1 or 2, so clusters after that point
      // are not read.
      if (r == 0) r = fat_chain_next(volume, cluster, &cluster, what);
    }
    fat_chain_free(&chain);
  }
  os_free(sector);
  os_free(listing);
  return r < 0 ? -1 : 0;
}

// Succeeds only on exactly one match, and leaves *found alone otherwise.
int fat_directory_find(FatVolume* volume, FatDirectory directory, const char* name, FatEntry* found,
                       const char* what) {
  Search* search = static_cast<Search*>(os_alloc(sizeof(Search)));
  if (!search) return fat_fail(volume, FAT_NO_MEMORY, "not enough memory");
  search->name = name;
  int r = fat_directory_list(volume, directory, match_entry, search, what);
  if (r == 0 && search->matches == 0)
    r = fat_fail(volume, FAT_NOT_FOUND, "no name like %s in %s", name, what);
  else if (r == 0 && search->matches > 1)
    r = fat_fail(volume, FAT_AMBIGUOUS, "%s and %s in %s both match %s; rename one of them",
                 shown_name(&search->first), search->second, what, name);
  if (r == 0) *found = search->first;
  os_free(search);
  return r;
}

// Resolves one name at a time against the directory at steps[depth], building the 8.3 path in
// walked. Its working buffers are static, so calls must not overlap. On failure dos_path is
// untouched, but *found may already be filled.
int fat_lookup_path(FatVolume* volume, const char* path, FatEntry* found, char* dos_path, size_t size) {
  // The directories walked through, for "..", and the 8.3 path so far.
  struct Step {
    FatDirectory directory;
    // Length of walked up to this directory, without a closing backslash: 0 for the root, 5 for
    // "\MENU".
    size_t path_length;
  };
  static Step steps[MAX_DEPTH];
  static char walked[FAT_DOS_PATH_SIZE];
  static char what[FAT_DOS_PATH_SIZE + 32];
  static FatEntry entry;
  // A lookup goes through what this volume holds from earlier reads (the
  // FAT's cache): when another program changed the image since, that is
  // said, rather than a chain followed through stale links.
  if (fat_volume_unchanged(volume) != 0) return -1;
  int depth = 0;
  steps[0] = Step{fat_root_directory(volume), 0};
  walked[0] = '\0';
  bool at_file = false;
  const char* names = path;
  while (*names) {
    const char* end = std::strchr(names, '\\');
    size_t n = end ? static_cast<size_t>(end - names) : std::strlen(names);
    char name[FAT_LONG_NAME_SIZE];
    if (n >= sizeof name) return fat_fail(volume, FAT_NOT_FOUND, "the name %.40s... is too long", names);
    std::memcpy(name, names, n);
    name[n] = '\0';
    names += end ? n + 1 : n;
    // Leading, doubled and closing backslashes give empty names, which are skipped like ".". This
    // comes before the file test, so "\KX.MNU\" still finds the file.
    if (n == 0 || std::strcmp(name, ".") == 0) continue;
    if (at_file)
      return fat_fail(volume, FAT_NOT_FOUND, "%s is a file, not a directory", walked);
    if (std::strcmp(name, "..") == 0) {
      if (depth == 0) return fat_fail(volume, FAT_ESCAPES, ".. would go above the root directory");
      --depth;
      // Cuts the path back to the parent: from "\MENU\SUB", steps[1].path_length is 5, which
      // leaves "\MENU".
      walked[steps[depth].path_length] = '\0';
      continue;
    }
    std::snprintf(what, sizeof what, "%s", depth == 0 ? "the root directory" : walked);
    if (fat_directory_find(volume, steps[depth].directory, name, &entry, what) != 0) return -1;
    if (fat_watch_entry(volume, &entry) != 0) return -1;
    size_t length = steps[depth].path_length;
    size_t short_length = std::strlen(entry.short_name);
    // Counts the backslash, and the >= keeps room for the terminator.
    if (length + 1 + short_length >= sizeof walked)
      return fat_fail(volume, FAT_NOT_FOUND, "the path is too long");
    walked[length] = '\\';
    std::memcpy(walked + length + 1, entry.short_name, short_length + 1);
    if (entry.raw.attributes & FAT_ATTR_DIRECTORY) {
      if (depth + 1 >= MAX_DEPTH) return fat_fail(volume, FAT_NOT_FOUND, "the path is too deep");
      // Cluster 0 stands for the root only in ".." entries, which never get here, so in any other
      // directory it is damage.
      if (entry.first_cluster == 0)
        return fat_fail(volume, FAT_DAMAGED, "the image is damaged: the directory %s has no cluster", walked);
      ++depth;
      steps[depth] = Step{FatDirectory{false, entry.first_cluster}, length + 1 + short_length};
    } else {
      at_file = true;
      *found = entry;
    }
  }
  // An empty path, or one that ends in "..", comes out here too.
  if (!at_file) {
    const char* shown = depth == 0 ? "\\" : walked;
    return fat_fail(volume, FAT_NOT_A_FILE, "%s is a directory, not a file", shown);
  }
  if (std::strlen(walked) >= size) return fat_fail(volume, FAT_NOT_FOUND, "the path is too long");
  std::snprintf(dos_path, size, "%s", walked);
  return 0;
}

// Writes the 32 raw bytes alone, so a change must be made in entry->raw; first_cluster and the
// names beside it are not stored. The watch is told only once the write has succeeded.
int fat_entry_write(FatVolume* volume, const FatEntry* entry) {
  if (fat_write(volume, entry->entry_offset, &entry->raw, sizeof entry->raw) != 0) return -1;
  fat_watch_entry_written(volume, entry);
  return 0;
}
