// The terminal on Windows: the console. Frames go out through WriteFile on
// the console's handle (never the C runtime's stdio), with escape sequences
// turned on (ENABLE_VIRTUAL_TERMINAL_PROCESSING) and the output code page
// set to UTF-8 (65001); both are put back when the process ends. The size
// is the console window's.
#include "mirror/terminal_host.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "mirror/settings.h"

namespace {

DWORD original_mode = 0;
UINT original_code_page = 0;
bool prepared = false;

HANDLE output() { return GetStdHandle(STD_OUTPUT_HANDLE); }
HANDLE input() { return GetStdHandle(STD_INPUT_HANDLE); }

bool is_console(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

void put_back() {
  if (!prepared) return;
  SetConsoleMode(output(), original_mode);
  if (original_code_page) SetConsoleOutputCP(original_code_page);
}

// Whether the console takes escape sequences: tried, then left as it was.
bool takes_sequences() {
  DWORD mode;
  HANDLE handle = output();
  if (!GetConsoleMode(handle, &mode)) return false;
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  if (!SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
  SetConsoleMode(handle, mode);
  return true;
}

}  // namespace

bool terminal_host_input_is_terminal() { return is_console(input()); }

bool terminal_host_prepare_output() {
  if (prepared) return true;
  HANDLE handle = output();
  if (!is_console(handle)) return true;  // a file or a pipe takes the bytes as they are
  if (!GetConsoleMode(handle, &original_mode)) return false;
  if (!SetConsoleMode(handle, original_mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING | ENABLE_PROCESSED_OUTPUT))
    return false;
  original_code_page = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
  prepared = true;
  std::atexit(put_back);
  return true;
}

int terminal_host_write(const char* bytes, size_t count) {
  HANDLE handle = output();
  while (count > 0) {
    DWORD written = 0;
    DWORD chunk = count > 0x10000 ? 0x10000 : static_cast<DWORD>(count);
    if (!WriteFile(handle, bytes, chunk, &written, nullptr) || written == 0) {
      DWORD error = GetLastError();
      bool pipe_gone = error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
      errno = pipe_gone ? EPIPE : EIO;
      return -1;
    }
    bytes += written;
    count -= written;
  }
  return 0;
}

void terminal_host_measure(int* rows, int* columns) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  *rows = *columns = 0;
  if (GetConsoleScreenBufferInfo(output(), &info)) {
    *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    *columns = info.srWindow.Right - info.srWindow.Left + 1;
  }
}

// A console has no background jobs.
bool terminal_host_in_foreground() { return true; }

void terminal_host_drop_unseen_input() {
  HANDLE handle = input();
  if (!is_console(handle)) return;
  // Events waiting in the console's input buffer: with its line editing a
  // line is held there until its end, so what waits is a line half typed.
  DWORD waiting = 0;
  if (GetNumberOfConsoleInputEvents(handle, &waiting) && waiting > 0) FlushConsoleInputBuffer(handle);
}

// The console takes UTF-8 once prepared (code page 65001); a file or a pipe
// gets the program's own encoding, UTF-8 (the manifest's code page).
bool terminal_host_utf8() { return true; }

const char* terminal_host_term() {
  const char* term = std::getenv("TERM");
  if (term && *term) return term;
  return is_console(output()) && takes_sequences() ? "windows-console" : nullptr;
}

int mirror_terminfo_colors(const char*) { return -1; }
