// The command line: the table of options, its reading through getopt_long,
// and the text of --help.
#include "config/options.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "os/std_streams.h"

namespace {

// The texts of --set, in their order.
std::vector<const char*> setting_texts;

// The array is published again after each push, because a growing vector may move its storage and
// leave the old data() pointer dangling. Only the pointers are stored, so the texts must outlive
// the record, and the next parse_options call clears the list.
void collect_setting(Options* options, const char* text) {
  setting_texts.push_back(text);
  options->settings = setting_texts.data();
  options->setting_count = static_cast<int>(setting_texts.size());
}

}  // namespace

// An entry's position is its identity: getopt_long reports entry i as LONG_ONLY + i, and --help
// lists the entries in this order. Fields are filled by position. An entry may act through flag,
// value or collect, or several of them, as --backup sets both a flag and a value.
const OptionEntry OPTION_TABLE[] = {
    {"help", 'h', no_argument, &Options::help, nullptr, true, nullptr, nullptr, "", "print this help and exit"},
    {"version", 'V', no_argument, &Options::version, nullptr, true, nullptr, nullptr, "", "print the version and exit"},
    {"verbose", 'v', no_argument, &Options::verbose, nullptr, false, nullptr, nullptr, "",
     "name the menu file and the resident program's host\nfile on standard error"},
    {"strict", 0, no_argument, &Options::strict, nullptr, false, nullptr, nullptr, "",
     "end with exit status 3 when the resident program\ncould not be configured"},
    {"show", 0, no_argument, &Options::show, nullptr, false, nullptr, nullptr, "",
     "print the menus' colors and the resident program's\noptions, change nothing"},
    {"json", 0, no_argument, &Options::json, nullptr, false, &Options::reports, "show, or with --dry-run and --set or --apply", "",
     "with --show, or --dry-run and --set or --apply:\nprint them as one JSON object"},
    {"dry-run", 'n', no_argument, &Options::dry_run, nullptr, false, nullptr, nullptr, "",
     "ask as usual, but at a \"y\" to the save print what\nwould change and write nothing"},
    {"backup", 0, optional_argument, &Options::backup, &Options::backup_control, false, nullptr, nullptr, "[=CONTROL]",
     "before the save, keep a copy of each old file (of\nthe resident program only when it will be patched):\nCONTROL simple: NAME~, numbered: NAME.~N~, existing:\nnumbered if there are numbered ones, none: no copy"},
    {"set", 0, required_argument, nullptr, nullptr, false, nullptr, nullptr, " KEY=VALUE",
     "no questions, no screen: set KEY to VALUE and save\n(again for more keys); KEY is a --show --json name:\nbackground, selection, hot_key, description_line\n(every menu; menu.N.KEY for menu N alone),\nupdown_damping, leftright_damping (0-9),\nallow_mouse_outside, keep_last_pick (yes/no);\nonly the settings named change",
     collect_setting},
    {"apply", 0, required_argument, nullptr, &Options::apply_file, false, nullptr, nullptr, " FILE",
     "as --set, with the settings of the JSON object in\nFILE (- for standard input) as --show --json prints\nit, or any part of it"},
};
const int OPTION_COUNT = sizeof OPTION_TABLE / sizeof OPTION_TABLE[0];

