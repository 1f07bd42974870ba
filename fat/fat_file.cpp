// A file's bytes through its cluster chain: reads, writes that grow it,
// cuts, and the ordered sync of its FAT entries and directory entry.
#include "fat/fat_file.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "os/clock.h"

namespace {

// How many clusters hold size bytes.
uint64_t clusters_for(const FatVolume* volume, uint64_t size) {
  return (size + volume->cluster_bytes - 1) / volume->cluster_bytes;
}

// The run of clusters from chain index `index` that lie one after the
// other on the disk, at most `limit` of them.
uint32_t adjacent_run(const FatChain& chain, uint32_t index, uint32_t limit) {
  uint32_t run = 1;
  while (run < limit && index + run < chain.count &&
         chain.clusters[index + run] == chain.clusters[index] + run)
    ++run;
  return run;
}

// Reads or writes count bytes at offset, all inside the chain's clusters.
int transfer(FatFile* file, uint64_t offset, unsigned char* read_to, const unsigned char* write_from,
             size_t count) {
  FatVolume* volume = file->volume;
  uint64_t cluster_bytes = volume->cluster_bytes;
  while (count > 0) {
    uint32_t index = static_cast<uint32_t>(offset / cluster_bytes);
    uint64_t inner = offset % cluster_bytes;
    uint64_t wanted_clusters = (inner + count + cluster_bytes - 1) / cluster_bytes;
    uint32_t run = adjacent_run(file->chain, index,
                                wanted_clusters > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(wanted_clusters));
    uint64_t span = run * cluster_bytes - inner;
    size_t take = span < count ? static_cast<size_t>(span) : count;
    uint64_t at = fat_cluster_offset(volume, file->chain.clusters[index]) + inner;
    int r = read_to ? fat_read(volume, at, read_to, take) : fat_write(volume, at, write_from, take);
    if (r != 0) return -1;
    if (read_to) read_to += take;
    if (write_from) write_from += take;
    offset += take;
    count -= take;
  }
  return 0;
}

// Adds clusters to the chain until it holds `needed` of them.
int grow_chain(FatFile* file, uint64_t needed) {
  FatVolume* volume = file->volume;
  while (file->chain.count < needed) {
    uint32_t cluster;
    if (fat_table_allocate(volume, &cluster) != 0) return -1;
    file->chain_changed = true;
    // In the chain's list before it is linked, so that a trim after any
    // failure below takes both the cluster and the link back.
    if (fat_chain_append(volume, &file->chain, cluster, file->what) != 0) {
      fat_table_set(volume, cluster, FAT_FREE);  // its FAT sector is in the cache, just changed
      return -1;
    }
    if (file->chain.count == 1) {
      file->entry.first_cluster = cluster;
      file->entry_changed = true;
    } else if (fat_table_set(volume, file->chain.clusters[file->chain.count - 2], cluster) != 0) {
      return -1;
    }
  }
  return 0;
}

// Frees the chain's clusters past the first keep, in the FAT's cache.
int trim_chain(FatFile* file, uint64_t keep) {
  FatVolume* volume = file->volume;
  if (keep >= file->chain.count) return 0;
  for (uint64_t i = keep; i < file->chain.count; ++i)
    if (fat_table_set(volume, file->chain.clusters[i], FAT_FREE) != 0) return -1;
  if (keep > 0 && fat_table_set(volume, file->chain.clusters[keep - 1], FAT_END) != 0) return -1;
  if (keep == 0) {
    file->entry.first_cluster = 0;
    file->entry_changed = true;
  }
  file->chain.count = static_cast<uint32_t>(keep);
  file->chain_changed = true;
  return 0;
}

}  // namespace

void fat_entry_stamp(FatDirectoryEntry* raw) {
  std::time_t now = std::time(nullptr);
  std::tm local;
  if (!os_local_time(now, &local)) return;
  int year = local.tm_year + 1900 - 1980;
  if (year < 0) year = 0;
  if (year > 127) year = 127;
  raw->write_date = static_cast<uint16_t>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
  raw->write_time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | seconds / 2);
  raw->access_date = raw->write_date;
}

int fat_file_open(FatVolume* volume, const FatEntry* entry, const char* dos_path, FatFile* file) {
  *file = FatFile{};
  file->volume = volume;
  file->entry = *entry;
  file->size = entry->raw.size;
  std::snprintf(file->what, sizeof file->what, "the file %s", dos_path);
  if (entry->raw.attributes & (FAT_ATTR_DIRECTORY | FAT_ATTR_VOLUME))
    return fat_fail(volume, FAT_NOT_A_FILE, "%s is a directory, not a file", dos_path);
  uint64_t needed = clusters_for(volume, file->size);
  if (needed > 0 && entry->first_cluster == 0)
    return fat_fail(volume, FAT_DAMAGED, "the image is damaged: %s has %llu bytes but no cluster",
                    file->what, static_cast<unsigned long long>(file->size));
  // A file of no bytes may still hold a cluster; more than that is damage.
  uint32_t limit = static_cast<uint32_t>(needed > 0 ? needed : 1);
  if (fat_chain_follow(volume, entry->first_cluster, limit, &file->chain, file->what) != 0) {
    fat_chain_free(&file->chain);
    return -1;
  }
  if (file->chain.count < needed) {
    // The message first: it tells the chain as found, before it is freed.
    fat_fail(volume, FAT_DAMAGED,
             "the image is damaged: the chain of %s holds %u clusters, its size of %llu bytes needs %llu",
             file->what, file->chain.count, static_cast<unsigned long long>(file->size),
             static_cast<unsigned long long>(needed));
    fat_chain_free(&file->chain);
    return -1;
  }
  return 0;
}

