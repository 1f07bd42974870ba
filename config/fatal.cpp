#include "config/fatal.h"

#include <cstdio>
#include <cstdlib>

#include "pc/machine.h"

void fatal(const char* message) {
  pc_display_refresh();
  std::fputs(message, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  std::exit(1);
}
