// The dialogue: the answer rules, the eight questions, their application to
// the menus and the resident block, and the save and patch that end a run.
#include "config/dialogue.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "config/run.h"
#include "drive/drive_check.h"
#include "resident/patcher.h"
#include "resident/resident_config.h"
#include "menu/menu_file.h"
#include "menu/menu_run.h"
#include "menu/menu_model.h"
#include "report/settings_table.h"
#include "os/messages.h"
#include "os/std_streams.h"
#include "pc/machine.h"

namespace {

static_assert(COLOR_QUESTIONS == COLOR_SETTINGS && COLOR_QUESTIONS + OPTION_QUESTIONS == SETTING_COUNT);

bool is_number_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The menu whose colors the prompts show; nullptr when the file holds none.
const MenuRecord* first_menu() {
  return menu_table.count > 0 && menu_table.entries ? menu_table.entries[0] : nullptr;
}

}  // namespace

int read_answer(FILE* in, char* buffer, int size) {
  int length = 0;
  for (;;) {
    int c = std::getc(in);
    if (c == EOF) {
      // A signal that interrupts the wait is no end of input.
      if (std::ferror(in) && errno == EINTR) {
        std::clearerr(in);
        continue;
      }
      break;
    }
    if (c == '\n') break;
    if (c == '\r') continue;
    if (length < size - 1) buffer[length++] = static_cast<char>(c);
  }
  buffer[length] = '\0';
  return length;
}

uint8_t answer_number(const char* answer) {
  const char* p = answer;
  while (is_number_space(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // Unsigned arithmetic gives the 16-bit two's-complement wrap without
  // signed overflow.
  uint16_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*p - '0'));
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<uint8_t>(value & 0xFF);
}

bool answer_is_yes(const char* answer) { return answer[0] == 'Y' || answer[0] == 'y'; }

void console_print(const char* format, ...) {
  pc_display_refresh();
  // Formatted once for the terminal's record of the dialogue as well; a text
  // too long for it is printed as it is and recorded as far as it fits.
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof text) {
    os_stdout_write(text, static_cast<size_t>(length));
  } else {
    va_start(arguments, format);
    os_vfprintf(stdout, format, arguments);
    va_end(arguments);
    length = sizeof text - 1;
  }
  pc_console_wrote(text, static_cast<size_t>(length));
}

int read_console_answer(char* buffer, int size) {
  os_stdout_flush();
  pc_console_await_answer();
  int length = read_answer(stdin, buffer, size);
  pc_console_answered(buffer, !std::feof(stdin));
  return length;
}

void ask_questions(Answers* answers) {
  const MenuRecord* shown = first_menu();
  for (int q = 0; q < COLOR_QUESTIONS; ++q) {
    // Without menus there is no color to show; 0 stands in for it.
    int value = shown ? shown->*SETTINGS[q].menu_field : 0;
    console_print(SETTINGS[q].prompt, value);
    read_console_answer(answers->colors[q], COLOR_ANSWER_SIZE);
  }
  for (int q = 0; q < OPTION_QUESTIONS; ++q) {
    console_print("%s", SETTINGS[COLOR_QUESTIONS + q].prompt);
    read_console_answer(answers->options[q], OPTION_ANSWER_SIZE);
  }
}

void apply_answers(const Answers* answers) {
  for (int q = 0; q < COLOR_QUESTIONS; ++q) {
    if (answers->colors[q][0] == '\0') continue;
    uint8_t value = answer_number(answers->colors[q]);
    for (size_t i = 0; i < menu_table.count && menu_table.entries[i]; ++i)
      menu_table.entries[i]->*SETTINGS[q].menu_field = value;
  }
  for (int q = 0; q < OPTION_QUESTIONS; ++q) {
    const char* answer = answers->options[q];
    if (answer[0] == '\0') continue;
    const Setting& setting = SETTINGS[COLOR_QUESTIONS + q];
    uint8_t value = setting.kind == SETTING_YES_NO ? (answer_is_yes(answer) ? 1 : 0) : answer_number(answer);
    reinterpret_cast<uint8_t*>(&resident_config)[setting.block_offset] = value;
  }
}

bool ask_save() {
  char answer[COLOR_ANSWER_SIZE];
  console_print("Save the new menu file (y/n)? ");
  read_console_answer(answer, COLOR_ANSWER_SIZE);
  return answer_is_yes(answer);
}

const char* resident_path_shown() {
  static char shown[HEADER_LINE_SIZE];
  std::memcpy(shown, resident_program_path, sizeof shown);
  size_t length = std::strlen(shown);
  if (length > 0 && shown[length - 1] == '\r') shown[length - 1] = '\0';
  return shown;
}

int save_and_configure() {
  // Told before the save gives the menu file a new identity.
  bool itself = resident_is_menu_file();
  // In an image, the save's check covers the clusters the patch writes next.
  const FileRecord& patched = run_files.resident;
  if (patched.found && patched.in_image && !itself)
    drive_expect_patch(patched.drive, &patched.entry, patched.path + 2);
  save_menu_file(&run_files.menu);
  console_print("Saved.\n");
  int result = PATCH_FAILED;
  const FileRecord& resident = run_files.resident;
  const char* reason = resident.detail;
  if (resident.found) {
    // Patching the menu file would corrupt what was just saved.
    if (itself) {
      reason = "the menu file itself; nothing was patched";
    } else {
      result = patch_resident_record(resident, resident_config.signature, &resident_config, RESIDENT_CONFIG_SIZE);
      reason = patch_failure_reason();
    }
  }
  if (result == PATCH_DONE) {
    console_print("Configured.\n");
    return 0;
  }
  // The path comes from the menu file: a terminal is shown its control bytes.
  console_print("Error - Unable to configure: ");
  put_on_stdout(resident_program_path, std::strlen(resident_program_path));
  console_print("\n");
  note_reason(resident_path_shown(), reason);
  return -1;
}
