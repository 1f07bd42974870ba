// The resident program's side built from its layout: the block, the filler
// and the stand-in.
#include "tests/support/resident_fixture.h"

namespace fixture {

std::string resident_block(const std::string& menu_path, const Options& options) {
  std::string bytes(BLOCK_SIZE, '\0');
  bytes.replace(0, SIGNATURE.size(), SIGNATURE);
  bytes.replace(MAKER_LINE_AT, MAKER_LINE.size(), MAKER_LINE);
  bytes.replace(MENU_PATH_AT, menu_path.size(), menu_path);
  bytes[OPTIONS_AT] = static_cast<char>(options.allow_mouse_outside);
  bytes[OPTIONS_AT + 1] = static_cast<char>(options.updown_damping);
  bytes[OPTIONS_AT + 2] = static_cast<char>(options.leftright_damping);
  bytes[OPTIONS_AT + 3] = static_cast<char>(options.keep_last_pick);
  return bytes;
}

char filler_byte(size_t at) { return static_cast<char>((at * 13 + 7) & 0xFF); }

std::string filler(size_t count, size_t at) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = filler_byte(at + i);
  return bytes;
}

void append_filler(std::string& out, size_t up_to) {
  while (out.size() < up_to) out += filler_byte(out.size());
}

std::string with_bytes_at(std::string content, size_t place, const std::string& bytes) {
  if (content.size() < place + bytes.size()) content.resize(place + bytes.size());
  content.replace(place, bytes.size(), bytes);
  return content;
}

std::string stand_in(const std::string& menu_path) {
  std::string out = "KXRES stand-in for the resident menu program of the kxconfig examples.\r\n"
                    "It is not a program; kxconfig only finds and rewrites its block.\r\n\x1a";
  append_filler(out, 1024);
  // Near misses of the signature, which must not be taken for it: the
  // characters without their NUL, and a cut-off beginning.
  out += "Qov10 ";
  out += "Qov1";
  append_filler(out, STAND_IN_BLOCK_AT);
  Options options;
  options.allow_mouse_outside = 0;
  options.updown_damping = 5;
  options.leftright_damping = 5;
  options.keep_last_pick = 1;
  out += resident_block(menu_path, options);
  append_filler(out, STAND_IN_BLOCK_AT + BLOCK_SIZE + 1000);
  return out;
}

}  // namespace fixture
