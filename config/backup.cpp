// Backups before a save: the kind from the option and the environment, the
// backup's name (simple or numbered), and the careful copy.
#include "config/backup.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "resident/block_reader.h"
#include "resident/resident_config.h"
#include "resident/signature_scan.h"
#include "config/run.h"
#include "menu/menu_file.h"
#include "os/file_services.h"
#include "os/messages.h"
#include "os/replace_file.h"
#include "os/replace_path.h"

const char BACKUP_WORDS[] = "none, off, simple, never, existing, nil, numbered, t";

namespace {

constexpr size_t COPY_BUFFER_SIZE = 64 * 1024;

struct BackupWord {
  const char* word;
  BackupKind kind;
};
const BackupWord BACKUP_WORD_TABLE[] = {
    {"none", BACKUP_NONE},         {"off", BACKUP_NONE},      {"simple", BACKUP_SIMPLE},
    {"never", BACKUP_SIMPLE},      {"existing", BACKUP_EXISTING}, {"nil", BACKUP_EXISTING},
    {"numbered", BACKUP_NUMBERED}, {"t", BACKUP_NUMBERED},
};

char refusal[512];

bool is_set(const char* value) { return value && value[0] != '\0'; }

// The N of a name "BASE.~N~", or 0 when name is no numbered backup of base.
unsigned long backup_number(const char* name, const char* base) {
  size_t length = std::strlen(base);
  if (std::strncmp(name, base, length) != 0 || name[length] != '.' || name[length + 1] != '~') return 0;
  const char* p = name + length + 2;
  if (*p < '1' || *p > '9') return 0;  // as GNU tools read them: no leading zero, no 0
  unsigned long n = 0;
  const char* digits = p;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (n > (ULONG_MAX - 9) / 10) return 0;  // too large to follow
    n = n * 10 + static_cast<unsigned long>(*p - '0');
  }
  if (p == digits || p[0] != '~' || p[1] != '\0') return 0;
  return n;
}

// The highest N among the numbered backups of path in its folder, 0 when
// there are none. Returns 0, or -1 with errno.
int highest_backup(const char* path, unsigned long* highest) {
  char folder[OS_PATH_MAX];
  const char* base;
  if (split_folder_and_name(path, folder, sizeof folder, &base) != 0) return -1;
  FolderListing* listing = os_list_folder(folder);
  if (!listing) return -1;
  *highest = 0;
  errno = 0;
  while (const char* entry = os_next_name(listing)) {
    unsigned long n = backup_number(entry, base);
    if (n > *highest) *highest = n;
  }
  int listing_errno = errno;
  os_close_listing(listing);
  errno = listing_errno;
  return listing_errno == 0 ? 0 : -1;
}

// A backup inside a disk image would be a new file in the image, which
// kxconfig does not create.
constexpr char IN_IMAGE[] = "backups are not made inside a disk image";

// The resident program to back up, as resident_to_back_up finds it.
struct ResidentFile {
  const char* path;  // nullptr: none to back up
  bool in_image;
  const char* host;  // the host file found, backed up or not (nullptr: none found)
  int unread_errno;  // with path: why it could not be read (0: it was read)
};

// One backup in the making: its name and its copy, ready to be put in place.
struct PendingBackup {
  char name[BACKUP_NAME_SIZE];
  BackupCopy copy;
  bool numbered = false;  // a numbered name, which must still be free
  bool begun = false;
};

PendingBackup pending[2];

// Gives up every backup begun and not yet in place: nothing of them stays.
void abort_pending() {
  for (PendingBackup& backup : pending) {
    if (backup.begun) backup_copy_abort(&backup.copy);
    backup.begun = false;
  }
}

// Ends the run for the backup named name, after every backup begun has been
// given up.
[[noreturn]] void backup_failed(const char* name) {
  abort_pending();
  fatal_with("Unable to make backup: %s", name);
}

// Why a backup could not take its name, told at name: a numbered name
// that another program took since the run chose it (EEXIST: that file is
// not replaced), else the system's reason.
void note_backup_errno(const char* name, bool numbered) {
  if (numbered && errno == EEXIST)
    note_reason(name, "taken by another file since the run chose this name; nothing was written");
  else
    note_errno(name);
}

// Whether name is a numbered backup's (path.~N~) rather than path~.
bool numbered_name(const char* path, const char* name) { return std::strlen(name) > std::strlen(path) + 1; }

