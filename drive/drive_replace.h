// Replacing a file's whole content as one step, on a host folder or inside
// an image drive: the menu file's writer begins, writes, then commits or
// aborts, and never knows which of the two it is.
//
// On the host it is os/replace_file.h (a temporary file beside the target,
// one rename). Inside an image it is fat/fat_replace.h (new clusters, then
// the one directory entry, then the old clusters freed).
#pragma once

#include <cstddef>
#include <cstdint>

#include "fat/fat_replace.h"
#include "os/replace_file.h"

struct DriveReplace {
  bool on_image = false;
  ReplaceFile host;
  FatReplace image;
  FatEntry committed{};  // inside an image, after a commit: the file's entry as it now stands
  bool writing = false;  // inside an image: its write begun (drive/drive_map.h)
};

// Begins replacing the file of name (a host path, or a DOS name on an image
// drive, as drive/drive_file.h takes) with size bytes; on the host, with
// expected, only over that very file (os/replace_file.h). Returns 0, or -1
// with errno (EACCES for a file that may not be written, the DOS read-only
// attribute included; inside an image also ENOSPC when its free clusters
// cannot hold size bytes, EBUSY when another program holds the image under
// a lock, ESTALE when it changed since this run read it) and nothing made
// or written; inside an image drive_last_reason says why.
int drive_replace_begin(DriveReplace* replace, const char* name, uint64_t size,
                        const FileIdentity* expected = nullptr);
// The two halves of drive_replace_begin for a caller that knows which the
// file is (drive/file_record.h): a host file over expected, or a file inside
// an image from its directory entry.
int drive_replace_begin_host(DriveReplace* replace, const char* name, const FileIdentity* expected);
int drive_replace_begin_entry(DriveReplace* replace, FatVolume* volume, const FatEntry* entry, const char* dos_path,
                              uint64_t size);
// Writes count bytes of the new content, at most size in all. Returns 0 or
// -1 with errno.
int drive_replace_write(DriveReplace* replace, const void* bytes, size_t count);
// Puts the new content in place. Returns 0, or -1 with errno; in_place then
// tells whether the new content took the old one's place before the failure
// (only a host folder's sync comes after that).
int drive_replace_commit(DriveReplace* replace, bool* in_place);
// Gives up; the old content stays. Safe after a failed commit. (On the host,
// commit leaves the replace for replace_file_abort to release as well.)
void drive_replace_abort(DriveReplace* replace);