namespace {

// Sizes the two static arrays in parse_options. The table must not grow past it: later entries
// would still be listed by print_usage but never handed to getopt_long.
constexpr int MAX_OPTIONS = 32;
// Lies above every character code, so one return value tells a short letter from a long option:
// 'n' comes back as itself, --dry-run (entry 6) as 262.
constexpr int LONG_ONLY = 256;  // getopt_long's value for table entry i is LONG_ONLY + i

// The table entry whose long name is name (up to an '='), or whose long name
// name uniquely begins; -1 when none, -2 when several begin so.
int find_long(const char* name) {
  // Cuts off an attached argument, so "backup=simple" is compared by its first 6 characters only.
  size_t length = std::strcspn(name, "=");
  int found = -1;
  for (int i = 0; i < OPTION_COUNT; ++i) {
    if (std::strncmp(OPTION_TABLE[i].long_name, name, length) != 0) continue;
    // A full match wins at once, even over earlier entries that merely begin the same way. The
    // index is in bounds because the comparison above proved the long name has at least length
    // characters.
    if (OPTION_TABLE[i].long_name[length] == '\0') return i;
    // The first partial match stores its index and a second turns it into -2, which further
    // matches keep: "vers" gives version, while "s" fits strict, show and set and gives -2.
    found = found == -1 ? i : -2;
  }
  return found;
}

// Entries without a letter hold 0 and are skipped, so a letter of 0 finds nothing.
int find_short(int letter) {
  for (int i = 0; i < OPTION_COUNT; ++i)
    if (OPTION_TABLE[i].short_name != 0 && OPTION_TABLE[i].short_name == letter) return i;
  return -1;
}

// Always returns -1, so that a caller can refuse and return in one statement. A length of 0 means
// the whole argument. Both pointers are kept, not copied, so they must stay valid until the
// refusal is printed: literals, argv words, the record's own refused_short or a static buffer.
int refuse(Options* options, const char* reason, const char* argument, size_t length = 0) {
  options->refusal = reason;
  options->refused_argument = argument;
  options->refused_length = static_cast<int>(length ? length : std::strlen(argument));
  return -1;
}

// The refusal for what getopt_long did not accept: argument is the word it
// stood in, letter the short option (0 for a long one).
int refuse_option(Options* options, const char* argument, int letter, bool missing_argument) {
  // getopt_long tells only that a word was refused, so the reason is worked out by looking the
  // name up again. A null argument means a short option and goes to the part below.
  if (argument && std::strncmp(argument, "--", 2) == 0) {
    int index = find_long(argument + 2);
    if (index == -2) return refuse(options, "option '%.*s' is ambiguous", argument);
    if (index >= 0 && missing_argument) return refuse(options, "option '%.*s' requires an argument", argument);
    // A known option that lacks nothing and takes no argument can only have been refused for an
    // attached one. The length stops at the '=', so "--help=x" is reported as '--help'.
    if (index >= 0 && OPTION_TABLE[index].has_argument == no_argument)
      return refuse(options, "option '%.*s' takes no argument", argument, std::strcspn(argument, "="));
    return refuse(options, "unknown option '%.*s'", argument);
  }
  // The text is built inside the record because a letter may come from a cluster such as -vx and
  // has no word of its own. refused_argument then points into this same record, so a copy of it
  // would still refer to the original.
  options->refused_short[0] = '-';
  options->refused_short[1] = static_cast<char>(letter);
  options->refused_short[2] = '\0';
  if (missing_argument) return refuse(options, "option '%.*s' requires an argument", options->refused_short);
  return refuse(options, "unknown option '%.*s'", options->refused_short);
}

}  // namespace

