// SHA-256 of a file's content, through libnettle.
#include "os/content_digest.h"

#include <cerrno>
#include <nettle/sha2.h>
#include <new>

#include "os/file_services.h"

namespace {

static_assert(sizeof(sha256_ctx) <= sizeof(ContentDigest::state), "ContentDigest too small for sha256_ctx");
static_assert(SHA256_DIGEST_SIZE == CONTENT_DIGEST_SIZE, "a digest is SHA-256's");

sha256_ctx* context(ContentDigest* digest) { return std::launder(reinterpret_cast<sha256_ctx*>(digest->state)); }

constexpr size_t READ_SIZE = 64 * 1024;

}  // namespace

void content_digest_begin(ContentDigest* digest) { sha256_init(new (digest->state) sha256_ctx); }

void content_digest_feed(ContentDigest* digest, const void* bytes, size_t count) {
  sha256_update(context(digest), count, static_cast<const uint8_t*>(bytes));
}

void content_digest_end(ContentDigest* digest, unsigned char out[CONTENT_DIGEST_SIZE]) {
  sha256_digest(context(digest), CONTENT_DIGEST_SIZE, out);
}

int file_content_digest(int fd, unsigned char out[CONTENT_DIGEST_SIZE]) {
  unsigned char* buffer = static_cast<unsigned char*>(os_alloc(READ_SIZE));
  if (!buffer) return -1;
  ContentDigest digest;
  content_digest_begin(&digest);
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
  int saved = errno;
  os_free(buffer);
  if (result == 0) content_digest_end(&digest, out);
  errno = saved;
  return result;
}
