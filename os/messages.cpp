// The message buffer, fatal and the lines on standard error.
#include "os/messages.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Three names of the longest kind and the words around them.
char message[3 * PATH_MAX + 256];
void (*fatal_hook)() = nullptr;

// The noted reason of the failure being reported; reason_name[0] == 0 and
// reason_text[0] == 0 when none.
char reason_name[PATH_MAX + 1];
char reason_text[3 * PATH_MAX + 256];
bool reason_noted = false;

void run_fatal_hook() {
  if (fatal_hook) fatal_hook();
}

}  // namespace

const char* make_message(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  return message;
}

void set_fatal_hook(void (*before_message)()) { fatal_hook = before_message; }

void fatal(const char* text) {
  run_fatal_hook();
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  tell_reason();
  std::exit(1);
}

void fatal_with(const char* format, const char* text) {
  // Printed in pieces rather than formatted into a buffer, so that neither
  // a long text nor a lack of memory can cut or lose the message.
  const char* placeholder = std::strstr(format, "%s");
  if (!placeholder) fatal(format);
  run_fatal_hook();
  std::fwrite(format, 1, static_cast<size_t>(placeholder - format), stdout);
  std::fputs(text, stdout);
  std::fputs(placeholder + 2, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  tell_reason();
  std::exit(1);
}

void warn(const char* format, ...) {
  std::fflush(stdout);
  std::fputs("kxconfig: ", stderr);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fputc('\n', stderr);
}

void note_reason(const char* name, const char* reason) {
  std::snprintf(reason_name, sizeof reason_name, "%s", name ? name : "");
  std::snprintf(reason_text, sizeof reason_text, "%s", reason ? reason : "");
  reason_noted = true;
}

void note_errno(const char* name) {
  int saved = errno;
  note_reason(name, std::strerror(saved));
  errno = saved;
}

int tell_reason() {
  if (!reason_noted) return 0;
  reason_noted = false;
  if (reason_name[0])
    warn("%s: %s", reason_name, reason_text);
  else
    warn("%s", reason_text);
  return 1;
}
