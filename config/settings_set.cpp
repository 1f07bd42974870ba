// --set and --apply: the settings a script asks for, read, checked and
// applied. The JSON of --apply is parsed by nlohmann/json.
#include "config/settings_set.h"

#include <cerrno>
#include <cstring>
#include <set>

#include <nlohmann/json.hpp>

#include "menu/menu_model.h"
#include "os/file_services.h"
#include "report/settings_report.h"
#include "resident/resident_config.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace {

using nlohmann::json;

// A document larger than this is no --show --json output of any menu file
// that fits in memory twice over; it is refused before it fills memory.
constexpr size_t APPLY_FILE_LIMIT = 64u << 20;

std::string refusal;

const char* refuse(const std::string& text) {
  refusal = text;
  return refusal.c_str();
}

const char KEYS[] =
    "background, selection, hot_key, description_line, menu.N.KEY for those four, updown_damping, "
    "leftright_damping, allow_mouse_outside, keep_last_pick";

// A decimal number of digits alone, at most 9 of them; -1 for any other text.
long decimal(const char* text) {
  size_t length = std::strlen(text);
  if (length == 0 || length > 9) return -1;
  long value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return -1;
    value = value * 10 + (*p - '0');
  }
  return value;
}

bool same_word(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if ((*a | 0x20) != *b) return false;
  return *a == *b;
}

// A yes/no word (yes, no, y, n, in any case), 1 or 0; or a decimal number,
// which is accepted when it is what the block holds.
long yes_no_value(const char* text) {
  if (same_word(text, "yes") || same_word(text, "y")) return 1;
  if (same_word(text, "no") || same_word(text, "n")) return 0;
  return decimal(text);
}

// A menu title as --show --json writes it: each byte its code page 437
// character in UTF-8 (FFh as U+00A0), ASCII as it is.
std::string title_as_json_text(const char* title) {
  std::string text;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(title); *p; ++p) {
    uint32_t code_point = *p < 0x80 ? *p : *p == 0xFF ? 0x00A0 : cp437_code_point(*p);
    char bytes[4];
    text.append(bytes, utf8_encode(code_point, bytes));
  }
  return text;
}

// The byte that the block holds for an option, or -1 when it holds none.
int block_value(const BlockRead* block, const Setting& setting) {
  if (!block || setting.block_offset >= block->length) return -1;
  return block->bytes[setting.block_offset];
}

const char* range_of(SettingKind kind) {
  switch (kind) {
    case SETTING_COLOR: return "a color number from 0 to 255";
    case SETTING_NUMBER: return "a damping factor from 0 to 9";
    default: return "yes or no";
  }
}

// --- --apply ---------------------------------------------------------------

// Remembers the first member name that an object of the document holds
// twice (nlohmann/json keeps the last one without a word).
struct DuplicateWatch {
  std::vector<std::set<std::string>> objects;  // the open containers' names; an array's stays empty
  std::string duplicate;
};

std::string member_path(const std::string& where, const std::string& name) {
  return where.empty() ? name : where + "." + name;
}

// A setting's value in the document: an integer (for a yes/no option also
// true or false), or null for an option that --show prints as null (past
// the end of a cut block), which asks for nothing.
const char* read_json_value(const json& value, const Setting* setting, size_t menu, const std::string& where,
                            const std::string& file, SettingsAsked* asked) {
  long number;
  if (value.is_null() && setting->kind != SETTING_COLOR) return nullptr;
  if (value.is_boolean() && setting->kind == SETTING_YES_NO) {
    number = value.get<bool>() ? 1 : 0;
  } else if (value.is_number_integer()) {
    long long given = value.get<long long>();
    if (given < 0 || given > 255) return refuse(file + ": " + where + ": " + value.dump() + " is not " + range_of(setting->kind));
    number = static_cast<long>(given);
  } else {
    return refuse(file + ": " + where + ": " + value.dump() + " is not " + range_of(setting->kind));
  }
  asked->settings.push_back(SettingAsked{setting, menu, number, file + ": " + where});
  return nullptr;
}

const char* read_json_menu(const json& entry, const std::string& where, const std::string& file,
                           std::set<size_t>* numbers, SettingsAsked* asked) {
  if (!entry.is_object()) return refuse(file + ": " + where + ": not an object");
  auto number = entry.find("number");
  if (number == entry.end()) return refuse(file + ": " + where + ": no \"number\" (the menu's number, from 1)");
  if (!number->is_number_integer() || number->get<long long>() < 1)
    return refuse(file + ": " + where + ".number: " + number->dump() + " is not a menu number");
  size_t menu = static_cast<size_t>(number->get<long long>());
  if (!numbers->insert(menu).second)
    return refuse(file + ": " + where + ": menu " + std::to_string(menu) + " is given twice");
  asked->menus.push_back(MenuAsked{menu, file + ": " + where});
  for (auto member = entry.begin(); member != entry.end(); ++member) {
    const std::string& name = member.key();
    std::string path = member_path(where, name);
    if (name == "number") continue;
    if (name == "title") {
      if (!member->is_string() && !member->is_null()) return refuse(file + ": " + path + ": not a string");
      asked->titles.push_back(
          TitleAsked{menu, member->is_null(), member->is_null() ? "" : member->get<std::string>(), file + ": " + path});
      continue;
    }
    const Setting* setting = find_setting(name.data(), name.size());
    if (!setting || setting->kind != SETTING_COLOR) return refuse(file + ": " + path + ": unknown member");
    if (const char* refused = read_json_value(*member, setting, menu, path, file, asked)) return refused;
  }
  return nullptr;
}

