// --show --json: the settings as one JSON object in fixed fields. Every
// field is always there; what cannot be known is null.
#include <cstring>

#include "resident/resident_config.h"
#include "report/settings_report.h"
#include "menu/menu_model.h"
#include "report/settings_table.h"

namespace {

// Writes the settings as one JSON object, line by line: text gathers in the ReportLine and
// line_end sends it out. print_settings_json opens the object through print_json_head, walks the
// global menu_table, then writes the resident program's fields from a ResidentReport that must
// already be filled in. Statuses become fixed words through two switch functions, and a block that
// was found goes to print_block. Commas are written by hand, so a field added at the end of an
// object needs a comma on the one before it.
const char* host_file_status(int status) {
  switch (status) {
    case DOS_PATH_FOUND: return "found";
    case DOS_PATH_NO_DRIVE: return "no_drive";
    case DOS_PATH_NOT_FOUND: return "not_found";
    case DOS_PATH_AMBIGUOUS: return "ambiguous";
    case DOS_PATH_ESCAPES: return "refused";
    case DOS_PATH_TOO_LONG: return "too_long";
    default: return "listing_failed";
  }
}

// The located test comes first because without a host file the block is only zeroed, and its
// status then tells nothing.
const char* block_status(const ResidentReport& report) {
  if (!report.located) return "not_read";
  switch (report.block.status) {
    case BLOCK_FOUND: return "found";
    case BLOCK_UNREADABLE: return "unreadable";
    case BLOCK_NOT_REGULAR: return "not_regular";
    default: return "no_signature";
  }
}

// A byte of the block, or null when the file ends before it.
void add_block_byte(ReportLine* line, const char* name, const BlockRead& block, int offset, bool last = false) {
  // Bytes at or past length did not come from the file. They would read as 0, which looks like a
  // real setting.
  if (offset < block.length)
    line_add(line, "      \"%s\": %d%s", name, block.bytes[offset], last ? "" : ",");
  else
    line_add(line, "      \"%s\": null%s", name, last ? "" : ",");
  line_end(line);
}

void print_block(ReportLine* line, const BlockRead& block) {
  line_add(line, "    \"block\": {");
  line_end(line);
  line_add(line, "      \"offset\": %lld,", static_cast<long long>(block.offset));
  line_end(line);
  line_add(line, "      \"length\": %d,", block.length);
  line_end(line);
  // These lines keep their comma because menu_file follows as the block's last field.
  for (const Setting* option : OPTIONS_IN_BLOCK_ORDER) add_block_byte(line, option->json_key, block, option->block_offset);
  constexpr int at = offsetof(ResidentConfig, menu_path);
  line_add(line, "      \"menu_file\": ");
  // One byte of the field is enough for a string. With 5 bytes present and no NUL among them,
  // those 5 are printed; a NUL in the first byte gives an empty string, which is not the same as
  // null.
  if (block.length > at) {
    size_t present = static_cast<size_t>(block.length - at);
    if (present > sizeof(ResidentConfig::menu_path)) present = sizeof(ResidentConfig::menu_path);
    const char* text = reinterpret_cast<const char*>(block.bytes + at);
    line_add_json_dos(line, text, strnlen(text, present));
  } else {
    line_add(line, "null");
  }
  line_end(line);
  line_add(line, "    }");
  line_end(line);
}

}  // namespace

// The object stays open and the last line ends in a comma, so the caller must add at least one
// field and the closing brace.
void print_json_head(ReportLine* line, const char* menu_file) {
  line_add(line, "{");
  line_end(line);
  line_add(line, "  \"format\": %d,", SETTINGS_JSON_FORMAT);
  line_end(line);
  line_add(line, "  \"menu_file\": ");
  line_add_json_host(line, menu_file);
  line_add(line, ",");
  line_end(line);
}

void print_settings_json(ReportLine* line, const char* menu_file, const ResidentReport& report) {
  print_json_head(line, menu_file);
  line_add(line, "  \"menus\": [");
  // With no menus the array closes on the same line, and the closing line after the loop is
  // skipped.
  if (menu_table.count == 0) line_add(line, "],");
  line_end(line);
  for (size_t i = 0; i < menu_table.count && menu_table.entries[i]; ++i) {
    const MenuRecord* rec = menu_table.entries[i];
    const char* title = menu_title(rec);
    line_add(line, "    {\"number\": %zu, \"title\": ", i + 1);
    if (title)
      line_add_json_dos(line, title, std::strlen(title));
    else
      line_add(line, "null");
    // Only the first four table entries have a menu_field; the later ones hold nullptr there and
    // must not be used with a menu.
    for (int c = 0; c < COLOR_SETTINGS; ++c)
      line_add(line, ", \"%s\": %d", SETTINGS[c].json_key, rec->*SETTINGS[c].menu_field);
    line_add(line, "}%s", i + 1 < menu_table.count ? "," : "");
    line_end(line);
  }
  if (menu_table.count > 0) {
    line_add(line, "  ],");
    line_end(line);
  }
  line_add(line, "  \"resident_program\": {");
  line_end(line);
  line_add(line, "    \"path\": ");
  line_add_json_dos(line, report.recorded_path, std::strlen(report.recorded_path));
  line_add(line, ",");
  line_end(line);
  line_add(line, "    \"host_file\": ");
  if (report.located)
    line_add_json_host(line, report.found->path);
  else
    line_add(line, "null");
  line_add(line, ",");
  line_end(line);
  // found is read here even when nothing was located, so it must point to a record in both cases.
  line_add(line, "    \"host_file_status\": \"%s\",", host_file_status(report.found->status));
  line_end(line);
  line_add(line, "    \"host_file_detail\": ");
  if (report.located)
    line_add(line, "null");
  else
    line_add_json_host(line, report.found->detail);
  line_add(line, ",");
  line_end(line);
  line_add(line, "    \"block_status\": \"%s\",", block_status(report));
  line_end(line);
  line_add(line, "    \"block_detail\": ");
  // The status is tested because block_unread_reason returns a text for any block, falling back to
  // the EIO message when no reason or error number is set.
  if (report.located && report.block.status == BLOCK_UNREADABLE)
    line_add_json_host(line, block_unread_reason(report.block));
  else
    line_add(line, "null");
  line_add(line, ",");
  line_end(line);
  // A block cut short by the end of the file still counts as found; print_block then gives null
  // for what is absent.
  if (report.block_found) {
    print_block(line, report.block);
  } else {
    line_add(line, "    \"block\": null");
    line_end(line);
  }
  line_add(line, "  }");
  line_end(line);
  line_add(line, "}");
  line_end(line);
}