// Copies path into a temporary file beside name, the backup's name that
// the save plan chose, ready to be put in place, or ends the run naming it
// (after giving up the backups begun before it). With signature, the bytes
// copied must hold it (the resident program's block), else nothing is made.
void begin_backup(PendingBackup* backup, const char* path, const char* name, const char* signature = nullptr) {
  std::snprintf(backup->name, sizeof backup->name, "%s", name);
  name = backup->name;
  // A backup replaces the name itself, as a rename would; a link standing
  // there is not followed to some other file (nor one swapped in after this
  // look: the replacement follows no link at the backup's name).
  FileStatus info;
  if (os_lstat(name, &info) == 0 && info.kind == FILE_KIND_LINK) {
    note_reason(name, "a symbolic link, which a backup does not follow");
    backup_failed(name);
  }
  // A numbered name was free when the plan listed the folder; it is taken
  // only while still free (another program or run may take it meanwhile).
  bool numbered = backup->numbered = numbered_name(path, name);
  int copied = backup_copy_begin(&backup->copy, path, name, numbered, signature);
  if (copied == COPY_LACKS_SIGNATURE) note_reason(path, "holds no configuration block, so it is not backed up");
  if (copied == COPY_SOURCE_FAILED) note_errno(path);
  if (copied == -1) note_backup_errno(name, numbered);
  if (copied != 0) backup_failed(name);
  backup->begun = true;
}

// Puts the begun backups in place, or ends the run naming the one that
// failed, after taking back those already in place: an older backup is put
// back under its name (kept under the temporary name until then), a new
// name removed again.
void finish_backups(int count, bool verbose) {
  for (int i = 0; i < count; ++i) {
    PendingBackup& backup = pending[i];
    if (backup_copy_commit(&backup.copy) == 0) continue;
    int error_number = errno;
    for (int j = i; j >= 0; --j) backup_copy_undo(&pending[j].copy);
    errno = error_number;
    note_backup_errno(backup.name, backup.numbered);
    backup_failed(backup.name);
  }
  for (int i = 0; i < count; ++i) {
    backup_copy_abort(&pending[i].copy);  // the older backups kept for an undo go
    pending[i].begun = false;
    if (verbose) warn("backup: %s", pending[i].name);
  }
}

// The resident program's host file when the patch would write it: it is
// found, is a regular file, holds the configuration block's signature and
// may be written, as a dry run tells a patch that would succeed. Anything
// else is not patched, so not backed up either: a menu file naming some
// other file on the host makes no copy of it. A file that could not be read
// to tell is one whose backup cannot be made (the plan says so, before
// anything is copied). A file inside an image is told apart.
ResidentFile resident_to_back_up() {
  const FileRecord& found = run_files.resident;
  if (!found.found) return {nullptr, false, nullptr, 0};
  static BlockRead block;
  bool unread = read_resident_record(found, &block) != 0 && block.status == BLOCK_UNREADABLE;
  if (!unread && (block.status != BLOCK_FOUND || !block.writable)) return {nullptr, false, found.path, 0};
  // The menu file itself, named as its own resident program, is not
  // patched, and its one backup is the menu file's.
  if (resident_is_menu_file()) return {nullptr, false, found.path, 0};
  return {found.path, found.in_image, found.path, unread ? block.error_number : 0};
}

// Whether name (not followed as a link) is the file described by file.
bool names_file(const char* name, const FileIdentity& file) {
  FileStatus at;
  return os_lstat(name, &at) == 0 && same_file(at.identity, file);
}

// Why a backup's name may not be taken: it is the menu file or the resident
// program, so the backup would replace that file with a copy of the other (a
// menu file named after the resident program's backup, or the other way
// round), before the save could see that anything changed. nullptr: none is.
const char* clash_refusal(BackupKind kind, const ResidentFile& resident, const char** clashing) {
  // The files as the run found them (config/run.h), not looked up again.
  const FileIdentity& menu_info = run_files.menu.host;
  const FileIdentity& resident_info = run_files.resident.host;
  bool menu_known = run_files.menu.found && !run_files.menu.in_image;
  // Also a resident program that is not backed up: the menu file's backup
  // may not replace it either.
  bool resident_known = resident.host && run_files.resident.found && !run_files.resident.in_image;
  const char* files[] = {menu_file_name, resident.path};
  static char name[BACKUP_NAME_SIZE];
  for (const char* file : files) {
    // A name that cannot be told stops the run when the backup is made.
    if (!file || backup_name(file, kind, name, sizeof name) != 0) continue;
    if (menu_known && names_file(name, menu_info)) {
      *clashing = name;
      return "is the menu file, which a backup may not replace";
    }
    if (resident_known && names_file(name, resident_info)) {
      *clashing = name;
      return "is the resident program, which a backup may not replace";
    }
  }
  return nullptr;
}

