// The digest of a file's content (the 128-bit XXH3 hash, through
// libxxhash: fast enough to take of a file of any size twice, and what it
// guards against is another program's edit, not a forger): taken of
// the bytes read when a file is loaded, and again of the file under its name
// just before it is replaced, so that an edit made in place meanwhile is
// seen even when it leaves the size and the time stamps as they were.
#pragma once

#include <cstddef>

#include "os/file_identity.h"

// A digest being taken: begin, feed, then end (or free, to give it up).
struct ContentDigest {
  void* state = nullptr;
};

// Returns 0, or -1 with errno (ENOMEM) and nothing to free.
int content_digest_begin(ContentDigest* digest);
void content_digest_feed(ContentDigest* digest, const void* bytes, size_t count);
// The digest into out; frees the state.
void content_digest_end(ContentDigest* digest, unsigned char out[CONTENT_DIGEST_SIZE]);
void content_digest_free(ContentDigest* digest);

// The digest of the whole content of the open file fd, read from its start
// with pread (the file position untouched). Returns 0, or -1 with errno.
int file_content_digest(int fd, unsigned char out[CONTENT_DIGEST_SIZE]);
