// The menus of one run: raw records, their strings and the table that holds
// them in file order.
//
// Memory is kept close to the file's own size, because a menu file may hold
// a great many menus: each record is one block (its 1378 bytes and, in front
// of them, the reference to its slot table), and strings and slot tables are
// cut back to back from a store of large chunks instead of one heap block
// each.
#include "menu/menu_model.h"

#include <cstddef>
#include <cstring>

#include "os/file_services.h"

MenuTable menu_table;

namespace {

// What a record's 1378 bytes cannot carry: the references of its strings.
// The slot table holds the title, then text and description of each item.
struct RecordBlock {
  char** strings;      // nullptr until menu_set_strings
  int32_t item_count;  // used items, 0 to MAX_MENU_ITEMS
  MenuRecord record;
};

struct StoreChunk {
  StoreChunk* next;
  size_t size;  // bytes usable after the header
  size_t used;
};

constexpr size_t STORE_CHUNK_SIZE = 64 * 1024;
// A request larger than this gets a chunk of its own, so that the current
// chunk's free space is not thrown away for it.
constexpr size_t STORE_LARGE_REQUEST = STORE_CHUNK_SIZE / 4;

StoreChunk* store_chunks = nullptr;  // the first one is the chunk being filled

unsigned char* chunk_data(StoreChunk* chunk) { return reinterpret_cast<unsigned char*>(chunk + 1); }

// A chunk is not cleared (os_alloc_aligned leaves memory as it is, where
// os_alloc clears it): every byte handed out is written by its taker, and
// the pages of a chunk's unused end are never touched.
StoreChunk* new_chunk(size_t size) {
  StoreChunk* chunk =
      static_cast<StoreChunk*>(os_alloc_aligned(alignof(std::max_align_t), sizeof(StoreChunk) + size));
  if (!chunk) return nullptr;
  chunk->size = size;
  chunk->used = 0;
  return chunk;
}

// size bytes of the store at the given alignment (a power of two), or
// nullptr when no memory is left.
void* store_take(size_t size, size_t alignment) {
  if (store_chunks) {
    size_t start = (store_chunks->used + alignment - 1) & ~(alignment - 1);
    if (start <= store_chunks->size && size <= store_chunks->size - start) {
      store_chunks->used = start + size;
      return chunk_data(store_chunks) + start;
    }
  }
  if (size > STORE_LARGE_REQUEST) {
    StoreChunk* own = new_chunk(size);
    if (!own) return nullptr;
    own->used = size;
    // Behind the current chunk, which keeps its free space for later strings.
    if (store_chunks) {
      own->next = store_chunks->next;
      store_chunks->next = own;
    } else {
      own->next = nullptr;
      store_chunks = own;
    }
    return chunk_data(own);
  }
  StoreChunk* chunk = new_chunk(STORE_CHUNK_SIZE);
  if (!chunk) return nullptr;
  chunk->next = store_chunks;
  store_chunks = chunk;
  chunk->used = size;
  return chunk_data(chunk);
}

RecordBlock* block_of(MenuRecord* rec) {
  return reinterpret_cast<RecordBlock*>(reinterpret_cast<unsigned char*>(rec) -
                                        offsetof(RecordBlock, record));
}

const RecordBlock* block_of(const MenuRecord* rec) {
  return reinterpret_cast<const RecordBlock*>(reinterpret_cast<const unsigned char*>(rec) -
                                              offsetof(RecordBlock, record));
}

}  // namespace

MenuRecord* new_menu_record() {
  RecordBlock* block = static_cast<RecordBlock*>(os_alloc(sizeof(RecordBlock)));
  if (!block) return nullptr;
  return &block->record;
}

void free_menu_record(MenuRecord* rec) {
  if (rec) os_free(block_of(rec));
}

char* copy_string(const char* text) {
  size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(store_take(size, 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, size);
  return copy;
}

int menu_table_append(MenuRecord* rec) {
  // One entry more than the menus, so that entries[count] stays empty.
  if (menu_table.count + 1 >= menu_table.capacity) {
    size_t capacity = menu_table.capacity < 16 ? 16 : menu_table.capacity * 2;
    MenuRecord** entries = static_cast<MenuRecord**>(os_alloc(capacity * sizeof(MenuRecord*)));
    if (!entries) return -1;
    if (menu_table.count > 0)
      std::memcpy(entries, menu_table.entries, menu_table.count * sizeof(MenuRecord*));
    os_free(menu_table.entries);
    menu_table.entries = entries;
    menu_table.capacity = capacity;
  }
  menu_table.entries[menu_table.count++] = rec;
  menu_table.entries[menu_table.count] = nullptr;
  return 0;
}

void menu_table_free() {
  for (size_t i = 0; i < menu_table.count; ++i) free_menu_record(menu_table.entries[i]);
  os_free(menu_table.entries);
  menu_table = MenuTable{};
  while (store_chunks) {
    StoreChunk* next = store_chunks->next;
    os_free(store_chunks);
    store_chunks = next;
  }
}

int menu_set_strings(MenuRecord* rec, char* title, int item_count, char* const* texts,
                     char* const* descriptions) {
  if (item_count < 0 || item_count > MAX_MENU_ITEMS) return -1;
  for (int j = 0; j < item_count; ++j)
    if (!texts[j]) return -1;
  size_t slots = 1 + 2 * static_cast<size_t>(item_count);
  char** strings = static_cast<char**>(store_take(slots * sizeof(char*), alignof(char*)));
  if (!strings) return -1;
  strings[0] = title;
  for (int j = 0; j < item_count; ++j) {
    strings[1 + 2 * j] = texts[j];
    strings[2 + 2 * j] = descriptions[j];
  }
  RecordBlock* block = block_of(rec);
  block->strings = strings;
  block->item_count = item_count;
  return 0;
}

const char* menu_title(const MenuRecord* rec) {
  const RecordBlock* block = block_of(rec);
  return block->strings ? block->strings[0] : nullptr;
}

int menu_item_count(const MenuRecord* rec) { return block_of(rec)->item_count; }

const char* menu_item_text(const MenuRecord* rec, int item) {
  const RecordBlock* block = block_of(rec);
  if (!block->strings || item < 0 || item >= block->item_count) return nullptr;
  return block->strings[1 + 2 * item];
}

const char* menu_item_description(const MenuRecord* rec, int item) {
  const RecordBlock* block = block_of(rec);
  if (!block->strings || item < 0 || item >= block->item_count) return nullptr;
  return block->strings[2 + 2 * item];
}
