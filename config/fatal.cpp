#include "config/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/machine.h"

void fatal(const char* message) {
  pc_display_refresh();
  std::fputs(message, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  std::exit(1);
}

void fatal_with(const char* format, const char* text) {
  // Printed in pieces rather than formatted into a buffer, so that neither
  // a long text nor a lack of memory can cut or lose the message.
  const char* placeholder = std::strstr(format, "%s");
  if (!placeholder) fatal(format);
  pc_display_refresh();
  std::fwrite(format, 1, static_cast<size_t>(placeholder - format), stdout);
  std::fputs(text, stdout);
  std::fputs(placeholder + 2, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  std::exit(1);
}
