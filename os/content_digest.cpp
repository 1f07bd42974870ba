// The 128-bit XXH3 hash of a file's content, through libxxhash.
#include "os/content_digest.h"

#include <cerrno>
#include <xxhash.h>

#include "os/file_services.h"

namespace {

// Streams bytes through one XXH3 state on the heap: begin creates it, feed updates it, and end or
// free releases it. file_content_digest runs that whole sequence over an open descriptor, in
// blocks of up to 64 KiB, until a read returns 0. A failed read discards the state and leaves out
// unwritten.
static_assert(sizeof(XXH128_canonical_t) == CONTENT_DIGEST_SIZE, "a digest is XXH3's 128 bits");

XXH3_state_t* state_of(ContentDigest* digest) { return static_cast<XXH3_state_t*>(digest->state); }

constexpr size_t READ_SIZE = 64 * 1024;

}  // namespace

int content_digest_begin(ContentDigest* digest) {
  digest->state = XXH3_createState();
  if (!digest->state || XXH3_128bits_reset(state_of(digest)) != XXH_OK) {
    // Either failure may come here, since freeing accepts a null state.
    content_digest_free(digest);
    errno = ENOMEM;
    return -1;
  }
  return 0;
}

void content_digest_feed(ContentDigest* digest, const void* bytes, size_t count) {
  if (digest->state) XXH3_128bits_update(state_of(digest), bytes, count);
}

void content_digest_end(ContentDigest* digest, unsigned char out[CONTENT_DIGEST_SIZE]) {
  // The canonical form has a fixed byte order, so hosts of either endianness give the same digest
  // bytes.
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_of(digest)));
  for (size_t i = 0; i < CONTENT_DIGEST_SIZE; ++i) out[i] = canonical.digest[i];
  content_digest_free(digest);
}

void content_digest_free(ContentDigest* digest) {
  if (digest->state) XXH3_freeState(state_of(digest));
  // Cleared so that a second free does nothing and a later feed is ignored.
  digest->state = nullptr;
}

int file_content_digest(int fd, unsigned char out[CONTENT_DIGEST_SIZE]) {
  unsigned char* buffer = static_cast<unsigned char*>(os_alloc(READ_SIZE));
  if (!buffer) return -1;
  ContentDigest digest;
  if (content_digest_begin(&digest) != 0) {
    os_free(buffer);
    return -1;
  }
  off_t offset = 0;
  int result = 0;
  for (;;) {
    ssize_t n = os_pread(fd, buffer, READ_SIZE, offset);
    if (n < 0) {
      result = -1;
      break;
    }
    if (n == 0) break;
    content_digest_feed(&digest, buffer, static_cast<size_t>(n));
    offset += n;
  }
  // The cleanup below may change errno, and the caller needs the read's error.
  int saved = errno;
  os_free(buffer);
  if (result == 0)
    content_digest_end(&digest, out);
  else
    content_digest_free(&digest);
  errno = saved;
  return result;
}
