// The dialogue's text since the last frame, and whether its line is open.
#include "mirror/console.h"

#include <cstring>

void mirror_console_add(MirrorConsole& console, const char* text, size_t count) {
  if (count == 0) return;
  console.line_open = text[count - 1] != '\n';
  if (console.length + count > sizeof console.text) {
    // Keep the line that is being written, as far as it fits.
    const char* last_line = text + count;
    while (last_line > text && last_line[-1] != '\n') --last_line;
    if (last_line == text) {
      // The text starts in the middle of the line: its start is stored.
      size_t start = console.length;
      while (start > 0 && console.text[start - 1] != '\n') --start;
      std::memmove(console.text, console.text + start, console.length - start);
      console.length -= start;
    } else {
      console.length = 0;
    }
    count = static_cast<size_t>(text + count - last_line);
    text = last_line;
    if (console.length + count > sizeof console.text) {
      // A line longer than the whole store: its end alone.
      console.length = 0;
      if (count > sizeof console.text) {
        text += count - sizeof console.text;
        count = sizeof console.text;
      }
    }
  }
  std::memcpy(console.text + console.length, text, count);
  console.length += count;
}

void mirror_console_restart(MirrorConsole& console, int cursor_col) {
  console.length = 0;
  console.line_open = cursor_col != 0;
}