// Works in three stages: the tables for getopt_long are built from OPTION_TABLE, each option is
// stored through its entry's member pointers, and rules between options are checked only after the
// loop, so that their order on the command line does not matter. Names are taken last.
int parse_options(int argc, char** argv, Options* options) {
  *options = Options{false,   false,   false, false, false, false, false, false, nullptr, nullptr, nullptr, 0,
                     false,   DEFAULT_MENU_FILE_NAME, argv + argc, 0, nullptr, nullptr, 0, {}};
  setting_texts.clear();
  static option long_options[MAX_OPTIONS + 1];
  // Room for the leading ':', a letter and up to two colons for each entry, and the final NUL.
  // With the present table the string becomes ":hVvn".
  static char short_options[1 + 3 * MAX_OPTIONS + 1];
  char* s = short_options;
  *s++ = ':';  // a missing argument is told apart from an unknown option
  for (int i = 0; i < OPTION_COUNT && i < MAX_OPTIONS; ++i) {
    const OptionEntry& entry = OPTION_TABLE[i];
    // The null flag pointer makes getopt_long return the last field instead of storing it
    // somewhere.
    long_options[i] = option{entry.long_name, entry.has_argument, nullptr, LONG_ONLY + i};
    if (entry.short_name == 0) continue;
    *s++ = entry.short_name;
    // In getopt's notation one colon after a letter means a required argument and two an optional
    // one.
    if (entry.has_argument != no_argument) *s++ = ':';
    if (entry.has_argument == optional_argument) *s++ = ':';
  }
  *s = '\0';
  // getopt_long finds the end of the table by this all-zero entry, hence the one extra element in
  // the array.
  long_options[OPTION_COUNT < MAX_OPTIONS ? OPTION_COUNT : MAX_OPTIONS] = option{nullptr, 0, nullptr, 0};

  opterr = 0;  // the entry point prints the refusal in the program's own words
  optind = 0;  // a full start, also if an earlier call read another vector
  for (;;) {
    int got = getopt_long(argc, argv, short_options, long_options, nullptr);
    if (got == -1) break;
    if (got == '?' || got == ':') {
      // For a long option getopt_long has moved past its word and optopt is
      // 0 (unknown, ambiguous) or the option's value; for a short one optopt
      // holds the letter.
      bool is_long = optopt == 0 || optopt >= LONG_ONLY;
      // The bounds keep the index inside argv. A short option passes nullptr, which makes
      // refuse_option build its text from the letter.
      const char* word = is_long && optind > 0 && optind <= argc ? argv[optind - 1] : nullptr;
      return refuse_option(options, word, optopt, got == ':');
    }
    // Both forms end at the same entry: -n through find_short and --dry-run through subtraction
    // each give 6.
    int index = got >= LONG_ONLY ? got - LONG_ONLY : find_short(got);
    if (index < 0 || index >= OPTION_COUNT) return refuse_option(options, nullptr, got, false);
    const OptionEntry& entry = OPTION_TABLE[index];
    // A second file would silently drop the settings of the first.
    if (entry.value == &Options::apply_file && options->apply_file)
      return refuse(options, "option '%.*s' may be given only once", "--apply");
    if (entry.flag) options->*entry.flag = true;
    // optarg is null when an optional argument is absent, so the last --backup wins:
    // "--backup=numbered --backup" leaves backup_control null. The argument must be attached with
    // '='; in "--backup simple" the second word is a name.
    if (entry.value) options->*entry.value = optarg;
    if (entry.collect) entry.collect(options, optarg);
    // Returns before the checks between options, so "--json --help" prints the help instead of
    // being refused. menu_file keeps its default.
    if (entry.stops_parsing) return 0;
  }
  bool scripted = options->setting_count > 0 || options->apply_file;
  // main handles --show first and returns, so settings given with it would be ignored without a
  // word.
  if (options->show && scripted) return refuse(options, "option '%.*s' goes with neither --set nor --apply", "--show");
  // Must be set before the loop below, because --json names this field as the one it goes with.
  // "--dry-run --json" alone leaves it false and is refused; adding --set makes it true.
  options->reports = options->show || (options->dry_run && scripted);
  for (int i = 0; i < OPTION_COUNT; ++i) {
    const OptionEntry& entry = OPTION_TABLE[i];
    if (!entry.goes_with || !entry.flag || !(options->*entry.flag) || options->*entry.goes_with) continue;
    // Static because options->refusal keeps pointing at it after the return.
    static char refusal[96];
    // The doubled percent sign leaves a %.*s in the result for the option's name to fill later.
    // The finished text is itself a format, so goes_with_name must not contain a percent sign.
    std::snprintf(refusal, sizeof refusal, "option '--%%.*s' goes with --%s", entry.goes_with_name);
    return refuse(options, refusal, entry.long_name);
  }
  // Permutation has left the names from optind on. For "kxconfig a.mnu -v b.mnu" argc is 4 and
  // optind ends at 2, so a.mnu is the menu file and extra_count is 4 - 2 - 1 = 1.
  if (optind < argc) {
    options->menu_file = argv[optind];
    options->extra_names = argv + optind + 1;
    options->extra_count = argc - optind - 1;
  }
  return 0;
}

