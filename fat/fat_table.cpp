// FAT entries through a cache of FAT sectors, free-cluster search, chains
// followed with their checks, and FAT32's FSInfo hint.
#include "fat/fat_table.h"

#include <cstring>

#include "fat/fat_check.h"
#include "os/file_services.h"

// A slot whose sector is UINT32_MAX holds nothing and may be refilled. Its bytes buffer, one
// volume sector long, stays with the slot through every reuse until fat_cache_free releases it.
struct FatCacheSlot {
  uint32_t sector;  // within one FAT, from 0
  bool dirty;
  unsigned char* bytes;
};

// No code sets these fields after the cache is allocated, so count, capacity, last and victim
// start at zero only because os_alloc is relied on to hand out zeroed memory.
struct FatCache {
  FatCacheSlot* slots;
  uint32_t count;
  uint32_t capacity;
  uint32_t last;     // the slot of the last hit
  uint32_t victim;   // where the search for a clean slot to reuse starts
};

namespace {

// A soft limit: when every slot is dirty the cache still grows past it, because a dirty sector
// exists nowhere else until the next flush.
constexpr uint32_t CLEAN_SLOTS_KEPT = 64;  // beyond this many slots, clean ones are reused
// fat_fsinfo_read wants all three signatures in place before it believes the sector. The two value
// offsets below are adjacent, which lets fat_fsinfo_write put both values down in a single 8-byte
// write.
constexpr uint32_t FSINFO_LEAD = 0x41615252;
constexpr uint32_t FSINFO_STRUCT = 0x61417272;
constexpr uint32_t FSINFO_TRAIL = 0xAA550000;
constexpr uint32_t FSINFO_FREE_COUNT = 488;
constexpr uint32_t FSINFO_NEXT_FREE = 492;

// The offset counts from the volume's start. With 1 reserved sector, 9 sectors per FAT and
// 512-byte sectors, sector 2 of copy 1 is at (1 + 9 + 2) * 512 = 6144. The 64-bit operands keep
// large volumes from overflowing.
uint64_t fat_sector_offset(const FatVolume* volume, uint32_t copy, uint32_t sector) {
  return (uint64_t{volume->reserved_sectors} + uint64_t{copy} * volume->fat_sectors + sector) *
         volume->bytes_per_sector;
}

int no_memory(FatVolume* volume) { return fat_fail(volume, FAT_NO_MEMORY, "not enough memory"); }

// A slot for sector: an unused one, a clean one past the kept number, or a
// new one. Returns nullptr when memory runs out.
FatCacheSlot* free_slot(FatVolume* volume) {
  // The slot comes back with its old or unset sector and dirty fields, so fat_sector must set both
  // before anything else searches the cache.
  FatCache* cache = volume->cache;
  for (uint32_t i = 0; i < cache->count; ++i)
    if (cache->slots[i].sector == UINT32_MAX) return &cache->slots[i];
  if (cache->count >= CLEAN_SLOTS_KEPT) {
    for (uint32_t i = 0; i < cache->count; ++i) {
      // The search goes round from where the last reuse ended, so reuse is spread over the slots
      // instead of hitting the first clean one each time. With 64 slots and victim 64, it starts
      // again at slot 0.
      uint32_t k = (cache->victim + i) % cache->count;
      if (!cache->slots[k].dirty) {
        cache->victim = k + 1;
        return &cache->slots[k];
      }
    }
  }
  if (cache->count == cache->capacity) {
    uint32_t capacity = cache->capacity ? cache->capacity * 2 : 16;
    auto* slots = static_cast<FatCacheSlot*>(os_alloc(sizeof(FatCacheSlot) * capacity));
    if (!slots) return nullptr;
    // Only the slot records move. The sector buffers they point to stay where they are, so a
    // pointer got from fat_sector outlives this growth.
    if (cache->count) std::memcpy(slots, cache->slots, sizeof(FatCacheSlot) * cache->count);
    os_free(cache->slots);
    cache->slots = slots;
    cache->capacity = capacity;
  }
  FatCacheSlot* slot = &cache->slots[cache->count];
  slot->bytes = static_cast<unsigned char*>(os_alloc(volume->bytes_per_sector));
  if (!slot->bytes) return nullptr;
  // Counted only once its buffer exists, so every slot below count owns a buffer, and a failed
  // allocation leaves the cache as it was.
  ++cache->count;
  return slot;
}

// The cached bytes of one FAT sector, read from the first FAT when missing.
unsigned char* fat_sector(FatVolume* volume, uint32_t sector) {
  if (!volume->cache) {
    volume->cache = static_cast<FatCache*>(os_alloc(sizeof(FatCache)));
    if (!volume->cache) {
      no_memory(volume);
      return nullptr;
    }
  }
  FatCache* cache = volume->cache;
  // Neighbouring clusters mostly share a FAT sector, so this test spares the search below for most
  // steps of a walk. The comparison with count also covers a cache that has no slots yet.
  if (cache->last < cache->count && cache->slots[cache->last].sector == sector)
    return cache->slots[cache->last].bytes;
  for (uint32_t i = 0; i < cache->count; ++i)
    if (cache->slots[i].sector == sector) {
      cache->last = i;
      return cache->slots[i].bytes;
    }
  FatCacheSlot* slot = free_slot(volume);
  if (!slot) {
    no_memory(volume);
    return nullptr;
  }
  // Marked unused until the read has succeeded.
  slot->sector = UINT32_MAX;
  slot->dirty = false;
  // Reads take the first FAT only; the other copies are written by fat_table_flush but not
  // consulted here.
  if (fat_read(volume, fat_sector_offset(volume, 0, sector), slot->bytes, volume->bytes_per_sector) != 0)
    return nullptr;
  slot->sector = sector;
  cache->last = static_cast<uint32_t>(slot - cache->slots);
  return slot->bytes;
}

// The sector must still be cached, so callers mark it right after changing its bytes, before
// another fat_byte call could reuse the slot while it looks clean.
void mark_dirty(FatVolume* volume, uint32_t sector) {
  FatCache* cache = volume->cache;
  for (uint32_t i = 0; i < cache->count; ++i)
    if (cache->slots[i].sector == sector) cache->slots[i].dirty = true;
}

// The byte at offset within the FAT, through the cache; nullptr on failure.
unsigned char* fat_byte(FatVolume* volume, uint64_t offset) {
  // The pointer is good only up to the end of its sector, and only until the next call that may
  // load another sector into a clean slot.
  unsigned char* bytes = fat_sector(volume, static_cast<uint32_t>(offset / volume->bytes_per_sector));
  return bytes ? bytes + offset % volume->bytes_per_sector : nullptr;
}

uint32_t normal_form(const FatVolume* volume, uint32_t raw) { return fat_table_value(volume, raw); }

int insert_seen(FatVolume* volume, FatChain* chain, uint32_t cluster);

int grow_seen(FatVolume* volume, FatChain* chain) {
  // Every entry has to be inserted afresh, since its place depends on the capacity. The new table
  // must come zeroed from os_alloc, because 0 marks an empty place; cluster numbers start at 2, so
  // none collides with it.
  uint32_t* old = chain->seen;
  uint32_t old_capacity = chain->seen_capacity;
  uint32_t capacity = old_capacity ? old_capacity * 2 : 64;
  chain->seen = static_cast<uint32_t*>(os_alloc(sizeof(uint32_t) * capacity));
  if (!chain->seen) {
    // The old set goes back in place, so the chain stays whole and fat_chain_free can still
    // release it.
    chain->seen = old;
    return no_memory(volume);
  }
  chain->seen_capacity = capacity;
  for (uint32_t i = 0; i < old_capacity; ++i)
    if (old[i]) insert_seen(volume, chain, old[i]);
  os_free(old);
  return 0;
}

// Adds cluster to the chain's set: 1 when it was there already, 0, or -1.
int insert_seen(FatVolume* volume, FatChain* chain, uint32_t cluster) {
  // The set is kept at most half full, so the probing below always meets an empty place and ends.
  // At count 32 with 64 places, 33 * 2 = 66 exceeds 64 and the set grows to 128, where the
  // re-insertions do not trigger growth again.
  if ((chain->count + 1) * 2 > chain->seen_capacity && grow_seen(volume, chain) != 0) return -1;
  // Masking works as a modulo because the capacity starts at 64 and only doubles, so it is a power
  // of two.
  uint32_t mask = chain->seen_capacity - 1;
  for (uint32_t k = (cluster * 2654435761u) & mask;; k = (k + 1) & mask) {
    if (chain->seen[k] == cluster) return 1;
    if (chain->seen[k] == 0) {
      chain->seen[k] = cluster;
      return 0;
    }
  }
}

}  // namespace


