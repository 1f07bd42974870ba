// Safe replacement of a file's whole content: the new content goes to a
// temporary file beside the file it replaces, and one rename puts it in
// place, so that the old file stays whole until the new one is complete on
// the disk.
//
// A replacement is begun, written to through temp_fd, then committed or
// aborted:
//   ReplaceFile r;
//   if (replace_file_begin(&r, name) != 0) ...nothing was made
//   ...write the content to r.temp_fd...
//   if (replace_file_commit(&r) != 0) ...r.renamed tells whether it is in place
// or replace_file_abort(&r) when the writing failed. Until commit or abort
// returns, a terminating signal (see os/signals.h) removes the temporary file.
// One replacement at a time per process.
#pragma once

#include <climits>
#include <sys/stat.h>

struct ReplaceFile {
  char target_path[PATH_MAX];  // the file replaced: the end of the name's chain of links
  char folder[PATH_MAX];       // the folder that holds it ("." or "/" when the path says so)
  char temp_name[PATH_MAX + 16];  // the temporary file, ".<name>.XXXXXX" beside the target
  int folder_fd;               // the folder, open for its sync; -1 when closed
  int temp_fd;                 // the temporary file, open for writing; -1 when closed
  bool existed;                // whether the target existed at begin
  struct stat old_info;        // the target as found at begin, when it existed
  bool renamed;                // set by commit once the new file is in place
};

// Follows name through symbolic links (relative links are relative to the
// folder of the link, at most 40 hops) to the file to replace, checks that
// it is a regular file the caller may write (or does not exist yet: a new
// file is then made), opens its folder and creates the temporary file
// there. Returns 0 with every field set, or -1 with errno (EACCES for a
// target that is no regular file or may not be written) and nothing left
// behind.
int replace_file_begin(ReplaceFile* replace, const char* name);

// Finishes a replacement whose content has been written to temp_fd: gives
// the new file the old one's owner, group and permission bits where the
// system lets the caller (a new file gets what creating it would have given),
// syncs it, closes it, renames it over the target and syncs the folder (a
// file system that cannot sync a folder counts as synced). Returns 0; or -1
// with errno, the temporary file removed, and renamed telling whether the
// new file took the target's place before the failure (only the folder's
// sync comes after the rename).
int replace_file_commit(ReplaceFile* replace);

// Gives up a begun replacement: closes what is open and removes the
// temporary file; the target is untouched. Safe after a failed commit.
void replace_file_abort(ReplaceFile* replace);

// Checks, making nothing, what replace_file_begin will need: that name leads
// to a regular file the caller may write (or to none yet), and that its
// folder may take a new file. Returns 0, or -1 with errno, folder_refused
// telling whether the folder (replace->folder) is what refuses. Fills
// target_path, folder, existed and old_info as begin would; opens nothing.
int replace_file_check(const char* name, ReplaceFile* replace, bool* folder_refused);
