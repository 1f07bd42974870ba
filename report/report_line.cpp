// Report lines: the buffer, and the escaping of DOS and host texts for the
// text form and for JSON.
#include "report/report_line.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "os/std_streams.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace {

void add_bytes(ReportLine* line, const char* bytes, size_t count) {
  size_t room = sizeof line->text - 1 - line->used;
  if (count > room) count = room;
  std::memcpy(line->text + line->used, bytes, count);
  line->used += count;
  line->text[line->used] = '\0';
}

void add_char(ReportLine* line, char c) { add_bytes(line, &c, 1); }

void add_escape(ReportLine* line, const char* format, unsigned value) {
  char escape[8];
  int n = std::snprintf(escape, sizeof escape, format, value);
  add_bytes(line, escape, static_cast<size_t>(n));
}

bool is_control(unsigned char b) { return b < 0x20 || b == 0x7F; }

// The code point a byte of code page 437 stands for in a JSON string (see
// line_add_json_dos); bytes below 80h are themselves.
uint32_t dos_code_point(unsigned char b) {
  if (b < 0x80) return b;
  if (b == 0xFF) return 0x00A0;
  return cp437_code_point(b);
}

void add_utf8(ReportLine* line, uint32_t code_point) {
  char out[4];
  add_bytes(line, out, utf8_encode(code_point, out));
}

// The length of the valid UTF-8 sequence that starts at s (1 to 4), or 0
// when none starts there: no overlong forms, no surrogates, nothing above
// U+10FFFF.
size_t utf8_sequence(const unsigned char* s) {
  unsigned char b = s[0];
  if (b < 0x80) return 1;
  size_t length;
  uint32_t value;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    value = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    value = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    value = b & 0x07;
  } else {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;  // a NUL ends the text here too
    value = (value << 6) | (s[i] & 0x3F);
  }
  if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF))) return 0;
  if (value >= 0xD800 && value <= 0xDFFF) return 0;
  return length;
}

// Whether the valid UTF-8 sequence of length bytes at s is a C1 control
// (U+0080 to U+009F).
bool is_c1(const unsigned char* s, size_t length) { return length == 2 && s[0] == 0xC2 && s[1] < 0xA0; }

void add_json_ascii(ReportLine* line, unsigned char b) {
  if (b == '"' || b == '\\') {
    add_char(line, '\\');
    add_char(line, static_cast<char>(b));
  } else if (is_control(b)) {
    add_escape(line, "\\u%04X", b);
  } else {
    add_char(line, static_cast<char>(b));
  }
}

}  // namespace

void line_add(ReportLine* line, const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  int n = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (n < 0) return;
  if (static_cast<size_t>(n) >= sizeof text) n = sizeof text - 1;
  add_bytes(line, text, static_cast<size_t>(n));
}

void line_add_dos_text(ReportLine* line, const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (is_control(b) || (b >= 0x80 && !line->utf8))
      add_escape(line, "\\x%02X", b);
    else if (b >= 0x80)
      add_utf8(line, dos_code_point(b));
    else
      add_char(line, static_cast<char>(b));
  }
}

void line_add_host_text(ReportLine* line, const char* text) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    size_t length = utf8_sequence(s);
    // A C1 control (a lone 9Bh is CSI to an 8-bit terminal, U+0080 to
    // U+009F in UTF-8 to a UTF-8 one) is escaped as the C0 ones are.
    bool control = length == 1 ? is_control(*s) : length == 0 ? *s == 0x9B : is_c1(s, length);
    if (length == 0) length = 1;
    if (control) {
      for (size_t i = 0; i < length; ++i) add_escape(line, "\\x%02X", s[i]);
    } else {
      add_bytes(line, reinterpret_cast<const char*>(s), length);
    }
    s += length;
  }
}

void line_add_json_dos(ReportLine* line, const char* bytes, size_t count) {
  add_char(line, '"');
  for (size_t i = 0; i < count; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80)
      add_json_ascii(line, b);
    else
      add_utf8(line, dos_code_point(b));
  }
  add_char(line, '"');
}

void line_add_json_host(ReportLine* line, const char* text) {
  add_char(line, '"');
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    size_t length = utf8_sequence(s);
    if (length == 1) {
      add_json_ascii(line, *s);
    } else if (is_c1(s, length)) {
      add_escape(line, "\\u%04X", s[1]);  // a C1 control, escaped as the C0 ones
    } else if (length > 1) {
      add_bytes(line, reinterpret_cast<const char*>(s), length);
    } else if (*s < 0xA0) {
      add_escape(line, "\\u%04X", *s);  // not UTF-8, and as a character a C1 control
      length = 1;
    } else {
      add_utf8(line, *s);  // not UTF-8: the byte as the character of its number
      length = 1;
    }
    s += length;
  }
  add_char(line, '"');
}

namespace {
void (*report_console)(const char* text) = nullptr;
}  // namespace

void report_set_console(void (*print)(const char* text)) { report_console = print; }

void line_end(ReportLine* line) {
  if (line->through_console && report_console != nullptr)
    report_console(line->text);
  else {
    os_fputs(line->text, line->out);
    os_fputc('\n', line->out);
  }
  line->used = 0;
  line->text[0] = '\0';
}
