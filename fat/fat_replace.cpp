// The copy-on-write replace of a file's content inside a FAT volume.
#include "fat/fat_replace.h"

#include <cstring>

#include "fat/fat_check.h"
#include "os/file_services.h"

namespace {

void release(FatReplace* replace) {
  if (!replace->open) return;
  os_free(replace->buffer);
  replace->buffer = nullptr;
  fat_chain_free(&replace->new_chain);
  fat_file_close(&replace->old_file);
  replace->open = false;
}

// Writes the buffered cluster to a newly taken cluster at the chain's end.
int put_cluster(FatReplace* replace) {
  FatVolume* volume = replace->volume;
  uint32_t cluster;
  if (fat_table_allocate(volume, &cluster) != 0) return -1;
  FatChain* chain = &replace->new_chain;
  if (chain->count > 0 && fat_table_set(volume, chain->clusters[chain->count - 1], cluster) != 0) return -1;
  if (fat_chain_append(volume, chain, cluster, replace->old_file.what) != 0) return -1;
  if (replace->used < volume->cluster_bytes)
    std::memset(replace->buffer + replace->used, 0, volume->cluster_bytes - replace->used);
  if (fat_write(volume, fat_cluster_offset(volume, cluster), replace->buffer, volume->cluster_bytes) != 0)
    return -1;
  replace->used = 0;
  return 0;
}

// Frees the new chain again, in every copy of the FAT: after a failure
// between the first FAT change and the entry's rewrite. Best effort.
void take_back_new_chain(FatReplace* replace) {
  FatVolume* volume = replace->volume;
  for (uint32_t i = 0; i < replace->new_chain.count; ++i)
    fat_table_set(volume, replace->new_chain.clusters[i], FAT_FREE);
  if (fat_table_flush(volume) != 0) fat_table_flush(volume);
  fat_sync(volume);
}

}  // namespace

int fat_replace_room(FatVolume* volume, const char* dos_path, uint64_t size) {
  if (size > UINT32_MAX) return fat_fail(volume, FAT_FULL, "a FAT file cannot reach 4 GiB");
  // The old content keeps its clusters until the new one is in place, so
  // the new one needs free clusters of its own, all of them counted before
  // the first byte goes to the image.
  uint64_t needed = (size + volume->cluster_bytes - 1) / volume->cluster_bytes;
  uint32_t free_clusters;
  if (fat_table_count_free(volume, static_cast<uint32_t>(needed), &free_clusters) != 0) return -1;
  if (free_clusters < needed)
    return fat_fail(volume, FAT_FULL,
                    "the image is full: the new content of %s needs %llu free clusters, the image has %u", dos_path,
                    static_cast<unsigned long long>(needed), free_clusters);
  return 0;
}

int fat_replace_begin(FatVolume* volume, const FatEntry* entry, const char* dos_path, uint64_t size,
                      FatReplace* replace) {
  *replace = FatReplace{};
  replace->volume = volume;
  if (!volume->writable) return fat_fail(volume, FAT_READ_ONLY, "the image is open for reading only");
  if (entry->raw.attributes & FAT_ATTR_READ_ONLY)
    return fat_fail(volume, FAT_READ_ONLY, "%s has the DOS read-only attribute", dos_path);
  if (fat_file_open(volume, entry, dos_path, &replace->old_file) != 0) return -1;
  replace->open = true;
  FatCheckTarget target{entry, dos_path};
  if (fat_check_writes(volume, &target, 1) != 0) {
    release(replace);
    return -1;
  }
  replace->planned = size;
  if (fat_replace_room(volume, dos_path, size) != 0) {
    release(replace);
    return -1;
  }
  replace->buffer = static_cast<unsigned char*>(os_alloc(volume->cluster_bytes));
  if (!replace->buffer) {
    release(replace);
    return fat_fail(volume, FAT_NO_MEMORY, "not enough memory");
  }
  // The count as it stands now: read again after an earlier change in this
  // volume's life, which the volume does not keep.
  replace->free_count = FAT_FREE_COUNT_UNKNOWN;
  if (volume->fsinfo_state != -1 && fat_fsinfo_read(volume, &replace->free_count) != 0) {
    release(replace);
    return -1;
  }
  if (volume->fsinfo_state != 1 || volume->fsinfo_unknown) replace->free_count = FAT_FREE_COUNT_UNKNOWN;
  return 0;
}