void fat_file_close(FatFile* file) { fat_chain_free(&file->chain); }

ssize_t fat_file_read(FatFile* file, uint64_t offset, void* buffer, size_t count) {
  if (offset >= file->size) return 0;
  if (count > file->size - offset) count = static_cast<size_t>(file->size - offset);
  if (transfer(file, offset, static_cast<unsigned char*>(buffer), nullptr, count) != 0) return -1;
  return static_cast<ssize_t>(count);
}

int fat_file_write(FatFile* file, uint64_t offset, const void* buffer, size_t count) {
  FatVolume* volume = file->volume;
  if (file->entry.raw.attributes & FAT_ATTR_READ_ONLY)
    return fat_fail(volume, FAT_READ_ONLY, "%s has the DOS read-only attribute", file->what);
  if (!volume->writable) return fat_fail(volume, FAT_READ_ONLY, "the image is open for reading only");
  uint64_t end = offset + count;
  if (end > UINT32_MAX) return fat_fail(volume, FAT_FULL, "a FAT file cannot reach 4 GiB");
  if (count == 0) return 0;
  // A write that fails gives back the clusters it took: the chain never
  // holds more than the size needs.
  uint64_t had = file->chain.count;
  int r = grow_chain(file, clusters_for(volume, end));
  if (r == 0 && offset > file->size) {
    // The bytes between the old end and offset read as zeros.
    static const unsigned char zeros[4096] = {};
    for (uint64_t at = file->size; r == 0 && at < offset;) {
      size_t take = offset - at < sizeof zeros ? static_cast<size_t>(offset - at) : sizeof zeros;
      r = transfer(file, at, nullptr, zeros, take);
      at += take;
    }
  }
  file->entry_changed = true;
  if (r == 0) r = transfer(file, offset, nullptr, static_cast<const unsigned char*>(buffer), count);
  if (r != 0) {
    // The failure's reason outlives the trim.
    char reason[FAT_REASON_SIZE];
    std::memcpy(reason, volume->reason, sizeof reason);
    int status = volume->status, error_number = volume->error_number;
    trim_chain(file, had);
    std::memcpy(volume->reason, reason, sizeof reason);
    volume->status = status;
    volume->error_number = error_number;
    return -1;
  }
  if (end > file->size) file->size = end;
  return 0;
}

int fat_file_truncate(FatFile* file, uint64_t length) {
  if (length > file->size) return 0;
  // Clusters past what length needs go too, even at the same length.
  if (trim_chain(file, clusters_for(file->volume, length)) != 0) return -1;
  if (length < file->size) {
    file->size = length;
    file->entry_changed = true;
  }
  return 0;
}

int fat_file_sync(FatFile* file) {
  FatVolume* volume = file->volume;
  // A file that is only longer: its clusters first, then the entry that
  // claims them. A file that is shorter: the entry first, then the clusters
  // it no longer claims are freed.
  bool grew_only = file->chain_changed && file->size >= file->entry.raw.size;
  // The free-cluster hint of FAT32 no longer holds once clusters change hands.
  if (file->chain_changed && fat_fsinfo_forget(volume) != 0) return -1;
  if (grew_only) {
    if (fat_table_flush(volume) != 0 || fat_sync(volume) != 0) return -1;
    file->chain_changed = false;
  }
  if (file->entry_changed) {
    FatDirectoryEntry* raw = &file->entry.raw;
    raw->size = static_cast<uint32_t>(file->size);
    raw->cluster_low = static_cast<uint16_t>(file->entry.first_cluster & 0xFFFF);
    if (volume->type == 32) raw->cluster_high = static_cast<uint16_t>(file->entry.first_cluster >> 16);
    raw->attributes |= FAT_ATTR_ARCHIVE;
    fat_entry_stamp(raw);
    if (fat_entry_write(volume, &file->entry) != 0) return -1;
    file->entry_changed = false;
  }
  if (fat_sync(volume) != 0) return -1;
  if (file->chain_changed) {
    if (fat_table_flush(volume) != 0 || fat_sync(volume) != 0) return -1;
    file->chain_changed = false;
  }
  return 0;
}
