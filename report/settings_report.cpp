// The settings report: the resident program looked up without writing, the
// text form of --show, and the changes that a save would make.
#include "report/settings_report.h"

#include <cstring>

#include "resident/resident_config.h"
#include "menu/menu_file.h"
#include "menu/menu_model.h"
#include "os/file_services.h"
#include "report/settings_table.h"

namespace {

// Looks up the resident program's block and prints it with the menus' colors, either as they stand
// or as old and new values. inspect_resident_program must fill the ResidentReport before a print
// function uses it. For the changes, take_color_snapshot has to run before menu_table is edited;
// print_changes then compares the snapshot with menu_table, and the block that was read with the
// global resident_config. Bytes beyond the end of a short block travel as -1, so they are shown as
// absent and count as different from any new byte.
constexpr int MENU_PATH_AT = offsetof(ResidentConfig, menu_path);
constexpr int MENU_PATH_FIELD = sizeof(ResidentConfig::menu_path);

// Other statuses, a missing drive among them, share "not found"; the record's detail text, added
// after these words by add_host_file, tells them apart.
const char* status_words(int status) {
  switch (status) {
    case DOS_PATH_AMBIGUOUS: return "is ambiguous";
    case DOS_PATH_ESCAPES: return "refused";
    default: return "not found";
  }
}

// One option byte as the text form shows it; bytes that kxconfig never
// writes for a yes/no field are shown with their number.
void add_option_value(ReportLine* line, const Setting& option, int value) {
  // A real byte is 0 to 255, so a negative value can only be block_byte's mark for an absent one.
  // A 2 prints as "2" for a damping factor, but as "2 (neither yes nor no)" for a yes/no field.
  if (value < 0)
    line_add(line, "(not in the file)");
  else if (option.kind != SETTING_YES_NO)
    line_add(line, "%d", value);
  else if (value <= 1)
    line_add(line, "%s", value ? "yes" : "no");
  else
    line_add(line, "%d (neither yes nor no)", value);
}

// The byte at offset of a block of length bytes, or -1 beyond its end.
int block_byte(const unsigned char* bytes, int length, int offset) { return offset < length ? bytes[offset] : -1; }

// The length of the menu file name that the block's field holds (up to its
// NUL, or the whole field), of the bytes that are in the file.
size_t block_menu_path_length(const unsigned char* bytes, int length) {
  // Without this test the subtraction below could go negative and turn into a huge size_t.
  if (length <= MENU_PATH_AT) return 0;
  size_t present = static_cast<size_t>(length - MENU_PATH_AT);
  if (present > MENU_PATH_FIELD) present = MENU_PATH_FIELD;
  // The field may lack a NUL, in a full field or in one cut off by the end of the file, so the
  // search is bounded by the bytes present.
  return strnlen(reinterpret_cast<const char*>(bytes + MENU_PATH_AT), present);
}

// The length function returns 0 both for an absent field and for an empty name, so absence is
// tested here first.
void add_menu_path(ReportLine* line, const unsigned char* bytes, int length) {
  if (length <= MENU_PATH_AT) {
    line_add(line, "(not in the file)");
    return;
  }
  line_add_dos_text(line, reinterpret_cast<const char*>(bytes + MENU_PATH_AT), block_menu_path_length(bytes, length));
}

// Why the block cannot be read (or written), as a text for people.
void add_block_problem(ReportLine* line, const ResidentReport& report) {
  // The default is reached for a block that was found but is not writable, which is how
  // print_changes can get here. print_settings_text calls this only when no block was found.
  switch (report.block.status) {
    case BLOCK_UNREADABLE: line_add(line, "cannot be read: %s", block_unread_reason(report.block)); break;
    case BLOCK_NOT_REGULAR: line_add(line, "not a regular file"); break;
    case BLOCK_NO_SIGNATURE: line_add(line, "not found (the file holds no signature)"); break;
    default: line_add(line, "may not be written"); break;
  }
}

void add_host_file(ReportLine* line, const ResidentReport& report) {
  line_add(line, "  host file: ");
  if (report.located) {
    line_add_host_text(line, report.found->path);
  } else {
    // The line reads, for example, "none, refused: " followed by the record's detail, which is a
    // host text and so takes the host escaping.
    line_add(line, "none, %s: ", status_words(report.found->status));
    line_add_host_text(line, report.found->detail);
  }
  line_end(line);
}

// The recorded path is a DOS text from the menu file, while the path in add_host_file is a host
// text; each needs its own escaping function.
void add_resident_heading(ReportLine* line, const ResidentReport& report) {
  line_add(line, "resident program: ");
  line_add_dos_text(line, report.recorded_path, std::strlen(report.recorded_path));
  line_end(line);
}

// index counts from 0 and the printed number from 1, so index 2 gives "menu 3: ". A menu without a
// title leaves the rest of the line empty.
void add_menu_heading(ReportLine* line, size_t index, const MenuRecord* rec) {
  const char* title = menu_title(rec);
  line_add(line, "menu %zu: ", index + 1);
  if (title) line_add_dos_text(line, title, std::strlen(title));
  line_end(line);
}

// The changes of the block: the four options and the menu file name, then
// a count of the other bytes that the whole block's write changes.
void print_block_changes(ReportLine* line, const ResidentReport& report) {
  const unsigned char* old_bytes = report.block.bytes;
  // resident_config is viewed as raw bytes so that one offset addresses the same field in the old
  // and the new block.
  const unsigned char* new_bytes = reinterpret_cast<const unsigned char*>(&resident_config);
  int length = report.block.length;
  bool heading = false;
  // The heading is held back until the first difference, and printed once, so a block that would
  // not change prints nothing at all.
  auto begin = [&]() {
    if (heading) return;
    heading = true;
    add_resident_heading(line, report);
    add_host_file(line, report);
  };
  for (const Setting* option : OPTIONS_IN_BLOCK_ORDER) {
    int old_value = block_byte(old_bytes, length, option->block_offset);
    // An absent byte is -1 and never equals a new byte, so it is listed, for example as "(not in
    // the file) -> yes".
    if (old_value == new_bytes[option->block_offset]) continue;
    begin();
    line_add(line, "  %s: ", option->text_name);
    add_option_value(line, *option, old_value);
    line_add(line, " -> ");
    add_option_value(line, *option, new_bytes[option->block_offset]);
    line_end(line);
  }
  size_t old_length = block_menu_path_length(old_bytes, length);
  size_t new_length = std::strlen(resident_config.menu_path);
  // The order of the tests matters: memcmp runs only when the field is present and both names have
  // the same length, so it stays within the bytes that were read.
  bool path_changes = length <= MENU_PATH_AT || old_length != new_length ||
                      std::memcmp(old_bytes + MENU_PATH_AT, new_bytes + MENU_PATH_AT, new_length) != 0;
  if (path_changes) {
    begin();
    line_add(line, "  menu file: ");
    add_menu_path(line, old_bytes, length);
    line_add(line, " -> ");
    line_add_dos_text(line, resident_config.menu_path, new_length);
    line_end(line);
  }
  int others = 0;
  for (int at = 0; at < RESIDENT_CONFIG_SIZE; ++at) {
    // Bytes already covered by the lines above are left out of the count. The range test relies on
    // OPTIONS_IN_BLOCK_ORDER rising by offset, with the first and last option as its ends. If the
    // name is unchanged, its field is not skipped, so differing bytes behind the NUL are still
    // counted.
    bool shown = (at >= OPTIONS_IN_BLOCK_ORDER[0]->block_offset && at <= OPTIONS_IN_BLOCK_ORDER[3]->block_offset) ||
                 (path_changes && at >= MENU_PATH_AT && at < MENU_PATH_AT + MENU_PATH_FIELD);
    if (!shown && block_byte(old_bytes, length, at) != new_bytes[at]) ++others;
  }
  if (others > 0) {
    begin();
    line_add(line, "  other bytes of the block: %d of %d change", others, RESIDENT_CONFIG_SIZE);
    line_end(line);
  }
}

}  // namespace

