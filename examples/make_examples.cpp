// Writes the example files of kxconfig into a folder:
//
//   kx.mnu     a menu file of four menus of our own making (one without items)
//   kxres.exe  a stand-in for the resident menu program: filler bytes with
//              its 130-byte configuration block somewhere inside
//   dos/       the same two as a DOS drive folder that an emulator mounts
//              as C: the menu file MENU/KX.MNU records C:\MENU\KXRES.EXE, as
//              DOS wrote it, and the stand-in lies beside it as
//              MENU/kxres.exe, in lower case, as host tools often leave it
//
// Usage: make_examples FOLDER. The files in examples/ are this program's
// output, checked in; the test suite regenerates them and compares.
//
// Each file is one entry of EXAMPLE_FILES, built as bytes in memory and then
// written, so that a new example (a whole folder tree, say) is one more
// builder and one more entry.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "config/resident_config.h"
#include "menu/menu_model.h"

namespace {

// ---- the menu file ------------------------------------------------------

const char BANNER[] = "Professional Orlavex  V1.0\r\nVelmora Dynamics\r\n\x1a";

struct ExampleItem {
  const char* text;
  const char* description;
};

struct ExampleMenu {
  const char* title;
  uint8_t background_attr, selection_attr, hotkey_attr, description_attr;
  ExampleItem items[MAX_MENU_ITEMS];  // ends at the first item without text
};

// Four menus with colors of their own, so that a run shows that the answers
// reach every menu; "About" has no items.
const ExampleMenu EXAMPLE_MENUS[] = {
    {"Main Menu", 0x1F, 0x70, 0x1E, 0x17,
     {{"Word processor", "Write letters and reports"},
      {"Spreadsheet", "Budgets, tables and charts"},
      {"Utilities", "Disk and file tools"},
      {"Games", "Take a break"},
      {"About", ""}}},
    {"Utilities", 0x30, 0x0F, 0x34, 0x3F,
     {{"Format a diskette", "Prepare a new diskette in drive A:"},
      {"Check disk", "Look for lost clusters on drive C:"},
      {"Directory", "List the files of the current folder"},
      {"Back up", "Copy the work folder to drive B:"}}},
    {"Games", 0x4E, 0x2F, 0x4F, 0x47,
     {{"Chess", "Against the computer"}, {"Solitaire", ""}, {"Maze", "Find the way out"}}},
    {"About", 0x07, 0x70, 0x0F, 0x07, {}},
};

const char RESIDENT_PROGRAM_PATH[] = "kxres.exe";
const char SECOND_HEADER_LINE[] = "Example menus for kxconfig";
const uint8_t HEADER_WORD[2] = {0x2A, 0x00};

void put_slot(uint8_t slot[2], unsigned value) {
  slot[0] = static_cast<uint8_t>(value & 0xFF);
  slot[1] = static_cast<uint8_t>(value >> 8);
}

// A menu's record. The bytes that only the resident menu program reads get
// a fixed pattern rather than zeros, so that a round trip through kxconfig
// shows them travelling unchanged. A slot that holds a string carries a
// non-zero number (its string's place in the menu); the text slot after the
// last item is zero, which ends the item list.
MenuRecord example_record(const ExampleMenu& menu, int index) {
  MenuRecord record;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&record);
  for (int k = 0; k < MENU_RECORD_SIZE; ++k) bytes[k] = static_cast<uint8_t>((k * 37 + index * 11 + 1) & 0xFF);
  record.background_attr = menu.background_attr;
  record.selection_attr = menu.selection_attr;
  record.hotkey_attr = menu.hotkey_attr;
  record.description_attr = menu.description_attr;
  unsigned string_number = 1;
  put_slot(record.title, string_number++);
  for (int j = 0; j < MAX_MENU_ITEMS; ++j) {
    if (menu.items[j].text) {
      put_slot(record.items[j].text, string_number++);
      put_slot(record.items[j].description, string_number++);
    } else {
      put_slot(record.items[j].text, 0);
      put_slot(record.items[j].description, 0);
    }
  }
  return record;
}

