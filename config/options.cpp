// The command line: options, then the menu file name.
#include "config/options.h"

#include <cstring>

const char USAGE_TEXT[] =
    "Usage: kxconfig [OPTION]... [--] [MENU-FILE]\n"
    "Set the colors of every menu in MENU-FILE (default kx.mnu) and the mouse and\n"
    "behavior options of the resident menu program, whose path the menu file\n"
    "records.\n"
    "The eight questions are answered on standard input, one line each; an empty\n"
    "answer keeps the current value (for the mouse questions, the built-in default).\n"
    "\n"
    "Options (only before MENU-FILE):\n"
    "  --help       print this help and exit\n"
    "  --version    print the version and exit\n"
    "  --verbose    name the menu file and the resident program's host file on\n"
    "               standard error\n"
    "  --strict     end with exit status 3 when the resident program could not be\n"
    "               configured\n"
    "  --           end of options (for a menu file whose name begins with a dash)\n"
    "\n"
    "Environment:\n"
    "  KXCONFIG_DRIVE_A .. KXCONFIG_DRIVE_Z\n"
    "               host folder of a DOS drive: a path such as C:\\MENU\\KXRES.EXE in\n"
    "               the menu file is found in $KXCONFIG_DRIVE_C, names matched\n"
    "               without regard to case\n"
    "  KXCONFIG_ADAPTER   emulated display adapter: vga (default), ega, mcga, cga,\n"
    "                     mda\n"
    "  KXCONFIG_MODE      video mode found at start, decimal or 0x hex (default 3,\n"
    "                     7 on mda)\n"
    "  KXCONFIG_ROWS      text rows: 25 (default), 43 (ega, vga), 50 (vga)\n"
    "  KXCONFIG_SCREEN_DUMP  file that receives the screen's cells at the end\n"
    "  KXCONFIG_DISPLAY   terminal or none: show the screen on the terminal or not\n"
    "                     (default: terminal when standard output is one)\n"
    "  KXCONFIG_COLORS    16, 24bit or mono: the terminal's colors\n"
    "  NO_COLOR           when set and not empty, no colors are sent\n"
    "  COLORTERM          truecolor or 24bit: 24-bit colors\n"
    "  TERM               the terminal; dumb or unset: no screen\n"
    "  LC_ALL, LC_CTYPE, LANG\n"
    "                     the locale; when it is not UTF-8, the screen's lines,\n"
    "                     blocks and accented letters are drawn in plain ASCII\n"
    "\n"
    "Exit status:\n"
    "  0  the run reached its end (a failed patch too, unless --strict)\n"
    "  1  the menu file could not be loaded or saved, or a setting is wrong\n"
    "  2  an option was not understood\n"
    "  3  with --strict: the resident program was not configured\n"
    "  128+n  ended by signal n; an interrupted save leaves the menu file whole\n";

int parse_options(int argc, char** argv, Options* options) {
  *options = Options{false, false, false, false, DEFAULT_MENU_FILE_NAME, nullptr};
  int i = 1;
  for (; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strncmp(argument, "--", 2) != 0) break;
    if (std::strcmp(argument, "--") == 0) {
      ++i;
      break;
    }
    if (std::strcmp(argument, "--help") == 0) {
      options->help = true;
    } else if (std::strcmp(argument, "--version") == 0) {
      options->version = true;
    } else if (std::strcmp(argument, "--verbose") == 0) {
      options->verbose = true;
    } else if (std::strcmp(argument, "--strict") == 0) {
      options->strict = true;
    } else {
      options->unknown_option = argument;
      return -1;
    }
  }
  if (i < argc) options->menu_file = argv[i];
  return 0;
}
