// Backups before a save, as cp and mv make them: the old file kept as
// NAME~ (simple) or as the next free NAME.~N~ (numbered), each a copy
// written as carefully as a save (a temporary file beside it, fsync, rename,
// the folder's sync), with the protection of the file it copies.
#pragma once

#include <cstddef>

#include "os/replace_file.h"

enum BackupKind {
  BACKUP_NONE,
  BACKUP_SIMPLE,    // NAME~
  BACKUP_NUMBERED,  // NAME.~N~, N one above the highest there
  BACKUP_EXISTING,  // numbered when numbered backups are there already, else simple
};

constexpr size_t BACKUP_NAME_SIZE = 4096 + 32;

// The kind that a word of --backup=CONTROL, KXCONFIG_BACKUP or
// VERSION_CONTROL names, as GNU tools read it: none or off, simple or never,
// existing or nil, numbered or t, each also as a beginning that fits one kind
// alone. Returns the kind, -1 for a word that names none, or -2 for a
// beginning of words of several kinds.
int backup_kind_of(const char* word);

// The words backup_kind_of takes, for messages: "none, off, simple, ...".
extern const char BACKUP_WORDS[];

// Which backups a run makes. With the option (option_given), its CONTROL
// when given, else KXCONFIG_BACKUP, else VERSION_CONTROL, else simple; without
// the option, KXCONFIG_BACKUP, else none. Empty variables count as unset.
// Returns nullptr with kind set, or the message of the refusal (valid until
// the next call): a CONTROL that names no kind (*usage set: a command-line
// error), or a variable that does (*usage clear).
const char* choose_backup_kind(bool option_given, const char* control, const char* kxconfig_backup,
                               const char* version_control, BackupKind* kind, bool* usage);

// The name the backup of the file at path gets: path~, or path.~N~ with N one
// above the highest number of path's numbered backups in its folder (1 when
// there are none; as in GNU tools, a number with a leading zero is none). Returns 0 with name set, or -1 with errno (ENAMETOOLONG,
// or why the folder could not be listed).
int backup_name(const char* path, BackupKind kind, char* name, size_t size);

// Copies the file at path, whole, to backup: into a temporary file beside
// backup that gets path's protection and its access and modification
// times (as a backup made by renaming path would keep them), synced, then
// renamed over backup and the folder synced. path is opened for reading only and must be a regular
// file. With must_be_new (a numbered backup's name, chosen as a free one), a
// file at backup, also one made there meanwhile, is not replaced (EEXIST).
// Returns 0, or -1 with errno and nothing new left behind (a backup that
// stood there before stays as it was); COPY_SOURCE_FAILED instead of -1 when
// it was path that could not be opened or read (errno says why). With
// signature, the bytes copied must hold that text and its NUL (found as the
// patcher finds the block): when they do not, nothing is made and
// COPY_LACKS_SIGNATURE is returned.
constexpr int COPY_LACKS_SIGNATURE = -2;
constexpr int COPY_SOURCE_FAILED = -3;
int copy_to_backup(const char* path, const char* backup, bool must_be_new = false,
                   const char* signature = nullptr);

// copy_to_backup in two steps, for backups put in place together: begin
// makes the whole copy in a temporary file beside backup, with path's
// protection and times, synced (0, or copy_to_backup's failures with
// nothing left behind); finish renames it over backup and syncs the folder
// (0, or -1 with errno); abort gives up a begun copy, leaving no temporary
// file. Up to two copies may be begun at once.
struct BackupCopy {
  ReplaceFile replace;
  int source_fd = -1;
};
int backup_copy_begin(BackupCopy* copy, const char* path, const char* backup, bool must_be_new,
                      const char* signature);
int backup_copy_finish(BackupCopy* copy);
void backup_copy_abort(BackupCopy* copy);
// finish in two steps, for copies that must all be in place or none: commit
// puts the copy in place, keeping an older backup that it replaces (under
// the temporary name) until abort; undo, before abort, takes that back (the
// older backup under its name again, or a new name removed). Both return 0,
// or -1 with errno (commit: nothing left in place; see replace_file_undo).
int backup_copy_commit(BackupCopy* copy);
int backup_copy_undo(BackupCopy* copy);

// The backups of the menu file (menu_file_name) and of the resident program
// (only when the patch would write it: resident_program_path is found on the
// host as a regular file that holds the configuration block's signature and
// may be written), under the names that plan_backups chose (the save plan's;
// resident_backup empty when the resident program is not backed up), both
// made before the save, whole or none: each is copied beside its name
// first, and both are put in place only once both copies are ready. What
// the save finds must still be what was planned: the resident program the
// file found, backed up exactly when planned, and a numbered name still
// free (a file that took it meanwhile is not replaced). A backup that cannot
// be made ends the run through fatal with "Unable to make backup: NAME" and
// the reason, before anything else is changed: no backup name changes and
// no temporary file is left. With verbose, each backup's name on standard
// error, and "no backup of HOSTPATH: it will not be patched" for a resident
// program found but not backed up.
void make_backups(BackupKind kind, const char* menu_backup, const char* resident_backup, bool verbose);

// The names that make_backups would give (the resident program's empty when
// it is not backed up), for the lines of a dry run and the summary, looking
// into the resident program once. When a backup cannot be made at all, both
// names are left empty and *refusal and *refused_name are the reason (a
// file inside a disk image, a resident program that cannot be read, a
// backup's name that is the menu file or the resident program) and its file
// (else *refusal is nullptr). Returns 0, or -1 with both names empty when a
// name cannot be told (errno).
int plan_backups(BackupKind kind, char* menu_backup, char* resident_backup, size_t size, const char** refusal,
                 const char** refused_name);
