// A file's content digest on Windows: the first 128 bits of SHA-256, through
// the system's bcrypt (a digest is only ever compared with another of the
// same run, so it need not be the POSIX build's XXH3).
#include "os/content_digest.h"

#include <windows.h>
#include <bcrypt.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "os/file_services.h"

namespace {

// The digest's state: the hash object's handle (the object itself lives in
// memory that bcrypt allocates).
struct DigestState {
  BCRYPT_HASH_HANDLE hash;
  bool failed;
};

DigestState* state_of(ContentDigest* digest) { return static_cast<DigestState*>(digest->state); }

constexpr ULONG SHA256_SIZE = 32;
static_assert(CONTENT_DIGEST_SIZE <= SHA256_SIZE, "a digest is part of SHA-256");

constexpr size_t READ_SIZE = 64 * 1024;

// SHA-256's provider, opened once for the run.
BCRYPT_ALG_HANDLE sha256() {
  static BCRYPT_ALG_HANDLE algorithm = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) opened = nullptr;
    return opened;
  }();
  return algorithm;
}

}  // namespace

int content_digest_begin(ContentDigest* digest) {
  DigestState* state = new (std::nothrow) DigestState{nullptr, false};
  digest->state = state;
  if (!state) {
    errno = ENOMEM;
    return -1;
  }
  BCRYPT_ALG_HANDLE algorithm = sha256();
  state->failed = !algorithm || !BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &state->hash, nullptr, 0, nullptr, 0, 0));
  return 0;
}

void content_digest_free(ContentDigest* digest) {
  DigestState* state = state_of(digest);
  if (state && state->hash) BCryptDestroyHash(state->hash);
  delete state;
  digest->state = nullptr;
}

void content_digest_feed(ContentDigest* digest, const void* bytes, size_t count) {
  DigestState* state = state_of(digest);
  if (!state) return;
  const unsigned char* next = static_cast<const unsigned char*>(bytes);
  while (!state->failed && count > 0) {
    ULONG piece = count > 0x40000000 ? 0x40000000 : static_cast<ULONG>(count);
    state->failed = !BCRYPT_SUCCESS(BCryptHashData(state->hash, const_cast<PUCHAR>(next), piece, 0));
    next += piece;
    count -= piece;
  }
}

void content_digest_end(ContentDigest* digest, unsigned char out[CONTENT_DIGEST_SIZE]) {
  DigestState* state = state_of(digest);
  // A hash that could not be taken gives all bytes 0xFF, which a
  // comparison with a real digest tells as "changed".
  unsigned char full[SHA256_SIZE];
  if (!state || state->failed || !BCRYPT_SUCCESS(BCryptFinishHash(state->hash, full, SHA256_SIZE, 0)))
    std::memset(full, 0xFF, SHA256_SIZE);
  std::memcpy(out, full, CONTENT_DIGEST_SIZE);
  content_digest_free(digest);
}

int file_content_digest(int fd, unsigned char out[CONTENT_DIGEST_SIZE]) {
  ContentDigest digest;
  if (content_digest_begin(&digest) != 0) return -1;
  if (state_of(&digest)->failed) {
    content_digest_end(&digest, out);
    errno = EIO;
    return -1;
  }
  unsigned char* buffer = static_cast<unsigned char*>(os_alloc(READ_SIZE));
  if (!buffer) {
    content_digest_end(&digest, out);
    return -1;
  }
  off_t at = 0;
  int result = 0;
  for (;;) {
    ssize_t n = os_pread(fd, buffer, READ_SIZE, at);
    if (n < 0) {
      result = -1;
      break;
    }
    if (n == 0) break;
    content_digest_feed(&digest, buffer, static_cast<size_t>(n));
    at += n;
  }
  int saved = errno;
  os_free(buffer);
  content_digest_end(&digest, out);
  errno = saved;
  return result;
}
