// Seeing before writing: --show, the summary before the save question on a
// terminal, and the end of a dry run. None of them writes a file.
#pragma once

#include "config/save_plan.h"
#include "report/settings_report.h"

// --show: loads the menu file name and prints the current settings on
// standard output, in text form or, with json, as one JSON object; no screen,
// no question. Returns the exit status: 0 when the menu file was read (a
// resident program that cannot be read is shown as such), 1 when it could
// not be loaded (its message on standard output in text form, on standard
// error with json, so that standard output holds JSON or nothing).
int run_show(const char* name, bool json);

// Whether the summary before the save question is shown: standard input
// and standard output are both terminals.
bool summary_wanted();

// The changes that a "y" would make (see print_changes), through the
// console, with the backups that the plan would make.
void print_save_summary(const ColorSnapshot& before, const SavePlan& plan);

// What a dry run prints in place of the save's lines: the changes (with the
// backups that the plan would make) and "Nothing written (dry run).";
// a save that the plan says would fail ends the run through fatal with the
// line the save would end with. Returns the exit status that the saving run
// would end with: 0, or with strict EXIT_PATCH_FAILED when the plan says
// that the resident program cannot be patched.
int finish_dry_run(const ColorSnapshot& before, bool strict, const SavePlan& plan);

// The dry run of --set and --apply with --json: the changes (changes false:
// there is nothing to change) and what the plan says the save, the patch
// and the backups would meet, as one JSON object on standard output
// (print_dry_run_json). Returns the exit status that the saving run would
// end with: 1 when the save or a backup would fail, with strict
// EXIT_PATCH_FAILED when the resident program could not be patched, else 0.
int finish_dry_run_json(const ColorSnapshot& before, bool strict, const SavePlan& plan, bool changes);
