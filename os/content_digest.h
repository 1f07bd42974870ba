// The digest of a file's content (SHA-256, through libnettle): taken of
// the bytes read when a file is loaded, and again of the file under its name
// just before it is replaced, so that an edit made in place meanwhile is
// seen even when it leaves the size and the time stamps as they were.
#pragma once

#include <cstddef>

#include "os/file_identity.h"

// A digest being taken; opaque, kept by value.
struct ContentDigest {
  alignas(16) unsigned char state[256];
};

void content_digest_begin(ContentDigest* digest);
void content_digest_feed(ContentDigest* digest, const void* bytes, size_t count);
void content_digest_end(ContentDigest* digest, unsigned char out[CONTENT_DIGEST_SIZE]);

// The digest of the whole content of the open file fd, read from its start
// with pread (the file position untouched). Returns 0, or -1 with errno.
int file_content_digest(int fd, unsigned char out[CONTENT_DIGEST_SIZE]);