int fat_replace_write(FatReplace* replace, const void* bytes, size_t count) {
  if (replace->failed || !replace->open) return -1;
  const unsigned char* from = static_cast<const unsigned char*>(bytes);
  uint32_t cluster_bytes = replace->volume->cluster_bytes;
  if (replace->size + count > replace->planned) {
    replace->failed = true;
    return fat_fail(replace->volume, FAT_FULL, "more bytes than the %llu that were counted for",
                    static_cast<unsigned long long>(replace->planned));
  }
  while (count > 0) {
    size_t take = cluster_bytes - replace->used;
    if (take > count) take = count;
    std::memcpy(replace->buffer + replace->used, from, take);
    replace->used += static_cast<uint32_t>(take);
    replace->size += take;
    from += take;
    count -= take;
    if (replace->used == cluster_bytes && put_cluster(replace) != 0) {
      replace->failed = true;
      return -1;
    }
  }
  return 0;
}

int fat_replace_commit(FatReplace* replace, FatEntry* entry) {
  FatVolume* volume = replace->volume;
  if (replace->failed || !replace->open) {
    fat_replace_abort(replace);
    return -1;
  }
  if (replace->used > 0 && put_cluster(replace) != 0) {
    fat_replace_abort(replace);
    return -1;
  }
  FatChain* old_chain = &replace->old_file.chain;
  FatChain* new_chain = &replace->new_chain;

  // 1. The new clusters in every FAT, after the free count is marked unknown.
  bool counts_change = old_chain->count > 0 || new_chain->count > 0;
  if (counts_change && fat_fsinfo_forget(volume) != 0) {
    fat_replace_abort(replace);
    return -1;
  }
  if ((counts_change && fat_sync(volume) != 0) || fat_table_flush(volume) != 0 || fat_sync(volume) != 0) {
    take_back_new_chain(replace);
    release(replace);
    return -1;
  }

  // 2. The directory entry: from here on the file is the new content.
  FatEntry updated = replace->old_file.entry;
  uint32_t first = new_chain->count > 0 ? new_chain->clusters[0] : 0;
  updated.first_cluster = first;
  updated.raw.cluster_low = static_cast<uint16_t>(first & 0xFFFF);
  if (volume->type == 32) updated.raw.cluster_high = static_cast<uint16_t>(first >> 16);
  updated.raw.size = static_cast<uint32_t>(replace->size);
  updated.raw.attributes |= FAT_ATTR_ARCHIVE;
  fat_entry_stamp(&updated.raw);
  if (fat_entry_write(volume, &updated) != 0 || fat_sync(volume) != 0) {
    // The old entry back, then the new clusters freed: the old content stays.
    if (fat_entry_write(volume, &replace->old_file.entry) != 0) fat_entry_write(volume, &replace->old_file.entry);
    fat_sync(volume);
    take_back_new_chain(replace);
    release(replace);
    return -1;
  }
  if (entry) *entry = updated;

  // 3. The old chain freed. A failure here leaves clusters that no file
  // owns, which a check of the volume gives back; the save itself stands.
  bool freed = true;
  for (uint32_t i = 0; i < old_chain->count && freed; ++i)
    freed = fat_table_set(volume, old_chain->clusters[i], FAT_FREE) == 0;
  if (freed && fat_table_flush(volume) != 0) freed = fat_table_flush(volume) == 0;
  if (freed && replace->free_count != FAT_FREE_COUNT_UNKNOWN && counts_change)
    fat_fsinfo_write(volume, replace->free_count - new_chain->count + old_chain->count);
  if (!freed) fat_table_discard(volume);
  fat_sync(volume);
  release(replace);
  return 0;
}

void fat_replace_abort(FatReplace* replace) {
  if (!replace->open) return;
  fat_table_discard(replace->volume);
  release(replace);
}