void print_usage(std::FILE* out) {
  os_fputs(
      "Usage: kxconfig [OPTION]... [--] [MENU-FILE]\n"
      "  or:  kxconfig [OPTION]... --set KEY=VALUE... | --apply FILE [MENU-FILE]\n"
      "Set the colors of every menu in MENU-FILE (default kx.mnu) and the mouse and\n"
      "behavior options of the resident menu program, whose path the menu file\n"
      "records.\n"
      "The eight questions are answered on standard input, one line each; an empty\n"
      "answer keeps the current value (for the mouse questions, the built-in default).\n"
      "With --set or --apply no question is asked, and only the settings named\n"
      "change; settings the files hold already write nothing. A DOS path on the\n"
      "command line may write / for \\ (c:/menu/kx.mnu).\n"
      "\n"
      "Options (anywhere on the command line):\n",
      out);
  constexpr int DESCRIPTION_COLUMN = 24;
  for (int i = 0; i < OPTION_COUNT; ++i) {
    const OptionEntry& entry = OPTION_TABLE[i];
    // The six blanks stand in for "  -h, ", so long names line up whether or not there is a
    // letter. The returned width drives the padding below.
    int width = entry.short_name ? os_fprintf(out, "  -%c, --%s%s", entry.short_name, entry.long_name, entry.help_argument)
                                : os_fprintf(out, "      --%s%s", entry.long_name, entry.help_argument);
    if (width < 0) return;
    // Keeps at least two blanks before the description. "--set KEY=VALUE" ends at 21 and is padded
    // by 3; "--backup[=CONTROL]" ends at 24, so its description starts on the next line.
    if (width >= DESCRIPTION_COLUMN - 1) {
      os_fputc('\n', out);
      width = 0;
    }
    for (const char* line = entry.help; *line;) {
      size_t length = std::strcspn(line, "\n");
      os_fprintf(out, "%*s%.*s\n", DESCRIPTION_COLUMN - width, "", static_cast<int>(length), line);
      // Later lines of the description have nothing before them and get the full 24 blanks.
      width = 0;
      line += length;
      // The last line ends at the NUL, not at a line break, and stepping past it would run off the
      // string.
      if (*line == '\n') ++line;
    }
  }
  // Unlike the option list, this text is kept by hand: a changed variable, default or exit status
  // has to be changed here too. "--" stands here because getopt_long handles it itself and it has
  // no table entry.
  os_fputs(
      "      --                end of options (for a menu file whose name begins\n"
      "                        with a dash)\n"
      "\n"
      "Environment:\n"
      "  KXCONFIG_DRIVE_A .. KXCONFIG_DRIVE_Z\n"
      "               host folder of a DOS drive: a path such as C:\\MENU\\KXRES.EXE in\n"
      "               the menu file is found in $KXCONFIG_DRIVE_C, names matched\n"
      "               without regard to case; a regular file is the drive's disk\n"
      "               image (FAT12/16/32, floppy or MBR hard disk)\n"
      "  KXCONFIG_DRIVE_C_PARTITION (any letter)\n"
      "               the MBR partition (1 to 4) of an image drive; default: the\n"
      "               first primary FAT partition\n"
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
      "  TERM               the terminal; dumb or unset: no screen; fewer than 8\n"
      "                     colors in its terminfo entry: no colors\n"
      "  LINES, COLUMNS     the terminal's size when standard output tells none\n"
      "  KXCONFIG_BACKUP    simple, numbered, existing or none: the kind of --backup\n"
      "                     without CONTROL; when set, backups are made without the\n"
      "                     option too\n"
      "  VERSION_CONTROL    the kind of --backup without CONTROL when KXCONFIG_BACKUP\n"
      "                     is not set, as in GNU tools (default simple)\n"
      "  LC_ALL, LC_CTYPE, LANG\n"
      "                     the locale; when it is not UTF-8, the screen's lines,\n"
      "                     blocks and accented letters are drawn in plain ASCII\n"
      "\n"
      "Why a failure happened is told on standard error, as are warnings before the\n"
      "first question about what the save will meet.\n"
      "\n"
      "A run locks the menu file (flock) until it ends; a second run on it stops.\n"
      "On a host folder a save writes a temporary file .NAME.kxconfig-XXXXXX beside\n"
      "the menu file and renames it over the file; it refuses when the file changed\n"
      "since it was loaded, or when its permission bits, group, ACL entries or\n"
      "extended attributes cannot be kept (see the manual page).\n"
      "\n"
      "Exit status:\n"
      "  0  the run reached its end (a failed patch too, unless --strict)\n"
      "  1  the menu file could not be loaded or saved, another run holds it, a\n"
      "     backup could not be made, a setting is wrong, or standard output could\n"
      "     not be written\n"
      "  2  an option was not understood, or a setting of --set or --apply was not\n"
      "     understood or does not fit the files (nothing was written)\n"
      "  3  with --strict: the resident program was not configured\n"
      "  128+n  ended by signal n; an interrupted save leaves the menu file whole\n",
      out);
}
