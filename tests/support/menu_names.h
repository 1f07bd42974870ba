// Test-only shorthand for the entry point's naming of the menu file.
#pragma once

#include "resident/resident_config.h"
#include "menu/menu_file.h"
#include "menu/menu_run.h"

// Sets menu_file_name and the menu_path of resident_config to name. Returns
// 0, or -1 with both unchanged when name is longer than 64 characters.
inline int set_menu_file_name(const char* name) {
  return set_menu_file_names(name, name, resident_config.menu_path) ? -1 : 0;
}
