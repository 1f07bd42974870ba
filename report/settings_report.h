// What a setup holds now, and what a save would change: the menus' colors
// and the resident program's block, read without writing anything, for
// --show, --dry-run and the summary before the save question.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resident/block_reader.h"
#include "drive/dos_path.h"
#include "drive/file_record.h"
#include "report/report_line.h"

// The resident program as the menu file records it: where it was looked for
// on the host, and what its block holds.
struct ResidentReport {
  const char* recorded_path;  // resident_program_path
  bool located;               // found: found->path names it
  const FileRecord* found;    // the record of the resident program (drive/file_record.h)
  bool block_found;           // block.status == BLOCK_FOUND
  BlockRead block;            // when located
};

// Reads the block of the resident program that record holds (resolved once
// from resident_program_path). Changes nothing; the outcome is in report,
// which keeps a pointer to record.
void inspect_resident_program(const FileRecord& record, ResidentReport* report);

// Whether a patch could write the block: the file was found, holds the
// signature, and may be opened for writing.
bool patch_would_succeed(const ResidentReport& report);

// The settings in text form, one item a line (see docs/dialogue.md): the menu
// file, the number of menus, each menu's number, title and four colors, then
// the resident program, its host file (or why none), and its block's
// options (or why they cannot be read).
void print_settings_text(ReportLine* line, const char* menu_file, const ResidentReport& report);

// The same as one JSON object, in fixed fields (see docs/file-formats.md), the first
// of them "format": SETTINGS_JSON_FORMAT, which changes only when a field
// changes its meaning or goes.
constexpr int SETTINGS_JSON_FORMAT = 1;
void print_settings_json(ReportLine* line, const char* menu_file, const ResidentReport& report);
// The opening lines that both JSON objects share: "{", the format and the
// menu file's name, each line ended.
void print_json_head(ReportLine* line, const char* menu_file);

// The four colors of every menu of menu_table, in the order background,
// selection, hot key, description line, taken before the answers apply.
struct ColorSnapshot {
  uint8_t* colors;  // COLOR_SETTINGS per menu
  size_t count;
};

// Takes the snapshot. Returns 0, or -1 when no memory is left.
int take_color_snapshot(ColorSnapshot* snapshot);

// The lines of what a save and a patch would change, in the text form with
// old and new values ("  background: 31 -> 0"), only for what changes: the
// colors of each menu against before, the block that report read against
// resident_config (or why the resident program could not be configured),
// then the backups that would be made (their names, or nullptr for none).
void print_changes(ReportLine* line, const ColorSnapshot& before, const ResidentReport& report,
                   const char* menu_backup, const char* resident_backup);

// What a dry run foresees for the save, the patch and the backups, for its
// JSON: each reason nullptr when the step would succeed.
struct DryRunOutlook {
  bool changes;                   // false: nothing to change, so nothing would be written
  const char* save_refusal;       // why the menu file could not be replaced
  const char* patch_refusal;      // why the resident program could not be configured
  const char* menu_backup;        // the backups' names, nullptr for none
  const char* resident_backup;
  const char* backup_refusal;     // why no backup could be made
};

// The dry run as one JSON object (see the manual page): "format", the menu file,
// the changes (for each menu color that changes its menu's number, the field,
// the old and the new value; for the block's options and menu file name that
// change, the field, old and new, when the block was read), then whether the
// save, the patch and the backups would succeed, and why not.
void print_dry_run_json(ReportLine* line, const char* menu_file, const ColorSnapshot& before,
                        const ResidentReport& report, const DryRunOutlook& outlook);
