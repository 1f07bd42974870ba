// The menu file's writer: the standard form of the header fields and every
// menu, built in a temporary file beside the old one and put in place with
// one rename (os/replace_file.h, or the image's own replacement through
// drive/drive_replace.h), so that a failed save leaves the old file whole.
#include "menu/menu_file.h"

#include <cerrno>
#include <cstring>

#include "drive/drive_file.h"
#include "drive/drive_replace.h"
#include "drive/file_record.h"
#include "menu/menu_model.h"
#include "os/file_services.h"
#include "os/messages.h"
#include "os/replace_file.h"

namespace {

constexpr size_t WRITE_BUFFER_SIZE = 64 * 1024;

// Offsets of the string slots inside a stored record.
constexpr size_t TITLE_SLOT = offsetof(MenuRecord, title);
constexpr size_t item_text_slot(int j) { return offsetof(MenuRecord, items) + MENU_ITEM_SIZE * j; }
constexpr size_t item_description_slot(int j) {
  return item_text_slot(j) + offsetof(MenuItem, description);
}

struct MenuWriter {
  DriveReplace* replace;  // nullptr: the bytes are only counted
  uint64_t counted;
  bool failed;
  int error;  // errno of the failed write
  size_t used;
  unsigned char buffer[WRITE_BUFFER_SIZE];
};

MenuWriter writer;
unsigned char stored_record[MENU_RECORD_SIZE];

void writer_flush() {
  if (writer.failed) return;
  if (!writer.replace) {
    writer.counted += writer.used;
    writer.used = 0;
    return;
  }
  if (os_flush_point() != 0 ||
      (writer.used > 0 && drive_replace_write(writer.replace, writer.buffer, writer.used) != 0)) {
    writer.failed = true;
    writer.error = errno;
  }
  writer.used = 0;
}

void writer_put(const void* data, size_t count) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  while (count > 0 && !writer.failed) {
    if (writer.used == sizeof writer.buffer) writer_flush();
    size_t take = sizeof writer.buffer - writer.used;
    if (take > count) take = count;
    std::memcpy(writer.buffer + writer.used, bytes, take);
    writer.used += take;
    bytes += take;
    count -= take;
  }
}

void writer_put_line(const char* text) {
  if (text) writer_put(text, std::strlen(text));
  writer_put("\n", 1);
}

// A slot that holds a string must be non-zero in the file; it keeps the value
// that was read for it.
void mark_string_slot(size_t slot, const char* string) {
  if (string && stored_record[slot] == 0 && stored_record[slot + 1] == 0) stored_record[slot] = 1;
}

void write_menu(const MenuRecord* rec) {
  int count = menu_item_count(rec);
  std::memcpy(stored_record, rec, sizeof stored_record);
  mark_string_slot(TITLE_SLOT, menu_title(rec));
  for (int j = 0; j < count; ++j) {
    mark_string_slot(item_text_slot(j), menu_item_text(rec, j));
    mark_string_slot(item_description_slot(j), menu_item_description(rec, j));
  }
  writer_put(stored_record, sizeof stored_record);
  writer_put_line(menu_title(rec));
  for (int j = 0; j < count; ++j) {
    writer_put_line(menu_item_text(rec, j));
    writer_put_line(menu_item_description(rec, j));
  }
  writer_put_line(MENU_END_MARK);
}

void write_content() {
  writer_put(MENU_FILE_BANNER, std::strlen(MENU_FILE_BANNER));
  writer_put(resident_program_path, strnlen(resident_program_path, sizeof resident_program_path));
  writer_put("\n", 1);
  writer_put(second_header_line, strnlen(second_header_line, sizeof second_header_line));
  writer_put("\n", 1);
  writer_put(header_word, sizeof header_word);
  for (size_t i = 0; i < menu_table.count && menu_table.entries[i]; ++i) write_menu(menu_table.entries[i]);
  writer_flush();
}

// Notes why the replacement of name failed: the image drive's reason, or
// errno's for a host file.
void note_replace_failure(const char* name, const DriveReplace& replace) {
  if (replace.on_image)
    note_reason(drive_reason_names_image() ? nullptr : name, drive_last_reason());
  else
    note_errno(name);
}

// Writes the content through a replace that begun says was begun (0) or
// not (-1, errno and the replace's refusal saying why).
const char* write_begun(DriveReplace& replace, const char* name, int begun, int* kept_fd) {
  if (begun != 0) {
    if ((!replace.on_image && replace.host.refusal == REPLACE_CHANGED) || (replace.on_image && errno == ESTALE)) {
      if (replace.on_image)
        note_reason(name, make_message("%s; nothing was written", drive_last_reason()));
      else
        note_reason(name, "changed since it was loaded, or the name now leads to another file; nothing was written");
      return make_message("Unable to write menu file: %s", name);
    }
    // Inside an image, a full image or one that another program holds
    // refuses the write of the file, which could itself be made.
    bool refused_write = replace.on_image && (errno == ENOSPC || errno == EBUSY);
    note_replace_failure(name, replace);
    if (refused_write) return make_message("Unable to write menu file: %s", name);
    return make_message("Unable to create new menu file.");
  }
  writer.replace = &replace;
  writer.failed = false;
  writer.used = 0;
  write_content();
  if (writer.failed) {
    errno = writer.error;
    note_replace_failure(name, replace);
    drive_replace_abort(&replace);
    return make_message("Unable to write menu file: %s", name);
  }
  bool in_place = false;
  int result = drive_replace_commit(&replace, &in_place);
  if (replace.on_image) {
    // The image stays open and locked for the whole run: no file to keep.
    if (result != 0) {
      note_replace_failure(name, replace);
      return make_message("Unable to write menu file: %s", name);
    }
    return nullptr;
  }
  if (result != 0) {
    if (replace.host.refusal == REPLACE_CHANGED)
      note_reason(name, "changed since it was loaded, or the name now leads to another file; nothing was written");
    else if (replace.host.refusal == REPLACE_PROTECTION)
      note_reason(name, make_message("a new file could not keep %s; nothing was written",
                                     protection_loss_name(replace.host.loss)));
    else if (in_place)
      note_reason(name, "the new file is in place, but its folder could not be synced: it is not known to be on the disk");
    else
      note_errno(name);
  }
  if (result == 0 && kept_fd) {
    *kept_fd = replace.host.temp_fd;
    replace.host.temp_fd = -1;
  }
  replace_file_abort(&replace.host);
  if (result != 0) return make_message("Unable to write menu file: %s", name);
  return nullptr;
}

}  // namespace

const char* write_menu_file(const char* name, const FileIdentity* expected, int* kept_fd) {
  static DriveReplace replace;
  // The size first: an image that cannot hold the new file refuses it
  // before a byte is written.
  uint64_t size = menu_file_size();
  return write_begun(replace, name, drive_replace_begin(&replace, name, size, expected), kept_fd);
}

uint64_t menu_file_size() {
  writer.replace = nullptr;
  writer.counted = 0;
  writer.failed = false;
  writer.used = 0;
  write_content();
  return writer.counted;
}

const char* write_menu_record(FileRecord* record, int* kept_fd) {
  static DriveReplace replace;
  uint64_t size = menu_file_size();
  const char* error = write_begun(replace, record->path, drive_replace_record(&replace, *record, size), kept_fd);
  if (!error && replace.on_image) file_record_update_entry(record, replace.committed);
  return error;
}
