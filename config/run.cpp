// The steps of a run and its two file records.
#include "config/run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/color_chart.h"
#include "config/dialogue.h"
#include "config/save_plan.h"
#include "drive/dos_path.h"
#include "drive/drive_map.h"
#include "menu/menu_file.h"
#include "menu/menu_run.h"
#include "os/messages.h"
#include "os/std_streams.h"
#include "pc/machine.h"
#include "resident/resident_config.h"
#include "text/dos_name.h"
#include "screen/screen_state.h"
#include "screen/window.h"

RunFiles run_files;

namespace {

// A folder of the menu file's name that could not be resolved (its errno),
// told once the screen is up; 0 when none.
int unresolved_errno = 0;

bool json_output = false;

}  // namespace

bool resident_is_menu_file() { return file_record_same(run_files.resident, run_files.menu); }

void resolve_resident_program() { file_record_resolve(resident_program_path, &run_files.resident); }

int usage_error(const char* format, int length, const char* argument) {
  warn(format, length, argument);
  std::fputs("Try 'kxconfig --help' for more information.\n", stderr);
  return EXIT_USAGE;
}

void keep_stdout_for_json() {
  json_output = true;
  set_fatal_on_stderr();
}

void refuse_setting(const char* refusal) {
  static char reason[512];
  std::snprintf(reason, sizeof reason, "%s", refusal);
  size_t length = std::strlen(reason);
  if (length > 0 && reason[length - 1] == '.') reason[length - 1] = '\0';
  if (json_output) {
    warn("%s", reason);
    std::exit(1);
  }
  note_reason(nullptr, reason);
  fatal(refusal);
}

void warn_extra_arguments(const Options& options) {
  for (int i = 0; i < options.extra_count; ++i)
    warn("warning: %s: extra argument ignored; only %s is configured", options.extra_names[i], options.menu_file);
}

int check_settings(const Options& options, BackupKind* backups) {
  // --show opens the images only to read them, beside a run that configures.
  if (options.show) drive_images_for_reading();
  if (const char* refusal = check_drive_variables()) refuse_setting(refusal);
  bool usage;
  const char* refusal = choose_backup_kind(options.backup, options.backup_control, std::getenv("KXCONFIG_BACKUP"),
                                           std::getenv("VERSION_CONTROL"), backups, &usage);
  if (!refusal) return 0;
  if (!usage) refuse_setting(refusal);
  return usage_error("%.*s", static_cast<int>(std::strlen(refusal)), refusal);
}

void start_machine() {
  if (const char* refusal = pc_machine_start()) refuse_setting(refusal);
}

void resolve_command_line_name(const char* given, FileRecord* record) {
  file_record_resolve(given, record);
  static char dos_path[DOS_HOST_PATH_SIZE];
  if (record->found || !dos_path_from_command_line(given, dos_path, sizeof dos_path)) return;
  file_record_resolve(dos_path, record);
  if (!record->found) file_record_resolve(given, record);
}

void resolve_menu_file(const char* given, bool verbose) {
  // A menu file name that does not open on the host as it stands is a DOS
  // path through the drive map; inside an image, its DOS name is both the
  // file that is opened and the name that the resident program gets. On a
  // drive folder the resident program gets the host file's DOS name, which
  // it can open under DOS; the limit of 64 characters is on that name.
  FileRecord& menu = run_files.menu;
  resolve_command_line_name(given, &menu);
  const char* name = menu.path;
  static char dos_name[DOS_HOST_PATH_SIZE];
  int on_drive = menu.in_image && menu.found ? (std::snprintf(dos_name, sizeof dos_name, "%s", name), 1)
                                             : dos_name_of(name, dos_name, sizeof dos_name);
  unresolved_errno = on_drive == DOS_NAME_UNRESOLVED ? (errno ? errno : EIO) : 0;
  const char* resident_name = on_drive == 1 ? dos_name : name;
  if (verbose) {
    if (on_drive == 1)
      warn("menu file: %s (the resident program gets %s)", name, dos_name);
    else
      warn("menu file: %s", name);
  }
  static_assert(sizeof resident_config.menu_path == HEADER_LINE_SIZE);
  const char* too_long = on_drive == -1 ? name : set_menu_file_names(name, resident_name, resident_config.menu_path);
  if (too_long) {
    note_reason(too_long, "name longer than 64 characters");
    fatal_with("Menu file name longer than 64 characters: %s", too_long);
  }
}

void show_title() {
  screen_init();
  open_main_window(WINDOW_CLEAR);
  window_print(0, 0, 29, "KX Menu Configuration");
}

void load_files() {
  // A folder that cannot be resolved cannot be trusted to open either.
  if (unresolved_errno) {
    errno = unresolved_errno;
    note_errno(menu_file_name);
    fatal_with("Unable to open menu file: %s", menu_file_name);
  }
  load_menu_file(&run_files.menu);
  resolve_resident_program();
}

void show_chart() {
  show_color_chart();
  window_set_cursor(0, 14, 0);
  // The screen first, so that the warnings stand below it on a terminal.
  pc_display_refresh();
}

void take_colors_before(bool wanted, ColorSnapshot* before) {
  if (wanted && take_color_snapshot(before) != 0) {
    note_reason(menu_file_name, "not enough memory");
    fatal("Not enough memory.");
  }
}

namespace {

// An image that another program holds under a lock (an emulator running
// from it) is written into by neither the save nor the patch: the save
// stops before a backup or either file is written.
void refuse_if_image_held(const FileRecord& record) {
  if (!record.found || !record.in_image) return;
  if (const char* refusal = drive_image_held_elsewhere(record.drive)) {
    note_reason(nullptr, refusal);
    fatal_with("Unable to write menu file: %s", menu_file_name);
  }
}

}  // namespace

int save_run(const SavePlan& plan, const Options& options) {
  // The backups copy the files by their names: the menu file must still be
  // the one loaded before anything is copied (the save checks it again).
  if (const char* changed = file_record_changed(run_files.menu)) {
    note_reason(menu_file_name, make_message("%s; nothing was written", changed));
    fatal_with("Unable to write menu file: %s", menu_file_name);
  }
  refuse_if_image_held(run_files.menu);
  refuse_if_image_held(run_files.resident);
  // The backups are the plan's: when it found that none can be made, the
  // save stops as the warning and a dry run said it would.
  if (plan.backups != BACKUP_NONE && !plan.backups_ok) {
    note_reason(plan.backup_subject, plan.backup_reason);
    fatal_with("Unable to make backup: %s", plan.backup_subject);
  }
  make_backups(plan.backups, plan.menu_backup, plan.resident_backup, options.verbose);
  int status = save_and_configure() != 0 && options.strict ? EXIT_PATCH_FAILED : 0;
  // After the outcome line: where the resident program was found, with
  // --verbose; why it could not be configured, always.
  if (run_files.resident.found && options.verbose) warn("resident program: %s", run_files.resident.path);
  tell_reason();
  return status;
}

void report_images() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    uint64_t bytes_read, bytes_written;
    if (drive_image_counts(letter, &bytes_read, &bytes_written))
      warn("drive %c: image %s: %llu bytes read, %llu bytes written", letter, drive_setting(letter),
           static_cast<unsigned long long>(bytes_read), static_cast<unsigned long long>(bytes_written));
  }
}

int finish_output(int status) {
  // A failed write to standard output is told once; a failed patch under
  // --strict keeps its own status.
  return os_stdout_finish() != 0 && status == 0 ? 1 : status;
}
