// Writes a menu file of COUNT menus (each a title and one item) to FILE, for
// the large-file benchmark.
//
//   many_menus COUNT FILE
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: many_menus COUNT FILE\n");
    return 2;
  }
  long count = std::atol(argv[1]);
  FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }
  std::string head = std::string("Professional Orlavex  V1.0\r\nVelmora Dynamics\r\n\x1a") +
                     "kxres.exe\nsecond\n" + std::string("\x07\x00", 2);
  std::fwrite(head.data(), 1, head.size(), out);
  std::string record(1378, '\0');
  record[16] = 0x17;
  record[24] = 1;
  record[28] = 1;
  record[33] = 1;
  for (long i = 0; i < count; ++i) {
    record[0] = static_cast<char>(i);
    record[1] = static_cast<char>(i >> 8);
    record[2] = static_cast<char>(i >> 16);
    std::fwrite(record.data(), 1, record.size(), out);
    std::fprintf(out, "Menu %ld\nItem %ld\nWhat item %ld does\n$end$\n", i, i, i);
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
