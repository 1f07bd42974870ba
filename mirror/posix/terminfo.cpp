// The terminal's own description: its number of colors, asked of terminfo
// through ncurses' tinfo library. Kept apart because <term.h> defines a
// macro for every capability name (columns, lines, ...).
#include "mirror/settings.h"

#include <term.h>
#include <unistd.h>

int mirror_terminfo_colors(const char* term) {
  if (term == nullptr || term[0] == '\0') return -1;
  // Asked of an entry of its own: the terminal is neither set up nor
  // written to, and nothing is kept afterwards.
  TERMINAL* previous = cur_term;
  int error = 0;
  if (setupterm(term, STDOUT_FILENO, &error) != 0) {
    set_curterm(previous);
    return -1;
  }
  int colors = tigetnum(const_cast<char*>("colors"));
  del_curterm(set_curterm(previous));
  return colors > 0 ? colors : 0;
}
