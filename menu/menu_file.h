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
// nullptr, or the complete message of the failure (it stays valid until the
// next call); nothing is printed.
const char* read_menu_file(const char* name);
// Writes the header fields and menu_table to name, replacing its content as
// one step: the old file stays whole until the new one is complete on the
// disk. Returns nullptr or the message.
const char* write_menu_file(const char* name);

// The same for menu_file_name; they end the run through fatal on any error.
int load_menu_file();
int save_menu_file();