const char* read_json_resident(const json& resident, const std::string& file, SettingsAsked* asked) {
  if (resident.is_null()) return nullptr;
  if (!resident.is_object()) return refuse(file + ": resident_program: not an object");
  // What --show tells of the resident program besides its block: not settings.
  static const std::set<std::string> told = {"path",         "host_file",    "host_file_status", "host_file_detail",
                                             "block_status", "block_detail"};
  for (auto member = resident.begin(); member != resident.end(); ++member) {
    std::string path = "resident_program." + member.key();
    if (told.count(member.key())) continue;
    if (member.key() != "block") return refuse(file + ": " + path + ": unknown member");
    if (member->is_null()) continue;
    if (!member->is_object()) return refuse(file + ": " + path + ": not an object");
    for (auto field = member->begin(); field != member->end(); ++field) {
      const std::string& name = field.key();
      std::string field_path = path + "." + name;
      if (name == "offset" || name == "length" || name == "menu_file") continue;  // where and what: not settings
      const Setting* setting = find_setting(name.data(), name.size());
      if (!setting || setting->kind == SETTING_COLOR) return refuse(file + ": " + field_path + ": unknown member");
      if (const char* refused = read_json_value(*field, setting, 0, field_path, file, asked)) return refused;
    }
  }
  return nullptr;
}

// The whole text of the file at path, or of standard input for "-".
const char* read_whole(const char* path, const std::string& shown, std::string* text) {
  int fd = OS_STANDARD_INPUT;
  if (std::strcmp(path, "-") != 0) {
    // Its type first: a FIFO is read (a shell's <(...) is one), a device
    // or a folder never opened.
    FileStatus info;
    if (os_stat(path, &info) != 0) return refuse(shown + ": " + std::strerror(errno));
    if (info.kind == FILE_KIND_FOLDER) return refuse(shown + ": " + std::strerror(EISDIR));
    if (info.kind != FILE_KIND_REGULAR && info.kind != FILE_KIND_FIFO) return refuse(shown + ": not a regular file");
    fd = os_open_file(path, OPEN_READ_STREAM);
    if (fd < 0) return refuse(shown + ": " + std::strerror(errno));
  }
  char buffer[65536];
  const char* failed = nullptr;
  for (;;) {
    ssize_t got = os_read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failed = refuse(shown + ": " + std::strerror(errno));
      break;
    }
    if (got == 0) break;
    if (text->size() + static_cast<size_t>(got) > APPLY_FILE_LIMIT) {
      failed = refuse(shown + ": larger than " + std::to_string(APPLY_FILE_LIMIT >> 20) + " MiB");
      break;
    }
    text->append(buffer, static_cast<size_t>(got));
  }
  if (fd != OS_STANDARD_INPUT) os_close(fd);
  return failed;
}

}  // namespace

const char* read_set_text(const char* text, SettingsAsked* asked) {
  std::string source = std::string("--set ") + text;
  const char* equals = std::strchr(text, '=');
  if (!equals) return refuse(source + ": not KEY=VALUE");
  const char* key = text;
  size_t key_length = static_cast<size_t>(equals - text);
  const char* value_text = equals + 1;
  size_t menu = 0;
  if (key_length > 5 && std::strncmp(key, "menu.", 5) == 0) {
    const char* number = key + 5;
    const char* dot = static_cast<const char*>(std::memchr(number, '.', key_length - 5));
    std::string digits = dot ? std::string(number, static_cast<size_t>(dot - number)) : "";
    long parsed = decimal(digits.c_str());
    if (!dot || parsed < 1 || digits[0] == '0')
      return refuse(source + ": '" + std::string(key, key_length) + "' is no key (menu.N.KEY with N from 1)");
    menu = static_cast<size_t>(parsed);
    key_length -= static_cast<size_t>(dot + 1 - key);
    key = dot + 1;
  }
  const Setting* setting = find_setting(key, key_length);
  if (!setting || (menu > 0 && setting->kind != SETTING_COLOR))
    return refuse(source + ": unknown key '" + std::string(text, static_cast<size_t>(equals - text)) +
                  "' (keys: " + KEYS + ")");
  long value = setting->kind == SETTING_YES_NO ? yes_no_value(value_text) : decimal(value_text);
  if (value < 0 || value > 255) return refuse(source + ": '" + value_text + "' is not " + range_of(setting->kind));
  asked->settings.push_back(SettingAsked{setting, menu, value, source});
  return nullptr;
}

