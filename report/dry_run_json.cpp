// --dry-run --json: what a save would change and whether it would succeed,
// as one JSON object.
#include <cstring>

#include "menu/menu_model.h"
#include "report/settings_report.h"
#include "report/settings_table.h"
#include "resident/resident_config.h"

namespace {

// Where the path starts in the resident block. A block.length at or below this means that no byte
// of the path was read.
constexpr int MENU_PATH_AT = offsetof(ResidentConfig, menu_path);

// Opens one change; the first needs no comma before it.
void begin_change(ReportLine* line, bool* first) {
  // Each change leaves its line open, because only the next one shows that a comma is needed. The
  // last change's line is ended by print_dry_run_json.
  if (!*first) {
    line_add(line, ",");
    line_end(line);
  }
  *first = false;
  line_add(line, "    {");
}

// refusal decides both values: nullptr gives would_succeed true and reason null, a text gives
// false and that text.
void add_reason(ReportLine* line, const char* name, const char* refusal, bool last = false) {
  line_add(line, "  \"%s\": {\"would_succeed\": %s, \"reason\": ", name, refusal ? "false" : "true");
  if (refusal)
    line_add_json_host(line, refusal);
  else
    line_add(line, "null");
  line_add(line, "}%s", last ? "" : ",");
  line_end(line);
}

void add_name_or_null(ReportLine* line, const char* name) {
  if (name)
    line_add_json_host(line, name);
  else
    line_add(line, "null");
}

void add_block_changes(ReportLine* line, const ResidentReport& report, bool* first) {
  const BlockRead& block = report.block;
  // The new settings, seen as bytes so that one block_offset finds a setting in both the old block
  // and the new one.
  const unsigned char* new_bytes = reinterpret_cast<const unsigned char*>(&resident_config);
  for (const Setting* option : OPTIONS_IN_BLOCK_ORDER) {
    int at = option->block_offset;
    // A setting past the end of the bytes read has no old value to compare, so it is listed as a
    // change from null.
    if (at < block.length && block.bytes[at] == new_bytes[at]) continue;
    begin_change(line, first);
    line_add(line, "\"target\": \"resident_program\", \"field\": \"%s\", \"old\": ", option->json_key);
    if (at < block.length)
      line_add(line, "%d", block.bytes[at]);
    else
      line_add(line, "null");
    line_add(line, ", \"new\": %d}", new_bytes[at]);
  }
  size_t new_length = std::strlen(resident_config.menu_path);
  size_t old_length = 0;
  if (block.length > MENU_PATH_AT) {
    size_t present = static_cast<size_t>(block.length - MENU_PATH_AT);
    // The path read may be cut short or lack its NUL, so the search for its end stops at the bytes
    // read and at the field's size. A block that ends 5 bytes into the path gives present = 5.
    if (present > sizeof resident_config.menu_path) present = sizeof resident_config.menu_path;
    old_length = strnlen(reinterpret_cast<const char*>(block.bytes + MENU_PATH_AT), present);
  }
  // Equal lengths are required first: this keeps memcmp within the old text and tells a path from
  // a longer one that starts with it. Bytes after the NUL make no change.
  if (block.length > MENU_PATH_AT && old_length == new_length &&
      std::memcmp(block.bytes + MENU_PATH_AT, resident_config.menu_path, new_length) == 0)
    return;
  begin_change(line, first);
  line_add(line, "\"target\": \"resident_program\", \"field\": \"menu_file\", \"old\": ");
  // Passed with its length, since the old text need not end in a NUL.
  if (block.length > MENU_PATH_AT)
    line_add_json_dos(line, reinterpret_cast<const char*>(block.bytes + MENU_PATH_AT), old_length);
  else
    line_add(line, "null");
  line_add(line, ", \"new\": ");
  line_add_json_dos(line, resident_config.menu_path, new_length);
  line_add(line, "}");
}

}  // namespace

void print_dry_run_json(ReportLine* line, const char* menu_file, const ColorSnapshot& before,
                        const ResidentReport& report, const DryRunOutlook& plan) {
  print_json_head(line, menu_file);
  line_add(line, "  \"nothing_to_change\": %s,", plan.changes ? "false" : "true");
  line_end(line);
  line_add(line, "  \"changes\": [");
  line_end(line);
  bool first = true;
  // Goes no further than the shorter of the table and the snapshot, and stops at the first empty
  // entry.
  for (size_t i = 0; i < menu_table.count && i < before.count && menu_table.entries[i]; ++i) {
    for (int c = 0; c < COLOR_SETTINGS; ++c) {
      // The snapshot is flat, COLOR_SETTINGS values a menu in the order of SETTINGS: setting 1 of
      // the third menu is at COLOR_SETTINGS x 2 + 1. Another order in either would compare
      // different fields.
      int old_value = before.colors[COLOR_SETTINGS * i + c];
      int new_value = menu_table.entries[i]->*SETTINGS[c].menu_field;
      if (old_value == new_value) continue;
      begin_change(line, &first);
      // Menus are numbered from 1 in the output, so entry 0 is menu 1.
      line_add(line, "\"target\": \"menu\", \"menu\": %zu, \"field\": \"%s\", \"old\": %d, \"new\": %d}", i + 1,
               SETTINGS[c].json_key, old_value, new_value);
    }
  }
  // Without a block that was found there is nothing to compare with, so the resident program then
  // adds no changes.
  if (plan.changes && report.block_found) add_block_changes(line, report, &first);
  // Ends the line that the last change left open. With no changes none is open, and this would
  // print an empty line.
  if (!first) line_end(line);
  line_add(line, "  ],");
  line_end(line);
  // Both keep their comma, as "backups" follows them.
  add_reason(line, "save", plan.save_refusal);
  add_reason(line, "patch", plan.patch_refusal);
  line_add(line, "  \"backups\": {\"menu_file\": ");
  add_name_or_null(line, plan.menu_backup);
  line_add(line, ", \"resident_program\": ");
  add_name_or_null(line, plan.resident_backup);
  line_add(line, ", \"refusal\": ");
  add_name_or_null(line, plan.backup_refusal);
  line_add(line, "}");
  line_end(line);
  // Closes the object itself, whose opening brace comes from print_json_head.
  line_add(line, "}");
  line_end(line);
}
