// The glyphs of code page 437 as the terminal shows them, in UTF-8 and as
// ASCII stand-ins.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "text/cp437.h"

namespace {


std::string utf8_of(uint8_t code) {
  char bytes[3];
  return std::string(bytes, cp437_utf8(code, bytes));
}

TEST(MirrorGlyphs, PrintableCodesMatchTheSystemsCodePage437) {
  iconv_t converter = iconv_open("UTF-8", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP437 converter on this system";
  for (int code = 0x20; code <= 0xFE; ++code) {
    if (code == 0x7F) continue;  // a control code to the converter, a house to the display
    char in = static_cast<char>(code);
    char out[8];
    char* in_pointer = &in;
    char* out_pointer = out;
    size_t in_left = 1, out_left = sizeof out;
    ASSERT_NE(iconv(converter, &in_pointer, &in_left, &out_pointer, &out_left), static_cast<size_t>(-1));
    EXPECT_EQ(utf8_of(static_cast<uint8_t>(code)), std::string(out, out_pointer - out))
        << "code " << std::hex << code;
  }
  iconv_close(converter);
}

TEST(MirrorGlyphs, PicturesOfTheControlCodesAndTheBlanks) {
  EXPECT_EQ(utf8_of(0x00), " ");
  EXPECT_EQ(utf8_of(0xFF), " ");
  EXPECT_EQ(utf8_of(0x01), "\u263A");
  EXPECT_EQ(utf8_of(0x0F), "\u263C");
  EXPECT_EQ(utf8_of(0x10), "\u25BA");
  EXPECT_EQ(utf8_of(0x1F), "\u25BC");
  EXPECT_EQ(utf8_of(0x7F), "\u2302");
  // Every glyph is one that a terminal draws one column wide.
  for (int code = 0; code < 256; ++code) {
    uint16_t point = cp437_code_point(static_cast<uint8_t>(code));
    EXPECT_TRUE(point >= 0x20 && point != 0x7F && !(point >= 0x80 && point < 0xA0)) << code;
  }
}

TEST(MirrorGlyphs, AsciiStandInsArePrintableAndKeepAscii) {
  for (int code = 0; code < 256; ++code) {
    char c = cp437_ascii(static_cast<uint8_t>(code));
    EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "code " << code;
    if (code >= 0x20 && code <= 0x7E) {
      EXPECT_EQ(c, code);
    }
  }
  EXPECT_EQ(cp437_ascii(0x00), ' ');
  EXPECT_EQ(cp437_ascii(0xFF), ' ');
  EXPECT_EQ(cp437_ascii(0xC9), '+');  // a corner
  EXPECT_EQ(cp437_ascii(0xCD), '=');  // a double line
  EXPECT_EQ(cp437_ascii(0xB3), '|');
  EXPECT_EQ(cp437_ascii(0xDB), '#');  // the full block
}

}  // namespace