// the refusal for the resident program as resident_to_back_up found it.
const char* refusal_of(BackupKind kind, const ResidentFile& resident, const char** name) {
  if (run_files.menu.in_image) {
    *name = menu_file_name;
    return IN_IMAGE;
  }
  if (resident.path && resident.in_image) {
    *name = resident.path;
    return IN_IMAGE;
  }
  if (resident.path && resident.unread_errno != 0) {
    *name = resident.path;
    return std::strerror(resident.unread_errno);
  }
  return clash_refusal(kind, resident, name);
}

void check_backups_of(BackupKind kind, const ResidentFile& resident) {
  const char* name = nullptr;
  if (const char* reason = refusal_of(kind, resident, &name)) {
    note_reason(name, reason);
    fatal_with("Unable to make backup: %s", name);
  }
}

}  // namespace

int backup_kind_of(const char* word) {
  if (!word) return -1;
  int found = -1;
  size_t length = std::strlen(word);
  if (length == 0) return -1;
  for (const BackupWord& entry : BACKUP_WORD_TABLE) {
    if (std::strcmp(entry.word, word) == 0) return entry.kind;
    if (std::strncmp(entry.word, word, length) != 0) continue;
    if (found != -1 && found != entry.kind) return -2;  // a beginning of words of two kinds
    found = entry.kind;
  }
  return found;
}

const char* choose_backup_kind(bool option_given, const char* control, const char* kxconfig_backup,
                               const char* version_control, BackupKind* kind, bool* usage) {
  *usage = false;
  // KXCONFIG_BACKUP is checked whether or not it is used, as every setting.
  int from_variable = is_set(kxconfig_backup) ? backup_kind_of(kxconfig_backup) : BACKUP_NONE;
  if (from_variable < 0) {
    std::snprintf(refusal, sizeof refusal, "KXCONFIG_BACKUP must be one of %s (not '%.40s').", BACKUP_WORDS,
                  kxconfig_backup);
    return refusal;
  }
  if (!option_given) {
    *kind = static_cast<BackupKind>(from_variable);
    return nullptr;
  }
  if (control) {
    int chosen = backup_kind_of(control);
    if (chosen < 0) {
      *usage = true;
      std::snprintf(refusal, sizeof refusal, "%s argument '%.40s' for '--backup'; valid arguments are %s",
                    chosen == -2 ? "ambiguous" : "invalid", control, BACKUP_WORDS);
      return refusal;
    }
    *kind = static_cast<BackupKind>(chosen);
    return nullptr;
  }
  if (is_set(kxconfig_backup)) {
    *kind = static_cast<BackupKind>(from_variable);
    return nullptr;
  }
  if (is_set(version_control)) {
    int chosen = backup_kind_of(version_control);
    if (chosen < 0) {
      std::snprintf(refusal, sizeof refusal, "VERSION_CONTROL must be one of %s (not '%.40s').", BACKUP_WORDS,
                    version_control);
      return refusal;
    }
    *kind = static_cast<BackupKind>(chosen);
    return nullptr;
  }
  *kind = BACKUP_SIMPLE;
  return nullptr;
}

int backup_name(const char* path, BackupKind kind, char* name, size_t size) {
  unsigned long highest = 0;
  if ((kind == BACKUP_NUMBERED || kind == BACKUP_EXISTING) && highest_backup(path, &highest) != 0) return -1;
  int n;
  if (kind == BACKUP_NUMBERED || (kind == BACKUP_EXISTING && highest > 0))
    n = std::snprintf(name, size, "%s.~%lu~", path, highest + 1);
  else
    n = std::snprintf(name, size, "%s~", path);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}

