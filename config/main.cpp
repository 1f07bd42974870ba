// kxconfig: sets the colors of every menu in a menu file and the mouse and
// behavior options that the resident menu program carries in its own
// executable, through eight questions on the console.
//
// A run goes once from start to end: the emulated PC, the menu file name,
// the screen, the menu file, the color chart, the questions, and only after
// the user confirms, the save and the patch.
#include <cstdio>

#include "config/color_chart.h"
#include "config/dialogue.h"
#include "config/fatal.h"
#include "menu/menu_file.h"
#include "os/signals.h"
#include "pc/machine.h"
#include "screen/screen_state.h"
#include "screen/window.h"

int main(int argc, char** argv) {
  os_signals_install();

  // Command-line options are taken here, before the PC starts, so that
  // those that only print (help, version) never touch the screen. Until then
  // the first argument is the menu file name and later ones are ignored.
  const char* name = argc > 1 ? argv[1] : "kx.mnu";

  // Every KXCONFIG_ setting is checked before anything is shown or opened.
  if (const char* refusal = pc_machine_start()) fatal(refusal);

  if (set_menu_file_name(name) != 0) fatal_with("Menu file name longer than 64 characters: %s", name);

  screen_init();
  open_main_window(WINDOW_CLEAR);
  window_print(0, 0, 29, "KX Menu Configuration");
  load_menu_file();
  show_color_chart();
  window_set_cursor(0, 14, 0);

  Answers answers;
  ask_questions(&answers);
  apply_answers(&answers);
  if (ask_save()) save_and_configure();

  pc_display_refresh();
  std::fflush(stdout);
  return 0;
}
