// The table of the eight settings.
#include "report/settings_table.h"

#include <cstring>

#include "resident/resident_config.h"

// Describes each setting once, so that code elsewhere can loop over the table instead of naming
// fields. A color is reached through a pointer to a MenuRecord member, an option through its byte
// offset in ResidentConfig, and the unused one of the two is nullptr or -1. Position matters:
// loops over the colors take the first COLOR_SETTINGS entries, and OPTIONS_IN_BLOCK_ORDER picks
// the options by index.
const Setting SETTINGS[SETTING_COUNT] = {
    {"Enter the background color number [%d]: ", "background", "background", SETTING_COLOR,
     &MenuRecord::background_attr, -1},
    {"Enter the selection color number [%d]: ", "selection", "selection", SETTING_COLOR,
     &MenuRecord::selection_attr, -1},
    {"Enter the hot key color number [%d]: ", "hot key", "hot_key", SETTING_COLOR, &MenuRecord::hotkey_attr, -1},
    {"Enter the description line color number [%d]: ", "description line", "description_line", SETTING_COLOR,
     &MenuRecord::description_attr, -1},
    // The option questions show no current value: the dialogue never reads
    // the block, so an empty answer keeps the built-in value.
    {"\nEnter up/down mouse damping factor (0-9): ", "up/down damping", "updown_damping", SETTING_NUMBER, nullptr,
     offsetof(ResidentConfig, updown_damping)},
    {"Enter left/right mouse damping factor (0-9): ", "left/right damping", "leftright_damping", SETTING_NUMBER,
     nullptr, offsetof(ResidentConfig, leftright_damping)},
    {"Allow mouse movement external to the menu? (Y/N): ", "mouse movement outside the menu", "allow_mouse_outside",
     SETTING_YES_NO, nullptr, offsetof(ResidentConfig, allow_mouse_outside)},
    {"Keep last picked option when menu is re-activated? (Y/N): ", "keep last pick", "keep_last_pick",
     SETTING_YES_NO, nullptr, offsetof(ResidentConfig, keep_last_pick)},
};

// Moving an option in SETTINGS means changing these indices too. Offsets must rise from first to
// last, because print_block_changes takes the two ends as a range.
const Setting* const OPTIONS_IN_BLOCK_ORDER[SETTING_COUNT - COLOR_SETTINGS] = {&SETTINGS[6], &SETTINGS[4],
                                                                               &SETTINGS[5], &SETTINGS[7]};

const Setting* find_setting(const char* key, size_t length) {
  // key needs no NUL. Comparing lengths first keeps memcmp inside both texts and rejects prefixes:
  // "hot" (3) does not match "hot_key" (7).
  for (const Setting& setting : SETTINGS)
    if (std::strlen(setting.json_key) == length && std::memcmp(setting.json_key, key, length) == 0) return &setting;
  return nullptr;
}