int fat_table_get(FatVolume* volume, uint32_t cluster, uint32_t* value) {
  if (volume->type == 12) {
    // Two FAT12 entries share three bytes. Cluster 4 starts at byte 6 and takes the low 12 bits of
    // the pair; cluster 5 starts at byte 7 and takes the high 12.
    uint64_t offset = cluster + cluster / 2;
    unsigned char* low = fat_byte(volume, offset);
    if (!low) return -1;
    // The value is copied out before the second fat_byte call, which may reuse the slot that low
    // points into. Cluster 341 shows the case: its bytes are 511 and 512, in two sectors when
    // sectors have 512 bytes.
    uint32_t first = *low;
    unsigned char* high = fat_byte(volume, offset + 1);
    if (!high) return -1;
    uint32_t pair = first | (uint32_t{*high} << 8);
    *value = normal_form(volume, (cluster & 1) ? pair >> 4 : pair & 0xFFF);
    return 0;
  }
  uint32_t width = volume->type / 8;
  // A 2- or 4-byte entry lies at a multiple of its width and sector sizes are powers of two from
  // 512 up, so it cannot cross a sector's end and one pointer is enough.
  unsigned char* bytes = fat_byte(volume, uint64_t{cluster} * width);
  if (!bytes) return -1;
  uint32_t raw = 0;
  std::memcpy(&raw, bytes, width);
  *value = normal_form(volume, volume->type == 32 ? raw & 0x0FFFFFFF : raw);
  return 0;
}

