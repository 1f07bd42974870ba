// Signature search: a failure-table automaton for the few bytes at each edge
// of a piece, and a block filter over the rest that tests the first and the
// last signature byte at thirty-two places per step. The filter keeps the
// scan well ahead of the reads even on text made of repeated signature
// prefixes, where a first-byte search stops every few bytes.
#include "resident/signature_scan.h"

#include <cstring>

#include "drive/drive_file.h"
#include "os/file_services.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// One automaton step: the matched length after byte b follows `matched`.
inline int scan_step(const SignatureScan* scan, int matched, unsigned char b) {
  while (matched > 0 && scan->pattern[matched] != b) matched = scan->fallback[matched - 1];
  if (scan->pattern[matched] == b) ++matched;
  return matched;
}

// Whether the whole pattern stands at bytes, given that its first and last
// byte already agree.
inline bool middle_matches(const SignatureScan* scan, const unsigned char* bytes) {
  return scan->size <= 2 || std::memcmp(bytes + 1, scan->pattern + 1, static_cast<size_t>(scan->size - 2)) == 0;
}

// Index of the first place in bytes[0, count) where the whole pattern stands,
// or -1.
ptrdiff_t find_in_piece(const SignatureScan* scan, const unsigned char* bytes, size_t count) {
  const size_t size = static_cast<size_t>(scan->size);
  if (count < size) return -1;
  const size_t last_start = count - size;  // the last place a whole pattern fits
  const unsigned char first = scan->pattern[0];
  const unsigned char last = scan->pattern[size - 1];
  size_t at = 0;
#ifdef __SSE2__
  const __m128i first_wide = _mm_set1_epi8(static_cast<char>(first));
  const __m128i last_wide = _mm_set1_epi8(static_cast<char>(last));
  // Candidate places where both the first and the last byte agree, sixteen
  // at a time (bit k of the mask for place at + k).
  auto candidates = [&](size_t from) {
    __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
    __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from + size - 1));
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first_wide), _mm_cmpeq_epi8(tails, last_wide))));
  };
  // Thirty-two places per step, as long as every load stays inside.
  for (; at + 32 <= last_start + 1; at += 32) {
    uint32_t mask = candidates(at) | (candidates(at + 16) << 16);
    while (mask != 0) {
      size_t place = at + static_cast<size_t>(__builtin_ctz(mask));
      if (middle_matches(scan, bytes + place)) return static_cast<ptrdiff_t>(place);
      mask &= mask - 1;
    }
  }
#endif
  for (; at <= last_start; ++at) {
    if (bytes[at] == first && bytes[at + size - 1] == last && middle_matches(scan, bytes + at))
      return static_cast<ptrdiff_t>(at);
  }
  return -1;
}

}  // namespace

int signature_scan_init(SignatureScan* scan, const char* signature) {
  if (!scan || !signature) return -1;
  size_t text_length = strnlen(signature, SIGNATURE_MAX_SIZE);
  if (text_length > static_cast<size_t>(SIGNATURE_MAX_SIZE - 1)) return -1;
  std::memset(scan, 0, sizeof *scan);
  std::memcpy(scan->pattern, signature, text_length + 1);
  scan->size = static_cast<int>(text_length + 1);
  // fallback[k]: the longest proper prefix of pattern[0..k] that also ends it.
  int k = 0;
  for (int i = 1; i < scan->size; ++i) {
    while (k > 0 && scan->pattern[i] != scan->pattern[k]) k = scan->fallback[k - 1];
    if (scan->pattern[i] == scan->pattern[k]) ++k;
    scan->fallback[i] = static_cast<uint8_t>(k);
  }
  scan->matched = 0;
  return 0;
}

ptrdiff_t signature_scan_feed(SignatureScan* scan, const unsigned char* bytes, size_t count) {
  const int size = scan->size;
  const size_t edge = static_cast<size_t>(size - 1);  // bytes a partial match can reach into
  // An occurrence begun in an earlier piece ends within the first size - 1
  // bytes of this one; one that ends there is the earliest of all. When the
  // piece is that short, the automaton covers it and carries its state on.
  if (scan->matched > 0 || count < edge) {
    int matched = scan->matched;
    size_t head = count < edge ? count : edge;
    for (size_t i = 0; i < head; ++i) {
      matched = scan_step(scan, matched, bytes[i]);
      if (matched == size) return static_cast<ptrdiff_t>(i) - static_cast<ptrdiff_t>(edge);
    }
    if (count <= edge) {
      scan->matched = matched;
      return SIGNATURE_NOT_FOUND;
    }
  }
  ptrdiff_t place = find_in_piece(scan, bytes, count);
  if (place >= 0) return place;
  // No occurrence lies wholly inside, so the partial match that ends the
  // piece is at most size - 1 bytes long and stands in its last size - 1
  // bytes: run the automaton over just those.
  int matched = 0;
  for (size_t i = count - edge; i < count; ++i) matched = scan_step(scan, matched, bytes[i]);
  scan->matched = matched;
  return SIGNATURE_NOT_FOUND;
}

off_t signature_scan_file(SignatureScan* scan, DriveFile* file, unsigned char* buffer, size_t size,
                          SignaturePiece* piece) {
  piece->start = 0;
  piece->count = 0;
  for (;;) {
    piece->start += static_cast<off_t>(piece->count);
    ssize_t n = drive_read(file, buffer, size);
    if (n < 0) return SIGNATURE_SCAN_ERROR;
    piece->count = static_cast<size_t>(n);
    if (n == 0) return SIGNATURE_SCAN_END;
    ptrdiff_t found = signature_scan_feed(scan, buffer, piece->count);
    if (found != SIGNATURE_NOT_FOUND) return piece->start + found;
  }
}
