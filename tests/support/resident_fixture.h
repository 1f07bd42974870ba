// The resident program's side, built from its layout for tests, benchmarks,
// fuzz seeds and the bundled examples: the 130-byte configuration block,
// the filler bytes around it, and the stand-in resident program. Independent
// of the program's own record, so that a test compares the program's bytes
// with bytes made from the format.
#pragma once

#include <cstddef>
#include <string>

namespace fixture {

// The block's layout: the 6 signature bytes (its NUL included), the maker
// line, the menu path field and the four option bytes; the rest is zero.
inline const std::string SIGNATURE("Qov10\0", 6);
inline const std::string MAKER_LINE("Velmora Dynamics 1988");
constexpr size_t BLOCK_SIZE = 130;
constexpr size_t MAKER_LINE_AT = 6, MENU_PATH_AT = 28, MENU_PATH_SIZE = 65, OPTIONS_AT = 93;

// The option bytes 93 to 96 of a block, in their order.
struct Options {
  int allow_mouse_outside = 1;
  int updown_damping = 2;
  int leftright_damping = 4;
  int keep_last_pick = 0;
};

// The 130 bytes of a block for menu_path (at most 64 characters) and the
// options; the defaults are the values kxconfig writes for empty answers.
std::string resident_block(const std::string& menu_path, const Options& options = {});

// The filler of position `at` in a resident program: neighbours differ by
// 13 (mod 256), so no run of filler holds "Qo" and so never the signature.
char filler_byte(size_t at);
// count filler bytes for the positions from `at` on.
std::string filler(size_t count, size_t at = 0);
// Appends filler to out, each byte for its own position, until out holds
// up_to bytes.
void append_filler(std::string& out, size_t up_to);

// content with bytes written over it from place on, growing it if they run
// past its end: what an in-place patch makes of a file.
std::string with_bytes_at(std::string content, size_t place, const std::string& bytes);

// The stand-in for the resident program, as the examples ship it: a short
// text, filler, two near misses of the signature ("Qov10 " and "Qov1") at
// 1024, then the block at STAND_IN_BLOCK_AT (its signature straddles the
// first 4096 bytes, as one in a real executable may) and 1000 bytes of
// filler after it. The block holds menu_path and options 0, 5, 5, 1, which
// differ from kxconfig's built-in values so that a patch visibly changes them.
constexpr size_t STAND_IN_BLOCK_AT = 4093;
std::string stand_in(const std::string& menu_path);

}  // namespace fixture
