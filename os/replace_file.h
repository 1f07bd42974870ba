// Safe replacement of a file's whole content: the new content goes to a
// temporary file beside the file it replaces, and one rename puts it in
// place, so that the old file stays whole until the new one is complete on
// the disk.
//
// A replacement is begun, written to through temp_fd, then committed or
// aborted:
//   ReplaceFile r;
//   if (replace_file_begin(&r, name, &identity_when_read) != 0) ...nothing was made
//   ...write the content to r.temp_fd...
//   if (replace_file_commit(&r) != 0) ...r.renamed tells whether it is in place
//   ...r.temp_fd is now the new file, open and locked: keep it, or abort to close
// or replace_file_abort(&r) when the writing failed. Until commit or abort
// returns, a terminating signal (see os/signals.h) removes the temporary file.
// Up to four replacements may be in progress at once in a process.
//
// Against a hostile folder: every step after the name's links are followed
// is made relative to the open folder, the last name is never followed as a
// link, and the file found there must be the one expected. The temporary
// file is named ".<name>.kxconfig-XXXXXX" and held locked (flock) while in
// use, so that a later replacement of the same target removes the ones that
// a killed run left and no live run holds.
#pragma once

#include "os/file_identity.h"
#include "os/file_protection.h"
#include "os/file_services.h"

#ifndef _WIN32
#include <climits>
#include <sys/stat.h>
#endif

// Why begin or commit refused, beyond errno.
enum ReplaceRefusal {
  REPLACE_FAILED = 0,   // a call failed; errno says why
  REPLACE_CHANGED,      // the name leads to another file, or the file changed, since it was read
  REPLACE_PROTECTION,   // a property of the old file cannot be kept (see loss)
};

#ifdef _WIN32
// On Windows the replacement is ReplaceFileW (MoveFileExW for a new name),
// which keeps the old file's attributes and security descriptor itself.
struct ReplaceFile {
  char target_path[OS_PATH_MAX];  // the file replaced: where the name's links lead
  char folder[OS_PATH_MAX];       // the folder that holds it ("." when the path says so)
  char base[OS_PATH_MAX];         // its name in that folder
  char temp_name[OS_PATH_MAX];    // the temporary file's name in that folder
  char temp_path[OS_PATH_MAX];    // folder and temp_name
  int old_fd;                     // the file replaced, open for reading; -1 when closed or new
  int temp_fd;                    // the temporary file (after commit: the new file), locked; -1 when closed
  bool existed;                   // whether the target existed at begin
  bool must_be_new;               // refuse a file at the name at begin
  bool has_expected;              // whether begin was given the identity of the file read
  FileIdentity expected;          // that identity (its digest compared at commit)
  FileStatus old_status;          // the target as found at begin, when it existed
  bool renamed;                   // set by commit once the new file is in place
  bool prepared;                  // set by prepare, cleared by abort
  // Asked by the caller as on POSIX; Windows keeps no old file to put back
  // (ReplaceFileW takes it away), so old_kept stays false.
  bool keep_old;
  bool old_kept;
  ReplaceRefusal refusal;         // why the last begin or commit failed
  ProtectionLoss loss;            // what of the old file's protection was not kept
  // Set by the caller between begin and commit when the new file is a copy
  // of another (a backup): that file, open, whose DOS attributes and
  // security descriptor the new file takes; -1 (as begin leaves it) for none.
  int model_fd;
};
#else
struct ReplaceFile {
  char target_path[PATH_MAX];  // the file replaced: the end of the name's chain of links
  char folder[PATH_MAX];       // the folder that holds it ("." or "/" when the path says so)
  char base[NAME_MAX + 1];     // its name in that folder
  char temp_name[NAME_MAX + 1];  // the temporary file's name in that folder
  int folder_fd;               // the folder, open; -1 when closed
  int old_fd;                  // the file replaced, open for reading; -1 when closed or new
  int temp_fd;                 // the temporary file (after commit: the new file), locked; -1 when closed
  bool existed;                // whether the target existed at begin
  bool has_expected;           // whether begin was given the identity of the file read
  FileIdentity expected;       // that identity (its digest compared at commit)
  struct stat old_info;        // the target as found at begin, when it existed
  bool renamed;                // set by commit once the new file is in place
  bool prepared;               // set by prepare, cleared by abort
  // Set by the caller before commit: keep the old file (under the
  // temporary name, by an exchange of the two names) until abort removes
  // it, so that undo can put it back. old_kept tells whether it was kept (a
  // file system that cannot exchange names gets a plain rename).
  bool keep_old;
  bool old_kept;
  ReplaceRefusal refusal;      // why the last begin or commit failed
  ProtectionLoss loss;         // what of the old file's protection was not kept
  // Set by the caller between begin and commit when the new file is a copy
  // of another (a backup): that file, open, whose protection the new file
  // takes instead of the old target's; -1 (as begin leaves it) for none.
  int model_fd;
  struct stat model_info;      // describes model_fd, taken by commit
};
#endif

