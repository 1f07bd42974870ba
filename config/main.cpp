// kxconfig: sets the colors of every menu in a menu file and the mouse and
// behavior options that the resident menu program carries in its own
// executable, through eight questions on the console.
//
// A run goes once from start to end: the emulated PC, the menu file name,
// the screen, the menu file, the color chart, the questions, and only after
// the user confirms, the save and the patch.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/color_chart.h"
#include "config/dialogue.h"
#include "config/early_warnings.h"
#include "drive/dos_path.h"
#include "drive/drive_map.h"
#include "config/options.h"
#include "config/preview.h"
#include "resident/resident_config.h"
#include "menu/menu_file.h"
#include "menu/menu_run.h"
#include "os/messages.h"
#include "os/signals.h"
#include "os/std_streams.h"
#include "pc/machine.h"
#include "screen/screen_state.h"
#include "screen/window.h"

namespace {

// After the outcome line: where the resident program was found, with
// --verbose; why it could not be configured, always.
void report_resident_program(const Options& options, const DosPathResult& found) {
  if (found.status == DOS_PATH_FOUND && options.verbose) warn("resident program: %s", found.host_path);
  tell_reason();
}

// Ends the run on a setting that is wrong: its message on standard output,
// and the same words as the reason on standard error.
[[noreturn]] void refuse_setting(const char* refusal) {
  static char reason[512];
  std::snprintf(reason, sizeof reason, "%s", refusal);
  size_t length = std::strlen(reason);
  if (length > 0 && reason[length - 1] == '.') reason[length - 1] = '\0';
  note_reason(nullptr, reason);
  fatal(refusal);
}

// With --verbose, at the end: what the run read from and wrote to each
// image drive.
void report_images() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    uint64_t bytes_read, bytes_written;
    if (drive_image_counts(letter, &bytes_read, &bytes_written))
      warn("drive %c: image %s: %llu bytes read, %llu bytes written", letter, drive_setting(letter),
           static_cast<unsigned long long>(bytes_read), static_cast<unsigned long long>(bytes_written));
  }
}

}  // namespace

int main(int argc, char** argv) {
  os_streams_open();
  os_signals_install();
  set_fatal_hook(pc_display_before_fatal);

  // Options are taken before the PC starts, so that those that only print
  // (help, version) never touch the screen, and before any setting is
  // checked, so that they work whatever the environment holds.
  Options options;
  if (parse_options(argc, argv, &options) != 0) {
    warn(options.refusal, options.refused_length, options.refused_argument);
    std::fputs("Try 'kxconfig --help' for more information.\n", stderr);
    return EXIT_USAGE;
  }
  if (options.help) {
    print_usage(stdout);
    return os_stdout_finish();
  }
  if (options.version) {
    std::printf("kxconfig %s\n", KXCONFIG_VERSION);
    return os_stdout_finish();
  }
  if (options.json && !options.show) {
    warn("option '--json' goes with --show");
    std::fputs("Try 'kxconfig --help' for more information.\n", stderr);
    return EXIT_USAGE;
  }
  for (int i = 0; i < options.extra_count; ++i)
    warn("warning: %s: extra argument ignored; only %s is configured", options.extra_names[i], options.menu_file);

  // Every KXCONFIG_ setting is checked before anything is shown or opened.
  if (const char* refusal = check_drive_variables()) refuse_setting(refusal);
  BackupKind backups;
  bool usage;
  if (const char* refusal = choose_backup_kind(options.backup, options.backup_control, std::getenv("KXCONFIG_BACKUP"),
                                               std::getenv("VERSION_CONTROL"), &backups, &usage)) {
    if (!usage) refuse_setting(refusal);
    warn("%s", refusal);
    std::fputs("Try 'kxconfig --help' for more information.\n", stderr);
    return EXIT_USAGE;
  }
  // --show needs neither the screen nor the PC behind it.
  if (options.show) {
    int status = run_show(options.menu_file, options.json);
    // Output that could not be written whole is a failure, as for a run.
    return os_stdout_finish() != 0 && status == 0 ? 1 : status;
  }
  if (const char* refusal = pc_machine_start()) refuse_setting(refusal);

  // On a drive the resident program gets the menu file's DOS name, which it
  // can open under DOS; the limit of 64 characters is on that name.
  // A menu file name that does not open on the host as it stands is a DOS
  // path through the drive map; inside an image, its DOS name is both the
  // file that is opened and the name that the resident program gets.
  const char* name = options.menu_file;
  static char dos_name[DOS_HOST_PATH_SIZE];
  static DosPathResult menu_found;
  if (find_host_path(name, &menu_found) == 0 && !menu_found.as_it_stands) name = menu_found.host_path;
  int on_drive = menu_found.in_image && menu_found.status == DOS_PATH_FOUND
                     ? (std::snprintf(dos_name, sizeof dos_name, "%s", name), 1)
                     : dos_name_of(name, dos_name, sizeof dos_name);
  int unresolved_errno = errno;
  const char* resident_name = on_drive == 1 ? dos_name : name;
  if (options.verbose) {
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

  screen_init();
  open_main_window(WINDOW_CLEAR);
  window_print(0, 0, 29, "KX Menu Configuration");
  // A folder that cannot be resolved cannot be trusted to open either.
  if (on_drive == DOS_NAME_UNRESOLVED) {
    errno = unresolved_errno;
    note_errno(name);
    fatal_with("Unable to open menu file: %s", name);
  }
  load_menu_file();
  show_color_chart();
  window_set_cursor(0, 14, 0);
  // The screen first, so that the warnings stand below it on a terminal.
  pc_display_refresh();
  warn_before_questions(backups);

  Answers answers;
  ask_questions(&answers);
  // The colors as loaded, for the lines that tell what a save would change.
  bool summary = summary_wanted();
  static ColorSnapshot before;
  if ((summary || options.dry_run) && take_color_snapshot(&before) != 0) {
    note_reason(menu_file_name, "not enough memory");
    fatal("Not enough memory.");
  }
  apply_answers(&answers);
  if (summary) print_save_summary(before, backups);
  int status = 0;
  if (ask_save()) {
    if (options.dry_run) {
      status = finish_dry_run(before, options.strict, backups);
    } else {
      make_backups(backups, options.verbose);
      static DosPathResult found;
      if (save_and_configure(&found) != 0 && options.strict) status = EXIT_PATCH_FAILED;
      report_resident_program(options, found);
    }
  }
  if (options.verbose) report_images();

  pc_display_refresh();
  // A failed write to standard output is told once; a failed patch under
  // --strict keeps its own status.
  if (os_stdout_finish() != 0 && status == 0) status = 1;
  return status;
}
