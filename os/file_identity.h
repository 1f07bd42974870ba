// Which file a name led to, and in what state: taken when a file is opened,
// compared before it is written, so that a file swapped in meanwhile is
// never written in place of the one that was read.
#pragma once

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

constexpr size_t CONTENT_DIGEST_SIZE = 32;  // SHA-256

struct FileIdentity {
  dev_t device;
  ino_t inode;
  off_t size;
  struct timespec modified;
  // The digest of every byte read, when the whole file was read: what a
  // same-size edit within the time stamp's granularity still changes.
  bool has_digest;
  unsigned char digest[CONTENT_DIGEST_SIZE];
};

// The identity of the file that info describes (no digest; the members
// left out of the braces are zero).
inline FileIdentity file_identity(const struct stat& info) {
  return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, false, {}};
}

// Whether two identities are the same file (device and inode).
inline bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// Whether two identities are the same file, unchanged (size and
// modification time as well).
inline bool same_file_unchanged(const FileIdentity& a, const FileIdentity& b) {
  return same_file(a, b) && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
         a.modified.tv_nsec == b.modified.tv_nsec;
}
