// Writes a block over the first occurrence of a signature in an existing file.
#pragma once

#include "os/file_identity.h"

enum PatchResult {
  PATCH_DONE = 0,
  PATCH_FAILED = -1,   // not found, not written, or not on the disk; the file as it was
  PATCH_CHANGED = -2,  // the path no longer leads to the expected file; nothing written
  PATCH_BUSY = -3,     // another process held the file's lock for too long; nothing written
};

// Finds the first place in the file at path where the signature text and its
// NUL stand, and writes length bytes of block there, in place, holding the
// file's advisory lock (flock, waited for up to a few seconds) meanwhile.
// With expected, the file opened must be that one (device and inode).
// Returns PATCH_DONE when the whole block is written and on the disk, or
// another PatchResult with the file as it was. Prints nothing. block may
// alias the signature.
int patch_resident_program(const char* path, const char* signature, const void* block, int length,
                           const FileIdentity* expected = nullptr);

// patch_resident_program into the file of record and only that one
// (drive/file_record.h): a host file that is still the recorded one, a file
// inside an image from its recorded entry, unchanged; PATCH_CHANGED when it
// is another now.
struct FileRecord;
int patch_resident_record(const FileRecord& record, const char* signature, const void* block, int length);

// Why the last call of patch_resident_program failed, in the words of a
// message's reason: the system's text for a failed open, read, write, seek
// or fsync, "no configuration block found" for a file without the
// signature, "not a regular file", "not enough memory". Empty after a
// success.
const char* patch_failure_reason();
