// Which file a name led to, and in what state: taken when a file is opened,
// compared before it is written, so that a file swapped in meanwhile is
// never written in place of the one that was read.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t CONTENT_DIGEST_SIZE = 16;  // XXH3, 128 bits

// A point in time as the host's file system keeps it.
struct FileTime {
  int64_t seconds;      // since 1970-01-01 UTC
  int64_t nanoseconds;  // 0 to 999999999
};

struct FileIdentity {
  uint64_t device;  // the volume that holds the file
  uint64_t index;   // the file on that volume (the inode, the file ID)
  int64_t size;
  FileTime modified;
  // The digest of every byte read, when the whole file was read: what a
  // same-size edit within the time stamp's granularity still changes.
  bool has_digest;
  unsigned char digest[CONTENT_DIGEST_SIZE];
};

#ifndef _WIN32
// The identity of the file that info (a struct stat) describes (no
// digest).
struct stat;
FileIdentity file_identity(const struct stat& info);
#endif

// Whether two identities are the same file (device and index).
inline bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.index == b.index;
}

// Whether two identities are the same file, unchanged (size and
// modification time as well).
inline bool same_file_unchanged(const FileIdentity& a, const FileIdentity& b) {
  return same_file(a, b) && a.size == b.size && a.modified.seconds == b.modified.seconds &&
         a.modified.nanoseconds == b.modified.nanoseconds;
}