// The prefix of the temporary files of target base, ".<base>.kxconfig-",
// into out (size bytes). Returns 0, or -1 when it does not fit.
int replace_temp_prefix(const char* base, char* out, unsigned long size);

// Follows name through symbolic links (relative links are relative to the
// folder of the link, at most 40 hops) to the file to replace, opens its
// folder, and opens the file there without following a link. With expected,
// the file must be that one, unchanged (refusal REPLACE_CHANGED when it is
// another, gone, or changed); without, it may also not exist yet (a new
// file is then made). It must be a regular file the caller may write
// (EACCES). Then removes the temporary files of this target that no live
// run holds (nothing else) and creates and locks a new one. Returns 0 with
// every field set, or -1 with errno and refusal, and nothing left behind.
// With follow_links false, name itself is the file replaced: a link
// there (now or when committing) is refused, never followed, for a name
// that the caller chose (a backup's) rather than one the user gave.
// With must_be_new, a file at the name is refused (REPLACE_CHANGED, EEXIST)
// at begin, and commit renames only onto a name that is still free, for a
// name the caller chose as a free one (a numbered backup's).
int replace_file_begin(ReplaceFile* replace, const char* name, const FileIdentity* expected = nullptr,
                       bool follow_links = true, bool must_be_new = false);

// Finishes a replacement whose content has been written to temp_fd: gives
// the new file the old one's protection, or model_fd's when it is set
// (os/file_protection.h: when only
// the owner cannot be kept the replacement goes on, loss telling so; any
// other loss refuses with REPLACE_PROTECTION), syncs it, checks that the
// name still leads to the file found at begin (REPLACE_CHANGED), renames it
// over that name (with begin's expected identity holding a digest, only
// while the content under the name still has that digest: an edit made in
// place since the load is seen even when it kept the size and the time
// stamps; REPLACE_CHANGED) (a new file only onto a name that is still free, else
// EEXIST) and syncs the folder (a file system that cannot sync a
// folder counts as synced). A new file gets the permission bits that
// creating it would have given. Returns 0 with temp_fd still open on the new
// file and locked, for the caller to take over or close with abort; or -1
// with errno and refusal (temp_fd stays open only when renamed),
// the temporary file removed, and renamed telling whether the new file took
// the target's place before the failure (only the folder's sync comes after
// the rename).
int replace_file_commit(ReplaceFile* replace);

// Takes back a commit made with keep_old, while not yet aborted: the old
// file is put back under the name (the new one goes with abort), or, where
// there was none, the name is removed again while it holds the new file.
// Returns 0 (taken back, or nothing was renamed), 1 when the old file could
// not be kept to put back, or -1 with errno.
int replace_file_undo(ReplaceFile* replace);

// The part of commit before the rename, for a caller that puts several new
// files in place together only once each of them is ready: the protection,
// the sync and the check that the name still leads to the file found at
// begin. Returns 0, after which commit does only the rename and the folder's
// sync (checking the name once more); or -1 with errno and refusal, the
// replacement aborted as a failed commit leaves it.
int replace_file_prepare(ReplaceFile* replace);

// Marks replace as never begun, holding nothing open, so that
// replace_file_abort may be called on it whether or not a begin follows.
void replace_file_clear(ReplaceFile* replace);

// Gives up a begun replacement: closes what is open (temp_fd too, unless
// the caller took it over and set it to -1) and removes the temporary file
// unless it has become the target; the target is untouched. Safe to call
// twice, and after a commit, whatever its result.
void replace_file_abort(ReplaceFile* replace);

// Checks, making nothing, what replace_file_begin will need: that name leads
// to a regular file the caller may write (or to none yet), that its folder
// may take a new file, and that a sticky folder lets the caller replace the
// file (EPERM otherwise). Returns 0, or -1 with errno, folder_refused
// telling whether the folder (replace->folder) is what refuses. Fills
// target_path, folder, existed and old_info as begin would; opens nothing.
int replace_file_check(const char* name, ReplaceFile* replace, bool* folder_refused);
