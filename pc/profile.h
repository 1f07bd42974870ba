// Which PC the emulated machine is: the display adapter, the video mode the
// program finds it in, and the text rows. Chosen from KXCONFIG_ADAPTER,
// KXCONFIG_MODE and KXCONFIG_ROWS. Internal to pc/ (and its tests).
#pragma once

#include <cstdint>

enum Adapter : uint8_t { ADAPTER_VGA, ADAPTER_EGA, ADAPTER_MCGA, ADAPTER_CGA, ADAPTER_MDA };

struct PcProfile {
  Adapter adapter = ADAPTER_VGA;
  uint8_t mode = 3;     // as INT 10h AH=0Fh reports it, bit 7 included
  uint16_t rows = 25;   // text rows of the display
};

// The adapter's name as KXCONFIG_ADAPTER spells it.
const char* adapter_name(Adapter adapter);
// Whether the adapter has the mode (bit 7, the no-clear flag, ignored).
bool adapter_has_mode(Adapter adapter, uint8_t mode);
// Whether the mode keeps text cells: 0 to 3 and 7 (bit 7 ignored).
bool mode_is_text(uint8_t mode);
// Character columns of the mode (bit 7 ignored): the text layout in which a
// mode that is not a text mode also keeps its cells.
uint16_t mode_columns(uint8_t mode);
// Whether the adapter answers INT 10h AX=1130h (EGA and VGA do).
bool adapter_has_font_info(Adapter adapter);

// Reads a profile from the three variables' values (nullptr: unset, the
// default). Returns nullptr with *profile filled, or a message naming the
// first bad variable and the values it accepts (then *profile is unchanged).
const char* pc_profile_parse(const char* adapter, const char* mode, const char* rows,
                             PcProfile* profile);