void inspect_resident_program(const FileRecord& record, ResidentReport* report) {
  report->recorded_path = resident_program_path;
  // Only the address is kept, so record must outlive the report.
  report->found = &record;
  report->located = record.found;
  report->block_found = false;
  // Zeroing gives the block a length of 0 and defined fields even when there is no file to read.
  std::memset(&report->block, 0, sizeof report->block);
  if (report->located) report->block_found = read_resident_record(record, &report->block) == 0;
}

// writable is set even when the read failed or found no signature, so it cannot stand in for
// block_found.
bool patch_would_succeed(const ResidentReport& report) {
  return report.located && report.block_found && report.block.writable;
}

void print_settings_text(ReportLine* line, const char* menu_file, const ResidentReport& report) {
  line_add(line, "menu file: ");
  line_add_host_text(line, menu_file);
  line_end(line);
  line_add(line, "menus: %zu", menu_table.count);
  line_end(line);
  for (size_t i = 0; i < menu_table.count && menu_table.entries[i]; ++i) {
    const MenuRecord* rec = menu_table.entries[i];
    add_menu_heading(line, i, rec);
    for (int c = 0; c < COLOR_SETTINGS; ++c) {
      line_add(line, "  %s: %d", SETTINGS[c].text_name, rec->*SETTINGS[c].menu_field);
      line_end(line);
    }
  }
  add_resident_heading(line, report);
  add_host_file(line, report);
  // add_host_file has already printed why there is no file.
  if (!report.located) return;
  if (!report.block_found) {
    line_add(line, "  block: ");
    add_block_problem(line, report);
    line_end(line);
    return;
  }
  line_add(line, "  block at offset: %lld", static_cast<long long>(report.block.offset));
  line_end(line);
  // A short block is still listed below, with its absent fields marked as not in the file.
  if (report.block.length < RESIDENT_CONFIG_SIZE) {
    line_add(line, "  block: cut short by the end of the file, %d of %d bytes", report.block.length,
             RESIDENT_CONFIG_SIZE);
    line_end(line);
  }
  for (const Setting* option : OPTIONS_IN_BLOCK_ORDER) {
    line_add(line, "  %s: ", option->text_name);
    add_option_value(line, *option, block_byte(report.block.bytes, report.block.length, option->block_offset));
    line_end(line);
  }
  line_add(line, "  menu file: ");
  add_menu_path(line, report.block.bytes, report.block.length);
  line_end(line);
}

