// The menu file's reader, which fills the header fields and menu_table (the
// writer that puts them back is in menu/menu_write.cpp).
//
// The resident menu program reads the same file, so the reader takes in
// only what it can give back unchanged: a file that would lose bytes on the
// way through memory is refused, never cut.
#include "menu/menu_file.h"

#include <cerrno>
#include <cstring>

#include "drive/drive_file.h"
#include "drive/file_record.h"
#include "menu/menu_model.h"
#include "os/content_digest.h"
#include "os/file_services.h"
#include "os/messages.h"

const char MENU_FILE_BANNER[] = "Professional Orlavex  V1.0\r\nVelmora Dynamics\r\n\x1a";

char menu_file_name[MENU_FILE_NAME_SIZE];
char resident_program_path[HEADER_LINE_SIZE];
char second_header_line[HEADER_LINE_SIZE];
uint8_t header_word[2];

namespace {

// The line buffer of the format: a line is read as at most this many bytes,
// its 0Ah included, so a text of up to 254 bytes comes through whole.
constexpr size_t LINE_BYTES = 255;
constexpr size_t BANNER_LINE_LENGTH = 28;  // "Professional Orlavex  V1.0\r\n"
constexpr size_t READ_BUFFER_SIZE = 64 * 1024;

constexpr char NO_MEMORY[] = "Not enough memory.";

struct MenuReader {
  const char* name;
  DriveFile* file;  // a host file or a file inside an image (drive/drive_file.h)
  long offset;  // file offset of buffer[pos]
  size_t pos;
  size_t len;
  bool digesting;        // every byte read goes into digest (a host file)
  ContentDigest digest;
  unsigned char buffer[READ_BUFFER_SIZE];
};

MenuReader reader;
unsigned char record_bytes[MENU_RECORD_SIZE];

const char* read_failure() {
  note_errno(reader.name);
  return make_message("Unable to read menu file: %s", reader.name);
}

const char* refusal(const char* reason, long at) {
  note_reason(reader.name, make_message("cannot be loaded without loss: %s (at byte %ld)", reason, at));
  return make_message("'%s' cannot be loaded without loss: %s (at byte %ld).", reader.name, reason, at);
}

// Makes sure that unread bytes are in the buffer. Returns 1, 0 at the end of
// the file, or -1 on a read error.
int reader_fill() {
  if (reader.pos < reader.len) return 1;
  ssize_t n = drive_read(reader.file, reader.buffer, sizeof reader.buffer);
  if (n < 0) return -1;
  reader.pos = 0;
  reader.len = static_cast<size_t>(n);
  if (reader.digesting && n > 0) content_digest_feed(&reader.digest, reader.buffer, reader.len);
  return n > 0 ? 1 : 0;
}

// Reads up to count bytes into out. Returns the count read (fewer only at the
// end of the file), or -1 on a read error.
long read_bytes(void* out, size_t count) {
  unsigned char* bytes = static_cast<unsigned char*>(out);
  size_t got = 0;
  while (got < count) {
    int r = reader_fill();
    if (r < 0) return -1;
    if (r == 0) break;
    size_t take = reader.len - reader.pos;
    if (take > count - got) take = count - got;
    std::memcpy(bytes + got, reader.buffer + reader.pos, take);
    reader.pos += take;
    reader.offset += static_cast<long>(take);
    got += take;
  }
  return static_cast<long>(got);
}

// Reads one raw line into line: bytes up to and including the first 0Ah, at
// most LINE_BYTES, then a NUL. Returns the count stored (0 when the file has
// already ended), or -1 on a read error.
long read_raw_line(unsigned char* line) {
  size_t stored = 0;
  while (stored < LINE_BYTES) {
    int r = reader_fill();
    if (r < 0) return -1;
    if (r == 0) break;
    size_t want = reader.len - reader.pos;
    if (want > LINE_BYTES - stored) want = LINE_BYTES - stored;
    const unsigned char* start = reader.buffer + reader.pos;
    const void* line_end = std::memchr(start, '\n', want);
    size_t take = line_end ? static_cast<size_t>(static_cast<const unsigned char*>(line_end) - start) + 1
                           : want;
    std::memcpy(line + stored, start, take);
    reader.pos += take;
    reader.offset += static_cast<long>(take);
    stored += take;
    if (line_end) break;
  }
  line[stored] = 0;
  return static_cast<long>(stored);
}

bool split_line(const unsigned char* line, long stored) {
  return static_cast<size_t>(stored) == LINE_BYTES && line[stored - 1] != '\n';
}

// Reads one text line: its bytes without the last one, which is the 0Ah in a
// well-formed file. *missing tells that the file had ended; text is then "".
// Returns nullptr, or the message of a refusal or read error.
const char* read_menu_line(char* text, size_t* length, bool* missing, long* start) {
  unsigned char line[LINE_BYTES + 1];
  *start = reader.offset;
  long stored = read_raw_line(line);
  if (stored < 0) return read_failure();
  *missing = stored == 0;
  if (stored == 0) {
    text[0] = 0;
    *length = 0;
    return nullptr;
  }
  if (split_line(line, stored)) return refusal("line longer than 254 bytes", *start);
  if (std::memchr(line, 0, static_cast<size_t>(stored))) return refusal("NUL byte inside a line", *start);
  *length = static_cast<size_t>(stored) - 1;
  std::memcpy(text, line, *length);
  text[*length] = 0;
  return nullptr;
}

// Reads a header line into field (HEADER_LINE_SIZE bytes); a missing line
// leaves it empty.
const char* read_header_line(char* field) {
  char text[LINE_BYTES + 1];
  size_t length = 0;
  bool missing;
  long start;
  if (const char* error = read_menu_line(text, &length, &missing, &start)) return error;
  if (length > HEADER_LINE_SIZE - 1) return refusal("header line longer than 64 characters", start);
  std::memcpy(field, text, length + 1);
  return nullptr;
}

// The banner, the two header lines and the header word. A file that ends
// anywhere after the first line leaves the rest empty.
const char* read_header() {
  unsigned char line[LINE_BYTES + 1];
  long stored = read_raw_line(line);
  if (stored < 0) return read_failure();
  // An empty file has nothing to compare, and a NUL would end the comparison
  // early: neither is a menu file.
  if (stored == 0 || std::memchr(line, 0, static_cast<size_t>(stored)) ||
      static_cast<size_t>(stored) > BANNER_LINE_LENGTH ||
      std::memcmp(line, MENU_FILE_BANNER, static_cast<size_t>(stored)) != 0) {
    note_reason(reader.name, stored == 0 ? "not an Orlavex file: it is empty"
                                         : "not an Orlavex file: the first line is not its banner");
    return make_message("'%s' is not an Orlavex file.", reader.name);
  }

  // The second banner line and the byte after it are not looked at; a save
  // writes the standard ones.
  long start = reader.offset;
  stored = read_raw_line(line);
  if (stored < 0) return read_failure();
  if (stored > 0 && split_line(line, stored)) return refusal("line longer than 254 bytes", start);
  unsigned char end_of_text;
  if (read_bytes(&end_of_text, 1) < 0) return read_failure();

  if (const char* error = read_header_line(resident_program_path)) return error;
  if (const char* error = read_header_line(second_header_line)) return error;
  if (read_bytes(header_word, sizeof header_word) < 0) return read_failure();
  return nullptr;
}

// One menu block after its record: the title line, the item line pairs and
// the end line, attached to rec.
const char* read_menu_strings(MenuRecord* rec, long record_start) {
  char text[LINE_BYTES + 1];
  size_t length;
  bool missing;
  long start;
  const char* inside = "file ends inside a menu";

  if (const char* error = read_menu_line(text, &length, &missing, &start)) return error;
  if (missing) return refusal(inside, record_start);
  char* title = copy_string(text);
  if (!title) return NO_MEMORY;

  char* texts[MAX_MENU_ITEMS];
  char* descriptions[MAX_MENU_ITEMS];
  int count = 0;
  for (;;) {
    if (const char* error = read_menu_line(text, &length, &missing, &start)) return error;
    if (missing) return refusal(inside, record_start);
    if (std::strcmp(text, MENU_END_MARK) == 0) break;
    if (count == MAX_MENU_ITEMS) return refusal("more than 25 items in one menu", start);
    texts[count] = copy_string(text);
    if (!texts[count]) return NO_MEMORY;
    if (const char* error = read_menu_line(text, &length, &missing, &start)) return error;
    if (missing) return refusal(inside, record_start);
    descriptions[count] = copy_string(text);
    if (!descriptions[count]) return NO_MEMORY;
    ++count;
  }
  if (menu_set_strings(rec, title, count, texts, descriptions) != 0) return NO_MEMORY;
  return nullptr;
}

const char* read_menus() {
  for (;;) {
    long record_start = reader.offset;
    long got = read_bytes(record_bytes, sizeof record_bytes);
    if (got < 0) return read_failure();
    // A tail too short for a record ends the menus; it is not kept.
    if (got < MENU_RECORD_SIZE) return nullptr;
    MenuRecord* rec = new_menu_record();
    if (!rec) return NO_MEMORY;
    if (menu_table_append(rec) != 0) {
      free_menu_record(rec);
      return NO_MEMORY;
    }
    std::memcpy(rec, record_bytes, sizeof record_bytes);
    if (const char* error = read_menu_strings(rec, record_start)) return error;
  }
}

void clear_header_fields() {
  std::memset(resident_program_path, 0, sizeof resident_program_path);
  std::memset(second_header_line, 0, sizeof second_header_line);
  std::memset(header_word, 0, sizeof header_word);
}

}  // namespace

