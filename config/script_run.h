// A run from a script: --set and --apply. No screen and no question: the
// settings asked for are read and checked, applied over what the menu file
// and the resident program's block hold now, and saved, with the outcome
// lines of a confirmed save.
#pragma once

#include "config/backup.h"
#include "config/options.h"

// Runs the settings of options (its --apply file, then its --set texts, a
// later one winning) on its menu file. A setting that is not understood or
// does not fit the files ends the run with EXIT_USAGE before anything is
// written; settings that the files hold already write nothing ("kxconfig:
// nothing to change" on standard error). With dry_run, the changes are told
// (with json, as one JSON object) and nothing is written. Returns the exit
// status; failures to load or save end the run through fatal.
int run_script(const Options& options, BackupKind backups);
