// Reading the resident program's configuration block without changing
// anything: the same signature scan as the patcher's, over a file opened for
// reading only.
#pragma once

#include "os/host_types.h"
#include "resident/resident_config.h"

enum BlockReadStatus {
  BLOCK_FOUND = 0,
  BLOCK_UNREADABLE,    // the file could not be opened or read (error_number says why)
  BLOCK_NOT_REGULAR,   // a FIFO, a device or a folder: never read, as never patched
  BLOCK_NO_SIGNATURE,  // the file holds no signature
};

struct BlockRead {
  int status;          // a BlockReadStatus
  int error_number;    // with BLOCK_UNREADABLE: the errno of the failed call (EISDIR for a folder)
  char reason[256];    // with BLOCK_UNREADABLE: why in words when the drive gave them (a damaged
                       // image's chain), else empty
  off_t offset;        // with BLOCK_FOUND: where the signature's first byte stands
  int length;          // with BLOCK_FOUND: bytes of the block in the file (less than
                       // RESIDENT_CONFIG_SIZE when the file ends inside it)
  unsigned char bytes[RESIDENT_CONFIG_SIZE];  // those bytes; zeros after them
  bool writable;       // whether the file may be opened for writing (a patch would open it)
  bool append_only;    // the host file is append-only (chattr +a)
  char refusal[256];   // when not writable, with read_resident_record: why, in a reason's words
};

// Why a BLOCK_UNREADABLE block could not be read: its reason, or its errno's text.
const char* block_unread_reason(const BlockRead& block);

// Finds the first occurrence of RESIDENT_SIGNATURE and its NUL in the file at
// path, as patch_resident_program does, and reads the block from there (up to
// RESIDENT_CONFIG_SIZE bytes, fewer when the file ends sooner). The file is
// opened for reading only and never written. Returns 0 with result filled
// (BLOCK_FOUND), or -1 with result->status saying why not.
int read_resident_block(const char* path, BlockRead* result);
// The same for the file of record and only that one (drive/file_record.h).
struct FileRecord;
int read_resident_record(const FileRecord& record, BlockRead* result);