int fat_table_set(FatVolume* volume, uint32_t cluster, uint32_t value) {
  uint32_t top = volume->type == 12 ? 0xFFF : volume->type == 16 ? 0xFFFF : 0x0FFFFFFF;
  // Turns the common form back into the width's own bits: FAT_END becomes FFFh and FAT_BAD becomes
  // FF7h on FAT12. FAT_RESERVED has no such mapping and is not a value to pass in.
  uint32_t raw = value == FAT_END ? top : value == FAT_BAD ? top - 8 : value;
  uint32_t bytes_per_sector = volume->bytes_per_sector;
  if (volume->type == 12) {
    uint64_t offset = cluster + cluster / 2;
    unsigned char* low = fat_byte(volume, offset);
    if (!low) return -1;
    // The neighbouring entry's half of the shared byte is kept. Writing 123h to an odd cluster
    // puts 3 in the low byte's upper half and 12h in the next byte; to an even one, 23h and then 1
    // in the lower half.
    if (cluster & 1)
      *low = static_cast<unsigned char>((*low & 0x0F) | ((raw & 0x0F) << 4));
    else
      *low = static_cast<unsigned char>(raw & 0xFF);
    // Marked before the second byte is fetched: a dirty slot is not reused, so loading the next
    // sector cannot throw this half of the entry away.
    mark_dirty(volume, static_cast<uint32_t>(offset / bytes_per_sector));
    unsigned char* high = fat_byte(volume, offset + 1);
    if (!high) return -1;
    if (cluster & 1)
      *high = static_cast<unsigned char>(raw >> 4);
    else
      *high = static_cast<unsigned char>((*high & 0xF0) | ((raw >> 8) & 0x0F));
    mark_dirty(volume, static_cast<uint32_t>((offset + 1) / bytes_per_sector));
    return 0;
  }
  uint32_t width = volume->type / 8;
  uint64_t offset = uint64_t{cluster} * width;
  unsigned char* bytes = fat_byte(volume, offset);
  if (!bytes) return -1;
  if (volume->type == 32) {
    uint32_t old;
    std::memcpy(&old, bytes, 4);
    raw = (old & 0xF0000000) | (raw & 0x0FFFFFFF);
  }
  std::memcpy(bytes, &raw, width);
  mark_dirty(volume, static_cast<uint32_t>(offset / bytes_per_sector));
  return 0;
}

