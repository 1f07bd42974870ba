// Streaming search for a NUL-terminated signature in a file read piece by
// piece: the match position carries over from one piece to the next, so a
// signature split across two reads is found without reading a byte again.
#pragma once

#include <cstddef>
#include <cstdint>

// Longest signature accepted, its terminating NUL included.
constexpr int SIGNATURE_MAX_SIZE = 64;

// Returned by signature_scan_feed when the piece completes no occurrence.
constexpr ptrdiff_t SIGNATURE_NOT_FOUND = PTRDIFF_MIN;

struct SignatureScan {
  unsigned char pattern[SIGNATURE_MAX_SIZE];  // the signature text and its NUL
  uint8_t fallback[SIGNATURE_MAX_SIZE];       // per matched length: the longest shorter prefix that is also a suffix
  int size;                                   // bytes of pattern, NUL included
  int matched;                                // leading pattern bytes that end the bytes seen so far
};

// Prepares a search for the text at signature followed by its NUL. Returns 0,
// or -1 when signature is null or longer than SIGNATURE_MAX_SIZE - 1.
int signature_scan_init(SignatureScan* scan, const char* signature);

// Examines the next count bytes of the stream. Returns the index, relative to
// bytes[0], of the first byte of the first complete occurrence that ends in
// this piece (negative when it began in an earlier piece), or
// SIGNATURE_NOT_FOUND with the match position updated for the next piece.
// Once an occurrence is found the scan is over; feeding on is not supported.
ptrdiff_t signature_scan_feed(SignatureScan* scan, const unsigned char* bytes, size_t count);
