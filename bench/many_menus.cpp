// Writes a menu file of COUNT menus (each a title and one item) to FILE, for
// the large-file benchmark; the same file the large-file tests load.
//
//   many_menus COUNT FILE
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/menu_fixture.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: many_menus COUNT FILE\n");
    return 2;
  }
  std::string bytes = fixture::many_menus(std::atol(argv[1]));
  FILE* out = std::fopen(argv[2], "wb");
  if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
