// Writes a block over the first occurrence of a signature in an existing file.
#pragma once

// Finds the first place in the file at path where the signature text and its
// NUL stand, and writes length bytes of block there, in place. Returns 0 when
// the whole block is written and on the disk; -1 on every failure, with the
// file as it was. Prints nothing. block may alias the signature.
int patch_resident_program(const char* path, const char* signature, const void* block, int length);

// Why the last call of patch_resident_program failed, in the words of a
// message's reason: the system's text for a failed open, read, write, seek
// or fsync, "no configuration block found" for a file without the
// signature, "not a regular file", "not enough memory". Empty after a
// success.
const char* patch_failure_reason();
