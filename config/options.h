// The command line: options, then the menu file name.
#pragma once

constexpr char DEFAULT_MENU_FILE_NAME[] = "kx.mnu";

struct Options {
  bool help;                  // --help: the usage and the environment, then exit 0
  bool version;               // --version: the version, then exit 0
  bool verbose;               // --verbose: the files used, on standard error
  bool strict;                // --strict: a failed patch ends with exit status 3
  const char* menu_file;      // the first argument that is no option, or DEFAULT_MENU_FILE_NAME
  const char* unknown_option; // the first option not understood, or nullptr
};

constexpr int EXIT_USAGE = 2;         // an option not understood
constexpr int EXIT_PATCH_FAILED = 3;  // with --strict: the resident program was not configured

// Reads argv[1..argc-1]. Options count only before the menu file name; "--"
// ends them, so that a name may begin with a dash; a lone "-" and names with
// one dash are file names. Arguments after the menu file name are ignored.
// Returns 0, or -1 with unknown_option set to the first argument that starts
// with "--" and is no option (the rest of the record then holds what was read
// before it).
int parse_options(int argc, char** argv, Options* options);

// The text of --help: the command line, every option, every environment
// variable and the exit statuses, ending in a line end.
extern const char USAGE_TEXT[];
