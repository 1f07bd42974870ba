// The menu file: its header fields, and the reader and writer that move it
// between the disk and menu_table.
#pragma once

#include <cstdint>

constexpr int HEADER_LINE_SIZE = 65;  // 64 characters and the NUL

// "Professional Orlavex  V1.0\r\nVelmora Dynamics\r\n\x1a"
extern const char MENU_FILE_BANNER[];
constexpr char MENU_END_MARK[] = "$end$";

// The menu file's host name: a path of any length the host allows. The
// 64-character limit holds for the name the resident program is given.
constexpr int MENU_FILE_NAME_SIZE = 4096;
extern char menu_file_name[MENU_FILE_NAME_SIZE];
extern char resident_program_path[HEADER_LINE_SIZE];
extern char second_header_line[HEADER_LINE_SIZE];
extern uint8_t header_word[2];

// Reads the file at name into the header fields and menu_table. Returns
// nullptr, or the complete message of the failure (made by make_message,
// os/messages.h); nothing is printed.
const char* read_menu_file(const char* name);
// Writes the header fields and menu_table to name, replacing its content as
// one step (os/replace_file.h): the old file stays whole until the new one
// is complete on the disk. Returns nullptr, or the message: "Unable to
// create new menu file." when no new file could be begun, "Unable to write
// menu file: NAME" when writing it or putting it in place failed (after a
// failed folder sync the new file is in place).
const char* write_menu_file(const char* name);

// Sets menu_file_name to host_name, the file that is opened, and
// resident_path (HEADER_LINE_SIZE bytes: the name under which the resident
// program is to find the file, its DOS name on a drive) to resident_name,
// zero-filled after its NUL. Returns nullptr, or the name that does not fit
// (resident_name when longer than 64 characters, which is never cut because
// it would name another file; host_name when longer than menu_file_name
// holds) with nothing changed.
const char* set_menu_file_names(const char* host_name, const char* resident_name, char* resident_path);

// The same for menu_file_name; they end the run through fatal on any error.
int load_menu_file();
int save_menu_file();