int fat_table_flush(FatVolume* volume) {
  FatCache* cache = volume->cache;
  if (!cache) return 0;
  // One copy is finished before the next is begun, and the dirty marks are cleared only after the
  // last. A failure in any copy therefore leaves all the changes pending, and a later flush writes
  // them to every copy again.
  for (uint32_t copy = 0; copy < volume->fat_count; ++copy)
    for (uint32_t i = 0; i < cache->count; ++i) {
      const FatCacheSlot& slot = cache->slots[i];
      if (!slot.dirty) continue;
      // Told once per sector, just before the first FAT changes, since the check keeps its picture
      // of that copy.
      if (copy == 0) fat_check_fat_writing(volume, slot.sector, slot.bytes);
      if (fat_write(volume, fat_sector_offset(volume, copy, slot.sector), slot.bytes, volume->bytes_per_sector) != 0) {
        fat_check_free(volume);  // what the first FAT holds now is not known
        return -1;
      }
    }
  for (uint32_t i = 0; i < cache->count; ++i) cache->slots[i].dirty = false;
  return 0;
}

void fat_table_discard(FatVolume* volume) {
  FatCache* cache = volume->cache;
  if (!cache) return;
  for (uint32_t i = 0; i < cache->count; ++i)
    if (cache->slots[i].dirty) {
      // The old content is not kept anywhere in memory, so the slot is emptied rather than
      // restored. Clean slots stay valid.
      cache->slots[i].dirty = false;
      cache->slots[i].sector = UINT32_MAX;  // read again when next needed
    }
}

int fat_table_verify(FatVolume* volume) {
  FatCache* cache = volume->cache;
  if (!cache || cache->count == 0) return 0;
  unsigned char now[4096];  // the largest sector a boot sector may give
  int r = 0;
  for (uint32_t i = 0; i < cache->count && r == 0; ++i) {
    FatCacheSlot& slot = cache->slots[i];
    // Dirty slots differ from the image on purpose, so only clean ones can show a change made by
    // someone else.
    if (slot.sector == UINT32_MAX || slot.dirty) continue;
    if (fat_read(volume, fat_sector_offset(volume, 0, slot.sector), now, volume->bytes_per_sector) != 0) {
      r = -1;
    } else if (std::memcmp(now, slot.bytes, volume->bytes_per_sector) != 0) {
      r = fat_fail(volume, FAT_CHANGED, "the image changed since it was loaded");
    }
  }
  return r;
}

int fat_table_allocate(FatVolume* volume, uint32_t* cluster) {
  uint32_t last = volume->cluster_count + 1;
  // next_free is only a hint, possibly taken from FSInfo, so a value outside the volume falls back
  // to cluster 2.
  uint32_t start = fat_cluster_in_range(volume, volume->next_free) ? volume->next_free : 2;
  for (uint32_t step = 0; step < volume->cluster_count; ++step) {
    uint32_t candidate = start + step;
    // Wraps past the last cluster to cluster 2. With 100 clusters, numbered 2 to 101, and start
    // 100, the order is 100, 101, 102 - 100 = 2, 3 and so on, visiting each cluster once.
    if (candidate > last) candidate -= volume->cluster_count;
    uint32_t value;
    if (fat_table_get(volume, candidate, &value) != 0) return -1;
    if (value != FAT_FREE) continue;
    // Marking it at once keeps the next call from finding the same cluster again, and makes it a
    // valid one-cluster chain until it is linked.
    if (fat_table_set(volume, candidate, FAT_END) != 0) return -1;
    volume->next_free = candidate + 1 > last ? 2 : candidate + 1;
    *cluster = candidate;
    return 0;
  }
  return fat_fail(volume, FAT_FULL, "the image is full: no free cluster is left");
}