const char* read_apply_file(const char* path, SettingsAsked* asked) {
  std::string file = std::strcmp(path, "-") == 0 ? "standard input" : path;
  std::string text;
  if (const char* failed = read_whole(path, file, &text)) return failed;

  DuplicateWatch watch;
  json::parser_callback_t check = [&watch](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        watch.objects.emplace_back();
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!watch.objects.empty()) watch.objects.pop_back();
        break;
      case json::parse_event_t::key:
        if (!watch.objects.empty() && !watch.objects.back().insert(parsed.get<std::string>()).second &&
            watch.duplicate.empty())
          watch.duplicate = parsed.get<std::string>();
        break;
      default: break;
    }
    return true;
  };
  json document;
  try {
    document = json::parse(text, check);
  } catch (const json::parse_error& error) {
    std::string why = error.what();
    size_t start = why.find("] ");
    return refuse(file + ": not valid JSON: " + (start == std::string::npos ? why : why.substr(start + 2)));
  }
  if (!watch.duplicate.empty()) return refuse(file + ": member \"" + watch.duplicate + "\" is given twice in one object");
  if (!document.is_object()) return refuse(file + ": not a JSON object");

  std::set<size_t> numbers;
  for (auto member = document.begin(); member != document.end(); ++member) {
    const std::string& name = member.key();
    if (name == "format") {
      if (*member != json(SETTINGS_JSON_FORMAT))
        return refuse(file + ": format " + member->dump() + " is not known (this kxconfig reads format " +
                      std::to_string(SETTINGS_JSON_FORMAT) + ")");
    } else if (name == "menu_file") {
      continue;  // the file it came from: the title of each menu tells a foreign one
    } else if (name == "menus") {
      if (!member->is_array()) return refuse(file + ": menus: not an array");
      for (size_t i = 0; i < member->size(); ++i)
        if (const char* refused =
                read_json_menu((*member)[i], "menus[" + std::to_string(i) + "]", file, &numbers, asked))
          return refused;
    } else if (name == "resident_program") {
      if (const char* refused = read_json_resident(*member, file, asked)) return refused;
    } else {
      return refuse(file + ": " + name + ": unknown member");
    }
  }
  return nullptr;
}

const char* check_asked_settings(const SettingsAsked& asked, const BlockRead* block) {
  // A title that differs says most: the object came from another file.
  for (const TitleAsked& title : asked.titles) {
    if (title.menu > menu_table.count) continue;
    const char* held = menu_title(menu_table.entries[title.menu - 1]);
    bool same = title.is_null ? held == nullptr : held && title_as_json_text(held) == title.title;
    if (!same)
      return refuse(title.source + ": menu " + std::to_string(title.menu) +
                    " has another title in the menu file (the settings are of another file)");
  }
  for (const MenuAsked& menu : asked.menus)
    if (menu.menu > menu_table.count)
      return refuse(menu.source + ": the menu file has no menu " + std::to_string(menu.menu) + " (it has " +
                    std::to_string(menu_table.count) + ")");
  for (const SettingAsked& one : asked.settings) {
    const Setting& setting = *one.setting;
    if (one.menu > menu_table.count)
      return refuse(one.source + ": the menu file has no menu " + std::to_string(one.menu) + " (it has " +
                    std::to_string(menu_table.count) + ")");
    if (setting.kind == SETTING_COLOR) continue;  // 0 to 255, checked when read
    long highest = setting.kind == SETTING_NUMBER ? 9 : 1;
    if (one.value <= highest || one.value == block_value(block, setting)) continue;
    return refuse(one.source + ": " + std::to_string(one.value) + " is not " + range_of(setting.kind) +
                  (block_value(block, setting) >= 0
                       ? " (the block holds " + std::to_string(block_value(block, setting)) + ")"
                       : ""));
  }
  return nullptr;
}

bool asks_for_an_option(const SettingsAsked& asked) {
  for (const SettingAsked& one : asked.settings)
    if (one.setting->kind != SETTING_COLOR) return true;
  return false;
}

void apply_settings(const SettingsAsked& asked) {
  for (const SettingAsked& one : asked.settings) {
    uint8_t value = static_cast<uint8_t>(one.value);
    if (one.setting->kind != SETTING_COLOR) {
      reinterpret_cast<uint8_t*>(&resident_config)[one.setting->block_offset] = value;
    } else if (one.menu > 0) {
      menu_table.entries[one.menu - 1]->*one.setting->menu_field = value;
    } else {
      for (size_t i = 0; i < menu_table.count && menu_table.entries[i]; ++i)
        menu_table.entries[i]->*one.setting->menu_field = value;
    }
  }
}
