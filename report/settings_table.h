// The eight settings of a setup, in the order the dialogue asks them: the
// four colors of a menu and the four options of the resident program's
// block. The dialogue's questions, --show (text and JSON), --set, --apply and
// the dry run all read this one table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "menu/menu_model.h"

enum SettingKind {
  SETTING_COLOR,   // an attribute byte of every menu (or of one): 0 to 255
  SETTING_NUMBER,  // a damping factor of the block: 0 to 9, as the question asks
  SETTING_YES_NO,  // a yes/no byte of the block: 1 yes, 0 no
};

struct Setting {
  const char* prompt;     // the dialogue's question, without a line end (a color's has one %d)
  const char* text_name;  // its name in --show's text form ("hot key")
  const char* json_key;   // its name in --show --json, --set and --apply ("hot_key")
  SettingKind kind;
  uint8_t MenuRecord::*menu_field;  // a color: the menu's byte; else nullptr
  int block_offset;                 // an option: its byte's offset in ResidentConfig; else -1
};

constexpr int SETTING_COUNT = 8;
constexpr int COLOR_SETTINGS = 4;  // the first four are the colors, the last four the options
extern const Setting SETTINGS[SETTING_COUNT];

// The four options in the order of their bytes in the block, which is the
// order --show prints them in.
extern const Setting* const OPTIONS_IN_BLOCK_ORDER[SETTING_COUNT - COLOR_SETTINGS];

// The setting whose json_key is the length bytes at key, or nullptr.
const Setting* find_setting(const char* key, size_t length);
