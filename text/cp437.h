// The character set of the PC's display, code page 437, as the terminal shows
// it: every code as its Unicode glyph, or as a plain ASCII stand-in for
// terminals whose locale is not UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

// The Unicode code point of the glyph the display draws for code; 00h and
// FFh, which the display draws blank, give U+0020.
uint16_t cp437_code_point(uint8_t code);
// Writes the glyph of code as UTF-8 into out (room for 3 bytes); returns the
// count of bytes, 1 to 3.
size_t cp437_utf8(uint8_t code, char* out);
// A printable ASCII character that looks most like the glyph of code.
char cp437_ascii(uint8_t code);
