// Writes one fixture of the shared builders to standard output, for the
// scripts (the terminal test, the fuzz corpus, the benchmarks) that need the
// same bytes as the C++ tests:
//
//   fixture_file signature                the block's 6 signature bytes
//   fixture_file record ITEMS             a record of zeros but for colors 17h,
//                                         70h, 0Fh, 1Eh and the slots of its
//                                         title and ITEMS items
//   fixture_file one-menu TITLE           a menu file (resident program
//                                         kxres.exe) of one menu without items,
//                                         colors 1Fh, 70h, 1Eh, 30h
//   fixture_file stand-in MENU_PATH       the stand-in resident program
//   fixture_file as-written MENU_PATH     a resident program whose block holds
//                                         what empty answers write for MENU_PATH
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/menu_fixture.h"
#include "tests/support/resident_fixture.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: fixture_file signature | record ITEMS | one-menu TITLE | stand-in MENU_PATH | "
               "as-written MENU_PATH\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string what = argv[1];
  std::string bytes;
  if (what == "signature" && argc == 2) {
    bytes = fixture::SIGNATURE;
  } else if (what == "record" && argc == 3) {
    int items = std::atoi(argv[2]);
    if (items < 0 || items > static_cast<int>(fixture::MAX_ITEMS)) return usage();
    fixture::Menu menu;
    menu.filler = fixture::Filler::ZEROS;
    menu.slots = fixture::Slots::NUMBERED;
    const uint8_t colors[4] = {0x17, 0x70, 0x0F, 0x1E};
    std::memcpy(menu.colors, colors, sizeof colors);
    menu.items.assign(static_cast<size_t>(items), {"", ""});
    bytes = fixture::record(menu);
  } else if (what == "one-menu" && argc == 3) {
    fixture::Menu menu;
    menu.title = argv[2];
    menu.filler = fixture::Filler::ZEROS;
    menu.slots = fixture::Slots::NUMBERED;
    bytes = fixture::menu_file(fixture::header("kxres.exe", "second", std::string("\x01\x00", 2)), {menu}).bytes;
  } else if (what == "stand-in" && argc == 3) {
    bytes = fixture::stand_in(argv[2]);
  } else if (what == "as-written" && argc == 3) {
    // A resident program whose block holds what kxconfig writes for empty
    // answers, so that a run with them changes nothing in it.
    bytes = fixture::filler(1000) + fixture::resident_block(argv[2]) + fixture::filler(200, 1000 + fixture::BLOCK_SIZE);
  } else {
    return usage();
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
    std::perror("fixture_file");
    return 1;
  }
  return 0;
}
