// The assembly of VFAT long names, every unit's place checked against the
// buffer before it is stored.
#include "fat/fat_long_name.h"

#include <cstring>

#include "text/utf8.h"

namespace {

constexpr int UNITS_PER_PIECE = 13;
constexpr uint8_t LAST_PIECE = 0x40;
// Where a slot keeps its 13 units.
constexpr int PLACES[UNITS_PER_PIECE] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

}  // namespace

uint8_t fat_short_name_checksum(const uint8_t* name) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
  return sum;
}

void fat_long_name_take(FatLongName* name, const unsigned char* slot) {
  uint8_t sequence = slot[0];
  // Every bit but 40h counts: 20h or 80h set make a number above 20.
  int number = sequence & ~LAST_PIECE & 0xFF;
  bool numbered = number >= 1 && number <= FAT_LONG_NAME_PIECES;
  if (sequence & LAST_PIECE) {
    name->pieces = 0;
    if (!numbered) return;
    name->pieces = number;
    name->checksum = slot[13];
    for (auto& unit : name->units) unit = 0;
  } else if (!numbered || name->pieces == 0 || number != name->expected || slot[13] != name->checksum) {
    name->pieces = 0;  // a piece out of order: no long name for the next entry
    return;
  }
  int first = (number - 1) * UNITS_PER_PIECE;
  for (int k = 0; k < UNITS_PER_PIECE; ++k) std::memcpy(&name->units[first + k], slot + PLACES[k], 2);
  name->expected = number - 1;
}

void fat_long_name_finish(FatLongName* name, const uint8_t* short_name, char* out) {
  out[0] = '\0';
  bool whole = name->pieces != 0 && name->expected == 0 && name->checksum == fat_short_name_checksum(short_name);
  int count = name->pieces * UNITS_PER_PIECE;
  name->pieces = 0;
  if (!whole) return;
  int length = 0;
  while (length < count && name->units[length] != 0) ++length;
  if (length > FAT_LONG_NAME_UNITS) return;
  size_t n = 0;
  for (int i = 0; i < length; ++i) {
    uint32_t code = name->units[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < length && name->units[i + 1] >= 0xDC00 &&
        name->units[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (name->units[++i] - 0xDC00);
    }
    // At most 3 bytes a unit (4 for a pair of two): 255 units fit.
    n += utf8_encode(code, out + n);
  }
  out[n] = '\0';
}
