// kxconfig: sets the colors of every menu in a menu file and the mouse and
// behavior options that the resident menu program carries in its own
// executable, through eight questions on the console.
//
// A run goes once from start to end (config/run.h holds each step): the
// options and settings, the emulated PC, the menu file's name resolved once,
// the screen, the menu file and the resident program it names, the color
// chart, the questions, and only after the user confirms, the save and the
// patch.
#include <cstdio>

#include "config/dialogue.h"
#include "config/early_warnings.h"
#include "config/options.h"
#include "config/preview.h"
#include "config/run.h"
#include "config/script_run.h"
#include "config/save_plan.h"
#include "os/messages.h"
#include "os/signals.h"
#include "os/std_streams.h"
#include "pc/machine.h"

int main(int argc, char** argv) {
  os_streams_open();
  os_signals_install();
  set_fatal_hook(pc_display_before_fatal);

  // Options are taken before the PC starts, so that those that only print
  // (help, version) never touch the screen, and before any setting is
  // checked, so that they work whatever the environment holds.
  Options options;
  if (parse_options(argc, argv, &options) != 0)
    return usage_error(options.refusal, options.refused_length, options.refused_argument);
  if (options.help) {
    print_usage(stdout);
    return os_stdout_finish();
  }
  if (options.version) {
    os_fprintf(stdout, "kxconfig %s\n", KXCONFIG_VERSION);
    return os_stdout_finish();
  }
  warn_extra_arguments(options);

  // Every KXCONFIG_ setting is checked before anything is shown or opened.
  if (options.json) keep_stdout_for_json();
  BackupKind backups;
  if (int status = check_settings(options, &backups)) return status;
  // --show, --set and --apply need neither the screen nor the PC behind it.
  if (options.show) return finish_output(run_show(options.menu_file, options.json));
  if (options.setting_count > 0 || options.apply_file) return finish_output(run_script(options, backups));
  start_machine();
  resolve_menu_file(options.menu_file, options.verbose);
  show_title();
  load_files();
  show_chart();
  static SavePlan plan;
  make_save_plan(backups, &plan);
  warn_before_questions(plan);

  Answers answers;
  ask_questions(&answers);
  bool summary = summary_wanted();
  static ColorSnapshot before;
  take_colors_before(summary || options.dry_run, &before);
  apply_answers(&answers);
  if (summary) print_save_summary(before, plan);
  int status = 0;
  if (ask_save())
    status = options.dry_run ? finish_dry_run(before, options.strict, plan) : save_run(plan, options);
  if (options.verbose) report_images();

  pc_display_refresh();
  return finish_output(status);
}
