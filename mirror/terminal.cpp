// The one real terminal: the settings chosen for it, its size, the frames
// written to it, the dialogue's text shown again after a stop or a resize,
// and putting it back when the run ends, stops or dies.
#include "mirror/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mirror/console.h"
#include "mirror/frame.h"
#include "mirror/settings.h"
#include "mirror/terminal_host.h"
#include "os/signals.h"
#include "os/std_streams.h"

namespace {

MirrorSettings mirror_settings;
MirrorState mirror_state;
MirrorFrame mirror_frame;
MirrorConsole mirror_console;
constexpr char ERASE_TO_LINE_END[] = "\x1b[K";

// The view of the last refresh: what a repaint from a signal handler draws.
// The machine does not change while the program waits for an answer.
DisplayView last_view = {};
bool output_is_terminal = false;
bool input_is_terminal = false;
bool started = false;
// Set once frames may go out; cleared for good by mirror_end or when the
// terminal stops taking bytes. Read by the signal handlers.
volatile sig_atomic_t mirror_active = 0;
// The terminal shows the mirror's colors or a hidden cursor.
volatile sig_atomic_t terminal_taken = 0;
// The terminal's picture is lost (a continue, a resize): the next frame
// clears it and paints every cell, then shows the dialogue's text again.
volatile sig_atomic_t repaint_pending = 0;
// The program waits for an answer: the handlers may repaint at once.
volatile sig_atomic_t waiting = 0;
// Whether any signal handler reads the state above: the cleanup of an
// ending signal (for a terminal or a mirror) and the stop, continue and
// resize hooks (for a mirror). Without them a change of that state needs no
// signals held off.
bool handlers_read_state = false;

void hold_signals() {
  if (handlers_read_state) os_signals_block();
}

void release_signals() {
  if (handlers_read_state) os_signals_unblock();
}

// A positive whole number from the environment, or 0.
int size_from_environment(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text < '1' || *text > '9') return 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  return *end == '\0' && value <= 0xFFFF ? static_cast<int>(value) : 0;
}

// Sends the frame for last_view, and after a repaint the dialogue's text
// again. Signals are held off by the caller or by the handler's mask.
void send_frame() {
  if (output_is_terminal && !terminal_host_in_foreground()) {
    repaint_pending = 1;
    return;
  }
  bool repaint = repaint_pending;
  bool was_painted = mirror_state.painted;
  if (repaint) {
    int rows, columns;
    terminal_host_measure(&rows, &columns);
    if (rows < 1 || columns < 1) rows = mirror_state.terminal_rows, columns = mirror_state.terminal_columns;
    mirror_state_repaint(mirror_state, rows, columns);
    repaint_pending = 0;
  }
  size_t length = mirror_build_frame(mirror_state, mirror_settings, last_view, mirror_frame);
  if (length == 0) return;
  terminal_taken = 1;
  int result = terminal_host_write(mirror_frame.bytes, length);
  // The dialogue's text since the last frame follows again after a repaint,
  // which wiped it, and after a first frame held back while the job was in
  // the background, which pushed away what the dialogue wrote meanwhile.
  if (repaint && (was_painted || mirror_console.length > 0)) {
    terminal_host_drop_unseen_input();
    // A terminal too small for the PC's cursor has it on a cell of the
    // frame: the dialogue's text then starts a line of its own there.
    bool clipped = last_view.cursor_row != mirror_state.shown_cursor_row ||
                   last_view.cursor_col != mirror_state.shown_cursor_col;
    if (result == 0 && clipped) result = terminal_host_write(ERASE_TO_LINE_END, sizeof ERASE_TO_LINE_END - 1);
    if (result == 0) result = terminal_host_write(mirror_console.text, mirror_console.length);
  } else {
    mirror_console_restart(mirror_console, mirror_state.shown_cursor_col);
  }
  if (result != 0) {
    mirror_active = 0;
    os_stdout_write_failed(errno);
  }
}

