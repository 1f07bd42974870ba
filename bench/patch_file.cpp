// Patches the file named by the one argument with the built-in configuration
// block, as a confirmed save does. Exit status 0 when the block was written,
// 1 when the patcher refused, 2 on a usage error.
#include <cstdio>

#include "resident/patcher.h"
#include "resident/resident_config.h"
#include "os/signals.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: patch_file FILE\n");
    return 2;
  }
  os_signals_install();
  return patch_resident_program(argv[1], resident_config.signature, &resident_config, RESIDENT_CONFIG_SIZE) == 0 ? 0 : 1;
}
