// --set and --apply: the settings of a script, applied without questions.
#include "config/script_run.h"

#include <cstring>

#include "config/preview.h"
#include "config/run.h"
#include "config/save_plan.h"
#include "config/settings_set.h"
#include "menu/menu_model.h"
#include "os/messages.h"
#include "report/settings_report.h"
#include "resident/resident_config.h"

namespace {

// Starts the block that a save writes from the block as the resident
// program holds it now, so that what is not asked for stays as it is: its
// options, its text and its reserved bytes. The menu file's name is the
// one that a save sets, as the dialogue's does.
void start_from_block(const BlockRead& block) {
  constexpr size_t path_at = offsetof(ResidentConfig, menu_path);
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&resident_config);
  for (int at = 0; at < block.length && at < RESIDENT_CONFIG_SIZE; ++at)
    if (static_cast<size_t>(at) < path_at || static_cast<size_t>(at) >= path_at + sizeof resident_config.menu_path)
      bytes[at] = block.bytes[at];
}

bool colors_change(const ColorSnapshot& before) {
  for (size_t i = 0; i < menu_table.count && i < before.count && menu_table.entries[i]; ++i)
    for (int c = 0; c < COLOR_SETTINGS; ++c)
      if (before.colors[COLOR_SETTINGS * i + c] != menu_table.entries[i]->*SETTINGS[c].menu_field) return true;
  return false;
}

// Whether a save would change the block: when it was read, whether any of
// its bytes differ from what would be written; when not, whether an option
// was asked for (which cannot then be there). A color alone asked for of a
// resident program without a block changes nothing there.
bool block_changes(const ResidentReport& report, const SettingsAsked& asked) {
  if (!report.block_found) return asks_for_an_option(asked);
  return report.block.length < RESIDENT_CONFIG_SIZE ||
         std::memcmp(report.block.bytes, &resident_config, RESIDENT_CONFIG_SIZE) != 0;
}

}  // namespace

int run_script(const Options& options, BackupKind backups) {
  static SettingsAsked asked;
  const char* refusal = options.apply_file ? read_apply_file(options.apply_file, &asked) : nullptr;
  for (int i = 0; !refusal && i < options.setting_count; ++i) refusal = read_set_text(options.settings[i], &asked);
  if (refusal) {
    warn("%s", refusal);
    return EXIT_USAGE;
  }

  resolve_menu_file(options.menu_file, options.verbose);
  load_files();
  static SavePlan plan;
  make_save_plan(backups, &plan);
  const ResidentReport& report = plan.resident;
  if (const char* mismatch = check_asked_settings(asked, report.block_found ? &report.block : nullptr)) {
    warn("%s", mismatch);
    return EXIT_USAGE;
  }

  static ColorSnapshot before;
  take_colors_before(true, &before);
  if (report.block_found) start_from_block(report.block);
  apply_settings(asked);
  bool changes = colors_change(before) || block_changes(report, asked);
  if (!changes) warn("nothing to change");

  int status = 0;
  if (options.dry_run && options.json)
    status = finish_dry_run_json(before, options.strict, plan, changes);
  else if (changes)
    status = options.dry_run ? finish_dry_run(before, options.strict, plan) : save_run(plan, options);
  if (options.verbose) report_images();
  return status;
}