int fat_table_count_free(FatVolume* volume, uint32_t wanted, uint32_t* found) {
  *found = 0;
  uint32_t last = volume->cluster_count + 1;
  uint32_t start = fat_cluster_in_range(volume, volume->next_free) ? volume->next_free : 2;
  // The check before a write keeps the first FAT's free clusters, which are
  // the cache's while no change in it waits for a flush.
  bool pending = false;
  for (uint32_t i = 0; volume->cache && i < volume->cache->count && !pending; ++i)
    pending = volume->cache->slots[i].sector != UINT32_MAX && volume->cache->slots[i].dirty;
  // With changes pending, that stored picture would miss clusters taken or freed in the cache, so
  // the entries are then walked through fat_table_get. The walk also serves when the check cannot
  // answer.
  if (!pending && fat_check_count_free(volume, start, wanted, found)) return 0;
  for (uint32_t step = 0; step < volume->cluster_count && *found < wanted; ++step) {
    uint32_t candidate = start + step;
    if (candidate > last) candidate -= volume->cluster_count;
    uint32_t value;
    if (fat_table_get(volume, candidate, &value) != 0) return -1;
    if (value == FAT_FREE) ++*found;
  }
  return 0;
}

int fat_chain_next(FatVolume* volume, uint32_t cluster, uint32_t* next, const char* what) {
  uint32_t value;
  if (fat_table_get(volume, cluster, &value) != 0) return -1;
  // The two tests cannot overlap: fat_volume.cpp refuses volumes whose cluster numbers would reach
  // FAT_BAD or FAT_END.
  if (value == FAT_END || fat_cluster_in_range(volume, value)) {
    *next = value;
    return 0;
  }
  if (value == FAT_FREE)
    return fat_fail(volume, FAT_DAMAGED, "the image is damaged: the chain of %s reaches cluster %u, "
                    "which is marked free", what, cluster);
  if (value == FAT_BAD)
    return fat_fail(volume, FAT_DAMAGED, "the image is damaged: the chain of %s reaches cluster %u, "
                    "which is marked bad", what, cluster);
  if (value == FAT_RESERVED)
    return fat_fail(volume, FAT_DAMAGED, "the image is damaged: in the chain of %s, cluster %u holds a "
                    "reserved value, not a cluster", what, cluster);
  return fat_fail(volume, FAT_DAMAGED, "the image is damaged: in the chain of %s, cluster %u leads to "
                  "%u, outside the volume's clusters 2 to %u", what, cluster, value,
                  volume->cluster_count + 1);
}

int fat_chain_append(FatVolume* volume, FatChain* chain, uint32_t cluster, const char* what) {
  // The set is asked before the cluster joins the list, so a loop is reported at the first cluster
  // that comes a second time.
  int seen = insert_seen(volume, chain, cluster);
  if (seen < 0) return -1;
  if (seen > 0)
    return fat_fail(volume, FAT_DAMAGED, "the image is damaged: the chain of %s loops back to cluster %u",
                    what, cluster);
  if (chain->count == chain->capacity) {
    uint32_t capacity = chain->capacity ? chain->capacity * 2 : 16;
    auto* clusters = static_cast<uint32_t*>(os_alloc(sizeof(uint32_t) * capacity));
    if (!clusters) return no_memory(volume);
    if (chain->count) std::memcpy(clusters, chain->clusters, sizeof(uint32_t) * chain->count);
    os_free(chain->clusters);
    chain->clusters = clusters;
    chain->capacity = capacity;
  }
  chain->clusters[chain->count++] = cluster;
  return 0;
}

int fat_chain_follow(FatVolume* volume, uint32_t first, uint32_t limit, FatChain* chain, const char* what) {
  // First cluster 0 is how FAT stores an empty file, so it gives an empty chain and no error.
  if (first == 0) return 0;
  if (!fat_cluster_in_range(volume, first))
    return fat_fail(volume, FAT_DAMAGED, "the image is damaged: %s starts at cluster %u, outside the "
                    "volume's clusters 2 to %u", what, first, volume->cluster_count + 1);
  uint32_t value;
  if (fat_table_get(volume, first, &value) != 0) return -1;
  // Checked ahead of the loop so the message says the chain starts at a free cluster, not that it
  // reaches one.
  if (value == FAT_FREE)
    return fat_fail(volume, FAT_DAMAGED, "the image is damaged: %s starts at cluster %u, which is "
                    "marked free", what, first);
  for (uint32_t cluster = first; cluster != FAT_END;) {
    // Tested before appending: with limit 3, a chain of exactly 3 clusters passes and a fourth is
    // refused. The count is the chain's own, so the caller passes an empty chain.
    if (limit != 0 && chain->count == limit)
      return fat_fail(volume, FAT_DAMAGED, "the image is damaged: the chain of %s has more clusters "
                      "than its size needs", what);
    // This also ends the walk on a damaged image when limit is 0, since a looping chain must
    // repeat a cluster.
    if (fat_chain_append(volume, chain, cluster, what) != 0) return -1;
    if (fat_chain_next(volume, cluster, &cluster, what) != 0) return -1;
  }
  return 0;
}

