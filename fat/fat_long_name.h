// VFAT long names: the 32-byte long-name slots before a short entry,
// gathered into one name.
//
// A long name is 1 to 20 pieces of 13 UTF-16 units, stored last piece
// first: the first slot carries the piece count with 40h added, each next
// slot the number one lower, down to 1, and every slot the checksum of the
// short name that follows them. A slot that breaks these rules (a number
// outside 1 to 20, a piece out of order, a checksum of another name) ends
// the name being gathered, and the short entry that follows has none: the
// short name stands, as DOS would show it. A name of more than 255 units is
// no long name either.
#pragma once

#include <cstdint>

constexpr int FAT_LONG_NAME_PIECES = 20;  // 20 pieces of 13 units cover 255 units
constexpr int FAT_LONG_NAME_UNITS = 255;

struct FatLongName {
  uint16_t units[FAT_LONG_NAME_PIECES * 13];
  int expected = 0;   // the number of the next piece, 0 when complete
  int pieces = 0;     // 0 when no long name is being gathered
  uint8_t checksum = 0;
};

// The checksum of an 11-byte short name, as its long-name slots record it.
uint8_t fat_short_name_checksum(const uint8_t* name);

// Takes one long-name slot (32 bytes, attributes 0Fh).
void fat_long_name_take(FatLongName* name, const unsigned char* slot);
// Forgets the name being gathered (a deleted entry between its slots).
inline void fat_long_name_reset(FatLongName* name) { name->pieces = 0; }
// The gathered name as UTF-8 into out (at least 255 * 3 + 1 bytes), or ""
// when no whole long name belongs to short_name (its 11 bytes). The name
// is forgotten either way.
void fat_long_name_finish(FatLongName* name, const uint8_t* short_name, char* out);
