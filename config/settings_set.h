// Settings from a script: the KEY=VALUE texts of --set and the JSON object
// of --apply, read strictly, checked against the loaded menu file and the
// resident program's block, then applied to menu_table and resident_config.
//
// Reading happens in two steps. Before the menu file is loaded, each text
// and the JSON document are read for their form: a known key, a number or a
// yes/no word, a document that is valid JSON with only known members. Once
// the menu file and the block are read, each setting is checked against
// what they hold: the menu exists, the value lies in its range or equals
// what the file holds now, a title matches. Every refusal is a message
// (valid until the next call) that names the text or the member.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "report/settings_table.h"
#include "resident/block_reader.h"

// One setting asked for.
struct SettingAsked {
  const Setting* setting;
  size_t menu;         // a color: the menu's number (from 1), or 0 for every menu; an option: 0
  long value;          // as given; checked against its range once the files are read
  std::string source;  // where it was asked, for messages ("--set hot_key=300", "FILE: menus[1].hot_key")
};

// A title that a menu must have (--apply: the object came from this file).
struct TitleAsked {
  size_t menu;
  bool is_null;
  std::string title;   // UTF-8, as --show --json writes it
  std::string source;
};

// A menu that --apply names, which must exist.
struct MenuAsked {
  size_t menu;
  std::string source;
};

struct SettingsAsked {
  std::vector<SettingAsked> settings;  // in their order; a later one wins over an earlier one
  std::vector<TitleAsked> titles;
  std::vector<MenuAsked> menus;
};

// Reads one --set text, KEY=VALUE. Returns nullptr with the setting added
// to asked, or the refusal.
const char* read_set_text(const char* text, SettingsAsked* asked);

// Reads the JSON object of --apply from the file at path ("-": standard
// input): what --show --json prints, or any part of it. Members that are
// no setting are accepted and ignored; an unknown member, a member given
// twice, a value of the wrong kind or text that is not JSON is refused.
// Returns nullptr with the settings and titles added to asked, or the
// refusal.
const char* read_apply_file(const char* path, SettingsAsked* asked);

// Checks every setting and title asked against menu_table and the block
// (nullptr when it could not be read): the menu exists, a color lies in 0 to
// 255, a damping factor in 0 to 9 and a yes/no byte is 0 or 1, unless the
// value is what the file holds now. Returns nullptr or the refusal.
const char* check_asked_settings(const SettingsAsked& asked, const BlockRead* block);

// Whether any option of the block is asked for.
bool asks_for_an_option(const SettingsAsked& asked);

// Sets what was asked, in its order: the colors in menu_table, the options
// in resident_config.
void apply_settings(const SettingsAsked& asked);
