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
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/support/menu_fixture.h"
#include "tests/support/resident_fixture.h"

namespace {

// ---- the menu file ------------------------------------------------------

// Four menus with colors of their own, so that a run shows that the answers
// reach every menu; "About" has no items. The bytes that only the resident
// menu program reads get a pattern rather than zeros, so that a round trip
// through kxconfig shows them travelling unchanged; the string slots are
// numbered as a tool writes them.
std::vector<fixture::Menu> example_menus() {
  struct Example {
    const char* title;
    uint8_t colors[4];  // background, selection, hot key, description
    std::vector<std::pair<std::string, std::string>> items;
  };
  const Example examples[] = {
      {"Main Menu", {0x1F, 0x70, 0x1E, 0x17},
       {{"Word processor", "Write letters and reports"},
        {"Spreadsheet", "Budgets, tables and charts"},
        {"Utilities", "Disk and file tools"},
        {"Games", "Take a break"},
        {"About", ""}}},
      {"Utilities", {0x30, 0x0F, 0x34, 0x3F},
       {{"Format a diskette", "Prepare a new diskette in drive A:"},
        {"Check disk", "Look for lost clusters on drive C:"},
        {"Directory", "List the files of the current folder"},
        {"Back up", "Copy the work folder to drive B:"}}},
      {"Games", {0x4E, 0x2F, 0x4F, 0x47},
       {{"Chess", "Against the computer"}, {"Solitaire", ""}, {"Maze", "Find the way out"}}},
      {"About", {0x07, 0x70, 0x0F, 0x07}, {}},
  };
  std::vector<fixture::Menu> menus;
  uint8_t index = 0;
  for (const Example& example : examples) {
    fixture::Menu menu;
    menu.title = example.title;
    std::memcpy(menu.colors, example.colors, sizeof menu.colors);
    menu.items = example.items;
    menu.seed = index++;
    menu.slots = fixture::Slots::NUMBERED;
    menus.push_back(menu);
  }
  return menus;
}

std::string menu_file_recording(const char* resident_program_path) {
  std::string header = fixture::header(resident_program_path, "Example menus for kxconfig", std::string("\x2A\x00", 2));
  return fixture::menu_file(header, example_menus()).bytes;
}

std::string example_menu_file() { return menu_file_recording("kxres.exe"); }
std::string dos_example_menu_file() { return menu_file_recording("C:\\MENU\\KXRES.EXE"); }

// ---- the stand-in resident program --------------------------------------

std::string stand_in_resident_program() { return fixture::stand_in("kx.mnu"); }
std::string dos_stand_in_resident_program() { return fixture::stand_in("C:\\MENU\\KX.MNU"); }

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
