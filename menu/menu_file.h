// The menu file: its header fields, and the reader and writer that move it
// between the disk and menu_table.
#pragma once

#include <cstdint>

#include "os/file_identity.h"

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

// Reads the menu file open at fd (name is used in messages) into the header
// fields and menu_table; fd stays open where it was left. The file must be a
// regular file. Returns nullptr with *identity (when given) set to the file
// read, or the complete message of the failure (made by make_message,
// os/messages.h) with menu_table empty; nothing is printed.
const char* read_menu_from(int fd, const char* name, FileIdentity* identity);
// The same for a file open through the drive seam (drive/drive_file.h): a
// host file, or a file inside an image drive (identity is then untouched).
struct DriveFile;
const char* read_menu_from_drive(DriveFile* file, const char* name, FileIdentity* identity);

// read_menu_from for the file at name (a host path, or a DOS name on an
// image drive), opened without waiting (a FIFO or a device is refused,
// never waited on) and closed again.
const char* read_menu_file(const char* name);

// read_menu_file for the file of record, and only that file
// (drive/file_record.h): inside an image, the entry recorded at the load.
struct FileRecord;
const char* read_menu_record(const FileRecord& record);

// Writes the header fields and menu_table to name (a host path, or a DOS
// name on an image drive), replacing its content as one step
// (drive/drive_replace.h): the old file stays whole until the new one
// is complete on the disk. With expected, only over that very file as it
// was read (identity kept from the load). Returns nullptr, or the message:
// "Unable to create new menu file." when no new file could be begun,
// "Unable to write menu file: NAME" when the file changed since it was
// read, a property of the old file could not be kept, or writing it or
// putting it in place failed (after a failed folder sync the new file is in
// place); the reason is noted (note_reason, os/messages.h) for standard
// error. With kept_fd, a success on the host leaves there the new file, open
// and locked, for the caller to close (inside an image, the image is what
// stays locked, and kept_fd is untouched).
const char* write_menu_file(const char* name, const FileIdentity* expected = nullptr, int* kept_fd = nullptr);
// write_menu_file into the file of record and only that one: on the host
// over the recorded file unchanged, inside an image over the recorded entry
// unchanged (anything else refuses with "Unable to write menu file: NAME"
// and the reason). record then describes the file as saved (inside an
// image; on the host the caller takes the identity from kept_fd).
const char* write_menu_record(FileRecord* record, int* kept_fd = nullptr);
// The length in bytes of what a save would write now, written nowhere.
uint64_t menu_file_size();