int backup_copy_begin(BackupCopy* copy, const char* path, const char* backup, bool must_be_new,
                      const char* signature) {
  copy->source_fd = -1;
  replace_file_clear(&copy->replace);
  SignatureScan scan;
  if (signature && signature_scan_init(&scan, signature) != 0) {
    errno = EINVAL;
    return -1;
  }
  bool signature_seen = !signature;
  FileStatus info;
  int fd = os_open_regular(path, OPEN_READ, &info);
  if (fd < 0) return COPY_SOURCE_FAILED;
  unsigned char* buffer = static_cast<unsigned char*>(os_alloc(COPY_BUFFER_SIZE));
  ReplaceFile* replace = &copy->replace;
  if (!buffer || replace_file_begin(replace, backup, nullptr, false, must_be_new) != 0) {
    int error_number = buffer ? errno : ENOMEM;
    if (buffer) os_free(buffer);
    os_close(fd);
    errno = error_number;
    return -1;
  }
  copy->source_fd = fd;
  replace->model_fd = fd;
  int result = 0;
  for (;;) {
    ssize_t n = os_read(fd, buffer, COPY_BUFFER_SIZE);
    if (n == 0) break;
    if (n < 0 || os_write_all(replace->temp_fd, buffer, static_cast<size_t>(n)) != 0) {
      result = n < 0 ? COPY_SOURCE_FAILED : -1;
      break;
    }
    if (!signature_seen)
      signature_seen = signature_scan_feed(&scan, buffer, static_cast<size_t>(n)) != SIGNATURE_NOT_FOUND;
  }
  if (result == 0 && !signature_seen) result = COPY_LACKS_SIGNATURE;
  // The backup keeps the old file's access and modification times, as a
  // backup made by renaming the old file does (cp --backup, mv --backup), so
  // that it can be told by when the file was last changed.
  if (result == 0) {
    result = os_set_times(replace->temp_fd, info.accessed, info.identity.modified);
  }
  int error_number = errno;
  if (result == 0) {
    result = replace_file_prepare(replace);
    error_number = errno;
  }
  os_free(buffer);
  if (result != 0) backup_copy_abort(copy);
  errno = error_number;
  return result;
}

int backup_copy_finish(BackupCopy* copy) {
  int result = replace_file_commit(&copy->replace);
  int error_number = errno;
  // After a commit the new file is still open (and locked); this closes it.
  backup_copy_abort(copy);
  errno = error_number;
  return result;
}

int backup_copy_commit(BackupCopy* copy) {
  copy->replace.keep_old = true;
  return replace_file_commit(&copy->replace);
}

int backup_copy_undo(BackupCopy* copy) { return replace_file_undo(&copy->replace); }

void backup_copy_abort(BackupCopy* copy) {
  replace_file_abort(&copy->replace);
  if (copy->source_fd >= 0) os_close(copy->source_fd);
  copy->source_fd = -1;
}

int copy_to_backup(const char* path, const char* backup, bool must_be_new, const char* signature) {
  static BackupCopy copy;
  int result = backup_copy_begin(&copy, path, backup, must_be_new, signature);
  if (result != 0) return result;
  return backup_copy_finish(&copy);
}

void make_backups(BackupKind kind, const char* menu_backup, const char* resident_backup, bool verbose) {
  if (kind == BACKUP_NONE) return;
  // The resident program is looked at first, so that both backups are made
  // (or the run stopped) before the menu file is touched. It must still be
  // the file found: another file in its place is neither copied nor read.
  const FileRecord& found = run_files.resident;
  if (found.found) {
    if (const char* changed = file_record_changed(found)) {
      note_reason(found.path, make_message("%s; nothing was written", changed));
      fatal_with("Unable to make backup: %s", found.path);
    }
  }
  ResidentFile resident = resident_to_back_up();
  check_backups_of(kind, resident);
  // The plan backs the resident program up exactly when the patch would
  // write it; if that no longer holds (its permissions changed meanwhile),
  // the save is not the one planned.
  bool planned = resident_backup && *resident_backup;
  if ((resident.path != nullptr) != planned) {
    note_reason(found.path, "changed since the save was planned; nothing was written");
    fatal_with("Unable to make backup: %s", found.path);
  }
  // Whole or none: both copies are made beside their names first, and put in
  // place only once both are ready; a backup that cannot be made leaves
  // every backup name as it was (an older backup there too).
  begin_backup(&pending[0], menu_file_name, menu_backup);
  if (resident.path) begin_backup(&pending[1], resident.path, resident_backup, RESIDENT_SIGNATURE);
  finish_backups(resident.path ? 2 : 1, verbose);
  if (!resident.path && verbose && resident.host) warn("no backup of %s: it will not be patched", resident.host);
}

int plan_backups(BackupKind kind, char* menu_backup, char* resident_backup, size_t size, const char** refusal,
                 const char** refused_name) {
  menu_backup[0] = '\0';
  resident_backup[0] = '\0';
  *refusal = nullptr;
  if (kind == BACKUP_NONE) return 0;
  ResidentFile resident = resident_to_back_up();
  if ((*refusal = refusal_of(kind, resident, refused_name)) != nullptr) return 0;
  if (backup_name(menu_file_name, kind, menu_backup, size) == 0 &&
      (!resident.path || backup_name(resident.path, kind, resident_backup, size) == 0))
    return 0;
  menu_backup[0] = '\0';
  resident_backup[0] = '\0';
  return -1;
}
