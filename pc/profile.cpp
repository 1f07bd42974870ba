// The PC profiles: adapters, their modes and rows, and reading a profile
// from the KXCONFIG_ADAPTER, KXCONFIG_MODE and KXCONFIG_ROWS values.
#include "pc/profile.h"

#include <cstdio>
#include <cstring>

namespace {

// Each row holds what one adapter accepts, and pc_profile_parse takes its defaults, limits and
// message texts from here. mode_list is only text for the user, so a change to modes needs the
// same change there by hand.
struct AdapterInfo {
  const char* name;
  const char* mode_list;      // the modes for the message, as a user types them
  uint8_t default_mode;
  uint16_t max_rows;          // 25, or 43 (EGA) or 50 (VGA) in text modes
  bool font_info;             // answers INT 10h AX=1130h
  uint32_t modes;             // bit m set: mode m (0 to 13h) exists
};

// modes_through(7) is (1 << 8) - 1 = FFh, bits 0 to 7. last may be at most 30, since a shift by 32
// is undefined.
constexpr uint32_t modes_through(int last) { return (1u << (last + 1)) - 1; }
constexpr uint32_t mode_bit(int mode) { return 1u << mode; }

// Indexed by the value of Adapter, so the rows must keep the order of that enum. Masking out
// modes_through(0x0C) leaves 0Dh and up: modes 8 to 0Ch exist on no adapter here.
const AdapterInfo ADAPTERS[] = {
    {"vga", "0-7, 0x0d-0x13", 3, 50, true, modes_through(7) | (modes_through(0x13) & ~modes_through(0x0C))},
    {"ega", "0-7, 0x0d-0x10", 3, 43, true, modes_through(7) | (modes_through(0x10) & ~modes_through(0x0C))},
    {"mcga", "0-6, 0x11, 0x13", 3, 25, false, modes_through(6) | mode_bit(0x11) | mode_bit(0x13)},
    {"cga", "0-6", 3, 25, false, modes_through(6)},
    {"mda", "7", 7, 25, false, mode_bit(7)},
};
constexpr int ADAPTER_COUNT = sizeof ADAPTERS / sizeof ADAPTERS[0];

// Shared by every refusal: the text that pc_profile_parse returns lasts only until the next one,
// so a caller that keeps it longer must copy it.
char message[256];

// A whole decimal number, or 0x followed by hex digits; false for anything
// else (empty, signs, blanks, trailing text) or a value above max.
bool parse_number(const char* text, unsigned max, unsigned* value) {
  unsigned base = 10;
  const char* p = text;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  // Refuses the empty text and also a bare "0x", which the loop would otherwise take as 0.
  if (*p == '\0') return false;
  unsigned result = 0;
  for (; *p; ++p) {
    unsigned digit;
    if (*p >= '0' && *p <= '9') digit = static_cast<unsigned>(*p - '0');
    else if (base == 16 && *p >= 'a' && *p <= 'f') digit = static_cast<unsigned>(*p - 'a' + 10);
    else if (base == 16 && *p >= 'A' && *p <= 'F') digit = static_cast<unsigned>(*p - 'A' + 10);
    else return false;
    result = result * base + digit;
    // Checked after each digit, so result cannot wrap: with max FFFFh the largest value reached is
    // FFFFh x 16 + 15 = FFFFFh.
    if (result > max) return false;
  }
  *value = result;
  return true;
}

}  // namespace

const char* adapter_name(Adapter adapter) { return ADAPTERS[adapter].name; }

bool adapter_has_mode(Adapter adapter, uint8_t mode) {
  unsigned base = mode & 0x7F;
  // The range check must come first: base can be as high as 7Fh, and a shift that far is
  // undefined.
  return base <= 0x13 && (ADAPTERS[adapter].modes & mode_bit(static_cast<int>(base))) != 0;
}

bool mode_is_text(uint8_t mode) {
  unsigned base = mode & 0x7F;
  return base <= 3 || base == 7;
}

uint16_t mode_columns(uint8_t mode) {
  switch (mode & 0x7F) {
    case 0x00: case 0x01: case 0x04: case 0x05: case 0x0D: case 0x13:
      return 40;
    default:
      return 80;
  }
}

bool adapter_has_font_info(Adapter adapter) { return ADAPTERS[adapter].font_info; }

const char* pc_profile_parse(const char* adapter, const char* mode, const char* rows,
                             PcProfile* profile) {
  // Built apart and copied out only at the end, so that a refusal leaves *profile as it was.
  PcProfile chosen;
  if (adapter) {
    int found = -1;
    // The comparison is exact, so "VGA" in capitals is refused.
    for (int i = 0; i < ADAPTER_COUNT; ++i)
      if (std::strcmp(adapter, ADAPTERS[i].name) == 0) found = i;
    if (found < 0) {
      std::snprintf(message, sizeof message,
                    "KXCONFIG_ADAPTER must be one of vga, ega, mcga, cga, mda (not '%.40s')", adapter);
      return message;
    }
    chosen.adapter = static_cast<Adapter>(found);
  }
  const AdapterInfo& info = ADAPTERS[chosen.adapter];
  // Follows the adapter, not PcProfile's own default: mda without a mode gets 7, since it has no
  // mode 3.
  chosen.mode = info.default_mode;
  if (mode) {
    unsigned value = 0;
    // The limit of FFh makes the cast lossless and lets bit 7 through: 0x83 on vga is checked as
    // mode 3 but stored as 83h.
    if (!parse_number(mode, 0xFF, &value) || !adapter_has_mode(chosen.adapter, static_cast<uint8_t>(value))) {
      std::snprintf(message, sizeof message,
                    "KXCONFIG_MODE must be a video mode of the %s adapter: %s, each also with bit 7 "
                    "set, in decimal or 0x hex (not '%.40s')",
                    info.name, info.mode_list, mode);
      return message;
    }
    chosen.mode = static_cast<uint8_t>(value);
  }
  if (rows) {
    unsigned value = 0;
    bool text = mode_is_text(chosen.mode);
    // 43 passes on vga as well as ega, because its max_rows of 50 is above 43. The mode must be
    // settled before this: 43 rows in mode 13h are refused even on vga.
    bool ok = parse_number(rows, 0xFFFF, &value) &&
              (value == 25 || (text && value == 43 && info.max_rows >= 43) ||
               (text && value == 50 && info.max_rows >= 50));
    if (!ok) {
      // The mode is looked at first, so that vga in mode 13h is not told that 43 or 50 would do.
      // nullptr stands for the adapters with 25 rows only, whose message names the adapter
      // instead.
      const char* accepted = !text ? "25 in a mode that is not a text mode"
                             : info.max_rows == 50 ? "25, 43 or 50 on the vga adapter"
                             : info.max_rows == 43 ? "25 or 43 on the ega adapter"
                                                   : nullptr;
      if (accepted)
        std::snprintf(message, sizeof message, "KXCONFIG_ROWS must be %s (not '%.40s')", accepted, rows);
      else
        std::snprintf(message, sizeof message, "KXCONFIG_ROWS must be 25 on the %s adapter (not '%.40s')",
                      info.name, rows);
      return message;
    }
    chosen.rows = static_cast<uint16_t>(value);
  }
  *profile = chosen;
  return nullptr;
}