int take_color_snapshot(ColorSnapshot* snapshot) {
  snapshot->count = menu_table.count;
  // Room for one menu is requested even when there are none, so a null result means only that
  // memory ran out. After -1, count is already set while colors is null, so the snapshot must not
  // go to print_changes.
  snapshot->colors = static_cast<uint8_t*>(os_alloc(COLOR_SETTINGS * (menu_table.count > 0 ? menu_table.count : 1)));
  if (!snapshot->colors) return -1;
  for (size_t i = 0; i < menu_table.count && menu_table.entries[i]; ++i)
    for (int c = 0; c < COLOR_SETTINGS; ++c)
      snapshot->colors[COLOR_SETTINGS * i + c] = menu_table.entries[i]->*SETTINGS[c].menu_field;
  return 0;
}

void print_changes(ReportLine* line, const ColorSnapshot& before, const ResidentReport& report,
                   const char* menu_backup, const char* resident_backup) {
  for (size_t i = 0; i < menu_table.count && i < before.count && menu_table.entries[i]; ++i) {
    const MenuRecord* rec = menu_table.entries[i];
    bool heading = false;
    for (int c = 0; c < COLOR_SETTINGS; ++c) {
      // Colors lie four to a menu: for the third menu (i = 2) and the hot key (c = 2) the index is
      // 4 * 2 + 2 = 10, as in take_color_snapshot.
      int old_value = before.colors[COLOR_SETTINGS * i + c];
      int new_value = rec->*SETTINGS[c].menu_field;
      if (old_value == new_value) continue;
      if (!heading) add_menu_heading(line, i, rec);
      heading = true;
      line_add(line, "  %s: %d -> %d", SETTINGS[c].text_name, old_value, new_value);
      line_end(line);
    }
  }
  // An obstacle is reported even if the block would not have changed, since the two are not
  // compared in this branch.
  if (!patch_would_succeed(report)) {
    add_resident_heading(line, report);
    add_host_file(line, report);
    if (report.located) {
      line_add(line, "  cannot be configured: block ");
      add_block_problem(line, report);
    } else {
      line_add(line, "  cannot be configured: no host file");
    }
    line_end(line);
  } else {
    print_block_changes(line, report);
  }
  if (menu_backup) {
    line_add(line, "backup of the menu file: ");
    line_add_host_text(line, menu_backup);
    line_end(line);
  }
  if (resident_backup) {
    line_add(line, "backup of the resident program: ");
    line_add_host_text(line, resident_backup);
    line_end(line);
  }
}
