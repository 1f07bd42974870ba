// stdio's writes, with standard output's bytes taken through
// os_stdout_write.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/std_streams.h"

void os_fwrite(std::FILE* stream, const void* bytes, size_t size) {
  if (stream == stdout)
    os_stdout_write(bytes, size);
  else
    std::fwrite(bytes, 1, size, stream);
}

void os_fputs(const char* text, std::FILE* stream) { os_fwrite(stream, text, std::strlen(text)); }

void os_fputc(char c, std::FILE* stream) { os_fwrite(stream, &c, 1); }

int os_vfprintf(std::FILE* stream, const char* format, va_list arguments) {
  if (stream != stdout) return std::vfprintf(stream, format, arguments);
  // Formatted here (by the C99 formatter the build uses on every host), then
  // written as bytes; a text longer than the buffer on the stack is
  // formatted a second time on the heap.
  char small[1024];
  va_list again;
  va_copy(again, arguments);
  int length = std::vsnprintf(small, sizeof small, format, arguments);
  if (length >= 0 && static_cast<size_t>(length) < sizeof small) {
    os_stdout_write(small, static_cast<size_t>(length));
  } else if (length >= 0) {
    size_t size = static_cast<size_t>(length) + 1;
    if (char* large = static_cast<char*>(std::malloc(size))) {
      std::vsnprintf(large, size, format, again);
      os_stdout_write(large, static_cast<size_t>(length));
      std::free(large);
    } else {
      os_stdout_write_failed(ENOMEM);  // told at the end as the write error it is
      length = -1;
    }
  }
  va_end(again);
  return length;
}

int os_fprintf(std::FILE* stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int length = os_vfprintf(stream, format, arguments);
  va_end(arguments);
  return length;
}
