// The command line: options anywhere (GNU style, through getopt_long), then
// the menu file name.
#pragma once

#include <cstdio>

constexpr char DEFAULT_MENU_FILE_NAME[] = "kx.mnu";

struct Options {
  bool help;                  // -h, --help: the usage and the environment, then exit 0
  bool version;               // -V, --version: the version, then exit 0
  bool verbose;               // -v, --verbose: the files used, on standard error
  bool strict;                // --strict: a failed patch ends with exit status 3
  bool show;                  // --show: print the current settings, change nothing
  bool json;                  // --json: --show prints one JSON object
  bool dry_run;               // -n, --dry-run: at a "y" to the save, tell the changes, write nothing
  bool backup;                // --backup[=CONTROL]: keep the old files before the save
  const char* backup_control; // CONTROL of --backup, or nullptr
  const char* apply_file;     // --apply FILE: the settings of FILE ("-": standard input), or nullptr
  const char* const* settings;  // --set KEY=VALUE: the texts, in their order on the command line
  int setting_count;
  bool reports;               // the run prints a report (--show, or --dry-run with --set or --apply)
  const char* menu_file;      // the first argument that is no option, or DEFAULT_MENU_FILE_NAME
  char** extra_names;         // the arguments after menu_file that are no options (not configured)
  int extra_count;            // how many extra_names there are
  // When the command line is refused: the reason, a format with one %.*s
  // that the refused_length bytes of refused_argument fill ("unknown option
  // '%.*s'"); nullptr otherwise.
  const char* refusal;
  const char* refused_argument;
  int refused_length;
  char refused_short[3];      // "-x" for an unknown short option; refused_argument may point here
};

constexpr int EXIT_USAGE = 2;         // an option not understood
constexpr int EXIT_PATCH_FAILED = 3;  // with --strict: the resident program was not configured

// One option of the command line. Adding an option is one entry in the table
// of options.cpp: its long name, its short letter (0: none), whether it takes
// an argument (no_argument, required_argument or optional_argument, as
// getopt_long counts them), the field it sets, and its lines for --help.
struct OptionEntry {
  const char* long_name;
  char short_name;
  int has_argument;
  bool Options::*flag;           // set to true when the option is given, or nullptr
  const char* Options::*value;   // set to the option's argument (nullptr when none), or nullptr
  bool stops_parsing;            // help and version: the arguments after it are not looked at
  bool Options::*goes_with;      // an option it is given only with (--json with --show), or nullptr
  const char* goes_with_name;    // that option's long name, for the refusal
  const char* help_argument;     // shown after the long name in --help ("[=CONTROL]"), or ""
  const char* help;              // its description in --help, lines of at most 56 characters
                                 // parted by '\n'
  // An option that may be given again and again: called with each argument.
  void (*collect)(Options* options, const char* argument) = nullptr;
};

extern const OptionEntry OPTION_TABLE[];
extern const int OPTION_COUNT;

// Reads argv[1..argc-1] with getopt_long: options may stand anywhere, in
// their short or long form (long ones also as a unique beginning), and
// argument permutation moves them before the names (argv's order changes);
// "--" ends them, so that a name may begin with a dash; a lone "-" is a
// name. The first name is the menu file, later ones are extra_names. -h or
// -V stops the reading at once, so that whatever follows it is not looked at.
// An option given without the one it goes with is refused ("option
// '--json' goes with --show").
// Returns 0, or -1 with refusal and refused_argument set (the record then
// holds what was read before); prints nothing.
int parse_options(int argc, char** argv, Options* options);

// Writes the text of --help to out: the command line, every option of the
// table with its short form, every environment variable and the exit
// statuses.
void print_usage(std::FILE* out);
