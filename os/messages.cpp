// The message buffer, fatal and the lines on standard error.
#include "os/messages.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/std_streams.h"

namespace {

// Three names of the longest kind and the words around them.
char message[3 * PATH_MAX + 256];
void (*fatal_hook)() = nullptr;

// The noted reason of the failure being reported: reason_named is false
// for a reason without a name (a wrong setting), where only reason_text is
// told; an empty name is still a name.
char reason_name[PATH_MAX + 1];
char reason_text[3 * PATH_MAX + 256];
bool reason_named = false;
bool reason_noted = false;
bool stdout_failure_told = false;
bool fatal_on_stderr = false;

void run_fatal_hook() {
  if (fatal_hook) fatal_hook();
}

// The end of every fatal message: its line ended and flushed, the reason
// told on standard error, a failed write to standard output told, status 1.
[[noreturn]] void end_fatal() {
  os_fputc('\n', fatal_on_stderr ? stderr : stdout);
  os_stdout_flush();
  tell_reason();
  os_stdout_finish();
  std::exit(1);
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

void set_fatal_on_stderr() { fatal_on_stderr = true; }

namespace {

// The text of a fatal message, on standard output or, after
// set_fatal_on_stderr, shown on standard error.
void put_fatal_text(const char* text, size_t length) {
  if (fatal_on_stderr)
    put_shown(stderr, text, length);
  else
    put_on_stdout(text, length);
}

}  // namespace

void fatal(const char* text) {
  run_fatal_hook();
  if (fatal_on_stderr) std::fputs("kxconfig: ", stderr);
  put_fatal_text(text, std::strlen(text));
  end_fatal();
}

void fatal_with(const char* format, const char* text) {
  // Printed in pieces rather than formatted into a buffer, so that neither
  // a long text nor a lack of memory can cut or lose the message.
  const char* placeholder = std::strstr(format, "%s");
  if (!placeholder) fatal(format);
  run_fatal_hook();
  if (fatal_on_stderr) {
    os_stdout_flush();
    std::fputs("kxconfig: ", stderr);
  }
  os_fwrite(fatal_on_stderr ? stderr : stdout, format, static_cast<size_t>(placeholder - format));
  put_fatal_text(text, std::strlen(text));
  os_fputs(placeholder + 2, fatal_on_stderr ? stderr : stdout);
  end_fatal();
}

void warn(const char* format, ...) {
  os_stdout_flush();
  static char line[3 * PATH_MAX + 256];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  if (static_cast<size_t>(length) >= sizeof line) length = static_cast<int>(sizeof line - 1);
  std::fputs("kxconfig: ", stderr);
  put_shown(stderr, line, static_cast<size_t>(length));
  std::fputc('\n', stderr);
}

void put_shown(std::FILE* stream, const char* text, size_t length) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t plain = 0;  // bytes[plain..i) go out as they are
  auto flush_plain = [&](size_t i) {
    if (i > plain) os_fwrite(stream, bytes + plain, i - plain);
  };
  for (size_t i = 0; i < length;) {
    unsigned char b = bytes[i];
    size_t sequence = 0;  // the length of a whole UTF-8 sequence of 2 to 4 bytes at i, or 0
    if (b >= 0xC2 && b <= 0xF4) {
      size_t need = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      size_t k = 1;
      while (k < need && i + k < length && (bytes[i + k] & 0xC0) == 0x80) ++k;
      if (k == need) sequence = need;
    }
    // A control: C0, DEL, a lone CSI byte, or a C1 control written in UTF-8
    // (C2 80 to C2 9F), which a UTF-8 terminal obeys as well.
    bool control = b < 0x20 || b == 0x7F || (b == 0x9B && sequence == 0) ||
                   (sequence == 2 && b == 0xC2 && bytes[i + 1] < 0xA0);
    if (!control) {
      i += sequence ? sequence : 1;
      continue;
    }
    flush_plain(i);
    size_t count = sequence == 2 ? 2 : 1;
    for (size_t k = 0; k < count; ++k) os_fprintf(stream, "\\x%02x", bytes[i + k]);
    i += count;
    plain = i;
  }
  flush_plain(length);
}

void put_on_stdout(const char* text, size_t length) {
  if (os_stdout_is_terminal())
    put_shown(stdout, text, length);
  else
    os_stdout_write(text, length);
}

void note_reason(const char* name, const char* reason) {
  std::snprintf(reason_name, sizeof reason_name, "%s", name ? name : "");
  reason_named = name != nullptr;
  std::snprintf(reason_text, sizeof reason_text, "%s", reason ? reason : "");
  reason_noted = true;
}

void note_errno(const char* name) {
  int saved = errno;
  note_reason(name, std::strerror(saved));
  errno = saved;
}

int os_stdout_finish() {
  int error = os_stdout_error();
  if (error == 0) return 0;
  if (!stdout_failure_told) {
    stdout_failure_told = true;
    if (error > 0)
      warn("write error: %s", std::strerror(error));
    else
      warn("write error");
  }
  return 1;
}

int tell_reason() {
  if (!reason_noted) return 0;
  reason_noted = false;
  if (reason_named)
    warn("%s: %s", reason_name, reason_text);
  else
    warn("%s", reason_text);
  return 1;
}
