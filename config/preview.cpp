// --show, the summary before the save question and the end of a dry run:
// the settings report put on standard output, reading files only.
#include "config/preview.h"

#include <cstdio>
#include <cstdlib>

#include "config/dialogue.h"
#include "config/options.h"
#include "config/run.h"
#include "drive/drive_map.h"
#include "menu/menu_file.h"
#include "text/locale_names.h"
#include "os/messages.h"
#include "os/std_streams.h"

namespace {

// One line buffer for every report of the run; a report is written line by
// line, so a file of any number of menus needs no more.
ReportLine report_line;
ResidentReport resident_report;

// A report line through the dialogue's console, with its line end.
void print_console_line(const char* text) { console_print("%s\n", text); }

ReportLine* begin_report(bool through_console) {
  report_set_console(print_console_line);
  report_line.out = stdout;
  report_line.through_console = through_console;
  // The locale's name says whether the terminal takes UTF-8, as for the
  // screen's glyphs; the program itself stays in the "C" locale.
  report_line.utf8 = locale_names_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  report_line.used = 0;
  report_line.text[0] = '\0';
  return &report_line;
}

// The changes, with the names of the backups that the plan would make, or
// why none can be made (only the summary gets that far: a dry run stops
// first).
void print_planned_changes(ReportLine* line, const ColorSnapshot& before, const SavePlan& plan) {
  print_changes(line, before, plan.resident, plan.menu_backup[0] ? plan.menu_backup : nullptr,
                plan.resident_backup[0] ? plan.resident_backup : nullptr);
  if (!plan.backups_ok) {
    line_add(line, "no backup can be made: ");
    line_add_host_text(line, plan.backup_subject);
    line_add(line, ": ");
    line_add(line, plan.backup_reason);
    line_add(line, "; a save will stop before writing");
    line_end(line);
  }
}

}  // namespace

int run_show(const char* name, bool json) {
  // A name that does not open as it stands is a DOS path, as for a run;
  // each name is looked up once.
  resolve_command_line_name(name, &run_files.menu);
  name = run_files.menu.path;
  const char* error = nullptr;
  if (!run_files.menu.found && run_files.menu.in_image) {
    note_reason(name, run_files.menu.detail);
    error = make_message("Unable to open menu file: %s", name);
  } else if (!run_files.menu.found) {
    error = read_menu_file(name);
  } else {
    error = read_menu_record(run_files.menu);
  }
  if (error) {
    if (!json) fatal(error);
    warn("%s", error);
    tell_reason();
    return 1;
  }
  resolve_resident_program();
  inspect_resident_program(run_files.resident, &resident_report);
  // Everything is read: a run that configures the same image may write.
  drive_images_reading_done();
  ReportLine* line = begin_report(false);
  if (json)
    print_settings_json(line, name, resident_report);
  else
    print_settings_text(line, name, resident_report);
  return 0;
}

bool summary_wanted() { return os_stdin_is_terminal() && os_stdout_is_terminal(); }

void print_save_summary(const ColorSnapshot& before, const SavePlan& plan) {
  print_planned_changes(begin_report(true), before, plan);
}

int finish_dry_run(const ColorSnapshot& before, bool strict, const SavePlan& plan) {
  // In the save's order: the backups, then the menu file.
  if (!plan.backups_ok) {
    note_reason(plan.backup_subject, plan.backup_reason);
    fatal_with("Unable to make backup: %s", plan.backup_subject);
  }
  if (!plan.menu_ok) {
    note_reason(plan.menu_subject, plan.menu_reason);
    fatal(plan.menu_line);
  }
  ReportLine* line = begin_report(true);
  print_planned_changes(line, before, plan);
  line_add(line, "Nothing written (dry run).");
  line_end(line);
  return strict && !plan.patch_ok ? EXIT_PATCH_FAILED : 0;
}

int finish_dry_run_json(const ColorSnapshot& before, bool strict, const SavePlan& plan, bool changes) {
  static char backup_refusal[BACKUP_NAME_SIZE + 2 + PLAN_REASON_SIZE];
  if (!plan.backups_ok) std::snprintf(backup_refusal, sizeof backup_refusal, "%s: %s", plan.backup_subject, plan.backup_reason);
  DryRunOutlook outlook{changes,
                        plan.menu_ok ? nullptr : plan.menu_reason,
                        plan.patch_ok ? nullptr : plan.resident_reason,
                        plan.menu_backup[0] ? plan.menu_backup : nullptr,
                        plan.resident_backup[0] ? plan.resident_backup : nullptr,
                        plan.backups_ok ? nullptr : backup_refusal};
  print_dry_run_json(begin_report(false), menu_file_name, before, plan.resident, outlook);
  if (!changes) return 0;
  if (!plan.menu_ok || !plan.backups_ok) return 1;
  return strict && !plan.patch_ok ? EXIT_PATCH_FAILED : 0;
}
