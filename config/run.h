// The steps of one run, in the order main takes them, and the run's two
// files: the menu file, resolved once from the command line before the
// load, and the resident program, resolved once from the menu file's header
// right after it. Every later step takes these records and looks no name up
// again.
#pragma once

#include "config/backup.h"
#include "config/options.h"
#include "drive/file_record.h"
#include "report/settings_report.h"

struct RunFiles {
  FileRecord menu;
  FileRecord resident;
};

extern RunFiles run_files;

// Whether the resident program is the menu file itself (which the patch
// never writes).
bool resident_is_menu_file();
// Resolves resident_program_path (the menu file's header, once loaded) into
// run_files.resident.
void resolve_resident_program();

// A command line that is not understood: the refusal (a format whose one
// %.*s the length bytes of argument fill) and the pointer to --help on
// standard error. Returns EXIT_USAGE.
int usage_error(const char* format, int length, const char* argument);

// From now on standard output holds JSON or nothing (--json): every
// message of a failure goes to standard error alone.
void keep_stdout_for_json();

// Ends the run on a setting that is wrong: its message on standard output,
// and the same words as the reason on standard error (after
// keep_stdout_for_json, those words alone).
[[noreturn]] void refuse_setting(const char* refusal);

// A warning for each name after the menu file, which is not configured.
void warn_extra_arguments(const Options& options);

// Checks every KXCONFIG_ setting and chooses the backups' kind. Returns 0,
// or the exit status of a refusal of the command line (a wrong setting ends
// the run through refuse_setting).
int check_settings(const Options& options, BackupKind* backups);

// Starts the emulated PC, or ends the run on a setting it refuses.
void start_machine();

// file_record_resolve for a name from the command line: a name that is not
// found as it stands and begins with a drive letter may write '/' for '\'
// ("C:/MENU/KX.MNU"). The record names the name as given when neither form
// is found.
void resolve_command_line_name(const char* given, FileRecord* record);

// Resolves the menu file's name once (run_files.menu) and sets the names
// the run uses: the menu file's, and the one the resident program gets (its
// DOS name on a drive, limited to 64 characters). With verbose, both on
// standard error. A name too long ends the run.
void resolve_menu_file(const char* name, bool verbose);

// The screen with its title.
void show_title();

// Loads the menu file of run_files.menu (ending the run on a failure) and
// resolves the resident program that it names.
void load_files();

// The color chart, and the screen brought up to date on the terminal.
void show_chart();

// The colors as loaded, for the lines that tell what a save would change,
// when wanted. Ends the run when no memory is left.
void take_colors_before(bool wanted, ColorSnapshot* before);

// The save that a "y" asks for: the backups, the menu file, the patch and
// their outcome lines, each step checking that what it finds is still what
// the plan was made from (the records of run_files). Returns the exit status.
struct SavePlan;
int save_run(const SavePlan& plan, const Options& options);

// With --verbose, at the end: what the run read from and wrote to each
// image drive.
void report_images();

// The end of the run: standard output finished; an output that could not
// be written whole turns a status of 0 into 1.
int finish_output(int status);