const char* read_menu_from_drive(DriveFile* file, const char* name, FileIdentity* identity) {
  menu_table_free();
  clear_header_fields();
  reader.name = name;
  reader.file = file;
  reader.offset = 0;
  reader.pos = 0;
  reader.len = 0;
  reader.digesting = false;
  // A file inside an image was checked to be a file when it was opened.
  if (int fd = drive_host_fd(file); fd >= 0) {
    FileStatus info;
    bool unknown = os_fstat(fd, &info) != 0;
    if (unknown || info.kind != FILE_KIND_REGULAR) {
      if (unknown)
        note_errno(name);
      else
        note_reason(name, info.kind == FILE_KIND_FOLDER ? std::strerror(EISDIR) : "not a regular file");
      return make_message("Unable to open menu file: %s", name);
    }
    if (identity) *identity = info.identity;
    reader.digesting = identity != nullptr;
  }
  const char* error = nullptr;
  if (reader.digesting && content_digest_begin(&reader.digest) != 0) error = NO_MEMORY;
  if (!error) error = read_header();
  if (!error) error = read_menus();
  // The menus end only at the end of the file: every byte has been read.
  if (!error && reader.digesting) {
    content_digest_end(&reader.digest, identity->digest);
    identity->has_digest = true;
  }
  content_digest_free(&reader.digest);
  if (error) {
    if (error == NO_MEMORY) note_reason(name, "not enough memory");
    if (*drive_last_reason()) note_reason(name, drive_last_reason());
    menu_table_free();
    clear_header_fields();
  }
  return error;
}

const char* read_menu_from(int fd, const char* name, FileIdentity* identity) {
  static DriveFile host;
  host = DriveFile{};
  host.fd = fd;
  return read_menu_from_drive(&host, name, identity);
}

namespace {

// Reads the file that opened did open (0) or did not (its errno, the last
// reason of drive/ saying more).
const char* read_opened(DriveFile* file, const char* name, int opened) {
  if (opened != 0) {
    if (*drive_last_reason())
      note_reason(name, drive_last_reason());
    else
      note_errno(name);
    menu_table_free();
    clear_header_fields();
    return make_message("Unable to open menu file: %s", name);
  }
  const char* error = read_menu_from_drive(file, name, nullptr);
  // Everything has been read and checked: a failed close loses nothing.
  drive_close(file);
  return error;
}

}  // namespace

const char* read_menu_file(const char* name) {
  // Without blocking: a FIFO or a device would otherwise hang here or be
  // read as something it is not.
  static DriveFile file;
  return read_opened(&file, name, drive_open(name, false, &file));
}

const char* read_menu_record(const FileRecord& record) {
  static DriveFile file;
  return read_opened(&file, record.path, drive_open_record(record, false, &file));
}