// Repaints at once when the program waits for an answer; otherwise the
// next refresh does.
void repaint_soon() {
  repaint_pending = 1;
  if (mirror_active && waiting && terminal_host_in_foreground()) send_frame();
}

// Colors and the cursor's visibility back to the terminal's defaults.
// Plain writes only: runs in signal handlers too.
void give_terminal_back() {
  if (!terminal_taken) return;
  terminal_taken = 0;
  terminal_host_write(MIRROR_END_BYTES, sizeof MIRROR_END_BYTES - 1);
}

// Ends the terminal's open line, so that what comes next starts a line of
// its own.
void end_open_line() {
  if (!output_is_terminal || !mirror_console.line_open) return;
  mirror_console.line_open = false;
  terminal_host_write("\r\n", 2);
}

// The cleanup of a signal that ends the run. An interrupt from the keyboard
// is left to the shell, which ends the line of the ^C itself for a job that
// died by SIGINT; the echo of ^\ always leaves the line open.
void on_ending_signal() {
  mirror_active = 0;
  give_terminal_back();
  int signal_number = os_signals_ending();
#ifdef SIGQUIT
  if (signal_number == SIGQUIT) mirror_console.line_open = true;
#endif
  if (signal_number != SIGINT) end_open_line();
}

void before_stop() {
  give_terminal_back();
  // Whatever the shell draws meanwhile replaces the picture.
  mirror_state.shown_cursor_hidden = false;
  repaint_pending = 1;
}

void after_continue() { repaint_soon(); }

void after_resize() { repaint_soon(); }

}  // namespace

const char* mirror_configure() {
  MirrorEnvironment env = mirror_read_environment();
  output_is_terminal = env.stdout_is_terminal;
  input_is_terminal = terminal_host_input_is_terminal();
  return mirror_choose(env, &mirror_settings);
}

void mirror_start() {
  if (started) return;
  started = true;
  os_signals_install();
  handlers_read_state = output_is_terminal || mirror_settings.enabled;
  if (handlers_read_state) os_signals_add_cleanup(on_ending_signal);
  if (mirror_settings.enabled && !terminal_host_prepare_output()) mirror_settings.enabled = false;
  if (!mirror_settings.enabled) return;
  int rows, columns;
  terminal_host_measure(&rows, &columns);
  // A terminal that tells no size (a file, a pipe): LINES and COLUMNS, as
  // terminal programs take them.
  if (rows < 1) rows = size_from_environment("LINES");
  if (columns < 1) columns = size_from_environment("COLUMNS");
  mirror_state_reset(mirror_state, rows, columns);
  os_signals_set_terminal_hooks({before_stop, after_continue, after_resize});
  mirror_active = 1;
}

void mirror_refresh(const DisplayView& view) {
  if (!mirror_active) return;
  // Whatever the dialogue has written goes first, so that the two never mix.
  os_stdout_flush();
  // A signal in the middle of the frame would leave the terminal inside an
  // escape sequence, where the restore would be lost.
  hold_signals();
  last_view = view;
  send_frame();
  release_signals();
}

void mirror_console_wrote(const char* text, size_t length) {
  if (!started) return;
  hold_signals();
  mirror_console_add(mirror_console, text, length);
  release_signals();
}

void mirror_wait_begin() {
  hold_signals();
  waiting = 1;
  if (mirror_active && repaint_pending && terminal_host_in_foreground()) send_frame();
  release_signals();
}

void mirror_wait_end(const char* answer, bool line_ended) {
  hold_signals();
  waiting = 0;
  // The terminal echoed what was typed, and the line end that ended it.
  if (started && input_is_terminal) {
    mirror_console_add(mirror_console, answer, std::strlen(answer));
    if (line_ended) mirror_console_add(mirror_console, "\n", 1);
  }
  release_signals();
}

void mirror_line_ends() {
  hold_signals();
  mirror_console.line_open = false;
  release_signals();
}

void mirror_end() {
  os_stdout_flush();
  hold_signals();
  mirror_active = 0;
  give_terminal_back();
  end_open_line();
  release_signals();
}