void fat_chain_free(FatChain* chain) {
  os_free(chain->clusters);
  os_free(chain->seen);
  *chain = FatChain{};
}

int fat_fsinfo_read(FatVolume* volume, uint32_t* free_count) {
  *free_count = FAT_FREE_COUNT_UNKNOWN;
  // fsinfo_state is 0 until this runs, then 1 for a usable sector or -1 for none; after -1,
  // fat_fsinfo_write and fat_fsinfo_forget do nothing and succeed.
  if (volume->type != 32 || volume->fsinfo_sector == 0) {
    volume->fsinfo_state = -1;
    return 0;
  }
  unsigned char sector[512];
  if (fat_read(volume, uint64_t{volume->fsinfo_sector} * volume->bytes_per_sector, sector, sizeof sector) != 0)
    return -1;
  uint32_t lead, middle, trail, count, next;
  std::memcpy(&lead, sector, 4);
  std::memcpy(&middle, sector + 484, 4);
  std::memcpy(&trail, sector + 508, 4);
  std::memcpy(&count, sector + FSINFO_FREE_COUNT, 4);
  std::memcpy(&next, sector + FSINFO_NEXT_FREE, 4);
  if (lead != FSINFO_LEAD || middle != FSINFO_STRUCT || trail != FSINFO_TRAIL) {
    volume->fsinfo_state = -1;
    return 0;
  }
  volume->fsinfo_state = 1;
  // A count above the number of clusters cannot be true, so it is treated as unknown instead of
  // being passed on.
  if (count <= volume->cluster_count) *free_count = count;
  volume->fsinfo_unknown = *free_count == FAT_FREE_COUNT_UNKNOWN;
  if (fat_cluster_in_range(volume, next)) volume->next_free = next;
  return 0;
}

int fat_fsinfo_write(FatVolume* volume, uint32_t free_count) {
  if (volume->fsinfo_state != 1) return 0;
  // Order matters: the two values go out as they lie on disk, the count at 488 and next_free at
  // 492. The rest of the sector is left untouched.
  uint32_t fields[2] = {free_count, volume->next_free};
  if (fat_write(volume, uint64_t{volume->fsinfo_sector} * volume->bytes_per_sector + FSINFO_FREE_COUNT,
                fields, sizeof fields) != 0)
    return -1;
  volume->fsinfo_unknown = free_count == FAT_FREE_COUNT_UNKNOWN;
  return 0;
}

int fat_fsinfo_forget(FatVolume* volume) {
  uint32_t count = FAT_FREE_COUNT_UNKNOWN;
  if (volume->fsinfo_state == 0 && fat_fsinfo_read(volume, &count) != 0) return -1;
  // Skipping a count already marked unknown spares a write each time a further change to the FAT
  // is prepared.
  if (volume->fsinfo_state != 1 || volume->fsinfo_unknown) return 0;
  if (fat_fsinfo_write(volume, FAT_FREE_COUNT_UNKNOWN) != 0) return -1;
  volume->fsinfo_unknown = true;
  return 0;
}

void fat_cache_free(FatVolume* volume) {
  // Changes not yet flushed are lost here. Clearing the pointer makes a second call harmless and
  // lets fat_sector start a new cache.
  FatCache* cache = volume->cache;
  if (!cache) return;
  for (uint32_t i = 0; i < cache->count; ++i) os_free(cache->slots[i].bytes);
  os_free(cache->slots);
  os_free(cache);
  volume->cache = nullptr;
}