void append_line(std::string& out, const char* text) {
  out += text;
  out += '\n';
}

std::string menu_file_recording(const char* resident_program_path) {
  std::string out(BANNER, sizeof BANNER - 1);
  append_line(out, resident_program_path);
  append_line(out, SECOND_HEADER_LINE);
  out.append(reinterpret_cast<const char*>(HEADER_WORD), 2);
  int index = 0;
  for (const ExampleMenu& menu : EXAMPLE_MENUS) {
    MenuRecord record = example_record(menu, index++);
    out.append(reinterpret_cast<const char*>(&record), sizeof record);
    append_line(out, menu.title);
    for (const ExampleItem& item : menu.items) {
      if (!item.text) break;
      append_line(out, item.text);
      append_line(out, item.description);
    }
    append_line(out, "$end$");
  }
  return out;
}

std::string example_menu_file() { return menu_file_recording(RESIDENT_PROGRAM_PATH); }
std::string dos_example_menu_file() { return menu_file_recording("C:\\MENU\\KXRES.EXE"); }

// ---- the stand-in resident program --------------------------------------

// Where the block starts: its signature straddles the end of the first
// 4096 bytes, as a block in a real executable may.
constexpr size_t BLOCK_OFFSET = 4093;
constexpr size_t TRAILER_SIZE = 1000;

void append_filler(std::string& out, size_t up_to) {
  while (out.size() < up_to) out += static_cast<char>((out.size() * 13 + 7) & 0xFF);
}

// The block as the stand-in ships it. Its options differ from kxconfig's
// built-in values, so that a patch visibly changes them.
ResidentConfig stand_in_block(const char* menu_path) {
  ResidentConfig block;
  std::memset(&block, 0, sizeof block);
  std::memcpy(block.signature, RESIDENT_SIGNATURE, sizeof RESIDENT_SIGNATURE);
  std::strcpy(block.maker_line, "Velmora Dynamics 1988");
  std::strcpy(block.menu_path, menu_path);
  block.allow_mouse_outside = 0;
  block.updown_damping = 5;
  block.leftright_damping = 5;
  block.keep_last_pick = 1;
  return block;
}

std::string stand_in_with(const char* menu_path) {
  std::string out = "KXRES stand-in for the resident menu program of the kxconfig examples.\r\n"
                    "It is not a program; kxconfig only finds and rewrites its block.\r\n\x1a";
  append_filler(out, 1024);
  // Near misses of the signature, which must not be taken for it: the
  // characters without their NUL, and a cut-off beginning.
  out += "Qov10 ";
  out += "Qov1";
  append_filler(out, BLOCK_OFFSET);
  ResidentConfig block = stand_in_block(menu_path);
  out.append(reinterpret_cast<const char*>(&block), sizeof block);
  append_filler(out, BLOCK_OFFSET + sizeof block + TRAILER_SIZE);
  return out;
}

std::string stand_in_resident_program() { return stand_in_with("kx.mnu"); }
std::string dos_stand_in_resident_program() { return stand_in_with("C:\\MENU\\KX.MNU"); }

// ---- writing ------------------------------------------------------------

struct ExampleFile {
  const char* path;  // relative to the output folder
  std::string (*build)();
};

const ExampleFile EXAMPLE_FILES[] = {
    {"kx.mnu", example_menu_file},
    {"kxres.exe", stand_in_resident_program},
    {"dos/MENU/KX.MNU", dos_example_menu_file},
    {"dos/MENU/kxres.exe", dos_stand_in_resident_program},
};

// Creates every missing folder on the way to path (not path itself).
bool make_parent_folders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool write_bytes(const std::string& path, const std::string& bytes) {
  if (!make_parent_folders(path)) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_examples FOLDER\n");
    return 2;
  }
  for (const ExampleFile& example : EXAMPLE_FILES) {
    std::string path = std::string(argv[1]) + "/" + example.path;
    if (!write_bytes(path, example.build())) {
      std::fprintf(stderr, "make_examples: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
