// The menus of the menu file, held for one run.
//
// A MenuRecord is the menu's 1378 raw bytes, exactly as in the file. The
// configuration program understands only its four attribute bytes and its
// string slots; every other byte travels from the file and back untouched,
// for the resident menu program.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MENU_RECORD_SIZE = 1378;
constexpr int MENU_ITEM_SIZE = 54;
constexpr int MAX_MENU_ITEMS = 25;

struct __attribute__((packed)) MenuItem {
  uint8_t text[2];          // string slot: the item's text; empty ends the item list
  uint8_t unused_2[3];
  uint8_t description[2];   // string slot: the item's description line
  uint8_t unused_7[47];
};

struct __attribute__((packed)) MenuRecord {
  uint8_t unused_0[16];
  uint8_t background_attr;
  uint8_t selection_attr;
  uint8_t hotkey_attr;
  uint8_t unused_19[3];
  uint8_t description_attr;
  uint8_t unused_23;
  uint8_t title[2];         // string slot: the menu's title
  uint8_t unused_26[2];
  MenuItem items[MAX_MENU_ITEMS];
};

static_assert(sizeof(MenuItem) == MENU_ITEM_SIZE);
static_assert(offsetof(MenuItem, text) == 0);
static_assert(offsetof(MenuItem, description) == 5);
static_assert(sizeof(MenuRecord) == MENU_RECORD_SIZE);
static_assert(offsetof(MenuRecord, background_attr) == 16);
static_assert(offsetof(MenuRecord, selection_attr) == 17);
static_assert(offsetof(MenuRecord, hotkey_attr) == 18);
static_assert(offsetof(MenuRecord, description_attr) == 22);
static_assert(offsetof(MenuRecord, title) == 24);
static_assert(offsetof(MenuRecord, items) == 28);

// menu_table: the loaded menus in file order. entries[0 .. count-1] refer to
// the records and entries[count] is nullptr, so a walk may stop at the first
// empty entry. It owns the records; each record owns its strings.
struct MenuTable {
  MenuRecord** entries = nullptr;
  size_t count = 0;
  size_t capacity = 0;
};

extern MenuTable menu_table;

// A new record of 1378 zero bytes with every string slot empty, or nullptr
// when no memory is left. Only records made here may be given to the calls
// below: the references of a record's strings are kept beside its 1378 bytes.
MenuRecord* new_menu_record();
// A copy of text in a block of exactly strlen(text) + 1 bytes, or nullptr
// when no memory is left. The blocks are cut from a shared string store, so
// that many short strings cost no more than their bytes; they live until
// menu_table_free.
char* copy_string(const char* text);

// Appends rec (from new_menu_record) to menu_table, which takes it over.
// Returns 0, or -1 when no memory is left (rec then still belongs to the
// caller, see free_menu_record).
int menu_table_append(MenuRecord* rec);
// Gives back a record that never reached menu_table.
void free_menu_record(MenuRecord* rec);
// Frees every record and string and leaves menu_table empty (for tests,
// fuzzers and a second load; a run of the program never needs it).
void menu_table_free();

// Fills the string slots of rec, which holds none yet: its title, then
// item_count items (0 to MAX_MENU_ITEMS), item j with the text texts[j]
// (never nullptr) and the description descriptions[j] (nullptr: the slot
// holds no string). The strings come from copy_string. Returns 0, or -1 when
// no memory is left or item_count is out of range (rec is left unchanged).
int menu_set_strings(MenuRecord* rec, char* title, int item_count, char* const* texts,
                     char* const* descriptions);

// The strings of a record's slots, or nullptr where a slot holds no string
// (and for items at or after menu_item_count).
const char* menu_title(const MenuRecord* rec);
int menu_item_count(const MenuRecord* rec);
const char* menu_item_text(const MenuRecord* rec, int item);
const char* menu_item_description(const MenuRecord* rec, int item);
