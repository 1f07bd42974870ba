// Streaming search for a NUL-terminated signature in a file read piece by
// piece: the match position carries over from one piece to the next, so a
// signature split across two reads is found without reading a byte again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/host_types.h"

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


// Where a file scan stands when it ends: the last piece read, still in the
// caller's buffer, and the file offset of its first byte.
struct SignaturePiece {
  off_t start;
  size_t count;
};

constexpr off_t SIGNATURE_SCAN_END = -1;    // the file ended without the signature
constexpr off_t SIGNATURE_SCAN_ERROR = -2;  // a read failed (errno set)

// Reads the open file fd from its current position, taken as offset 0, one
// piece of up to size bytes of buffer at a time (each through os_read),
// feeding scan, until the first occurrence of the signature is complete.
// Returns the offset of its first byte, with piece telling which bytes buffer
// holds and the file position just past them; or SIGNATURE_SCAN_END, or
// SIGNATURE_SCAN_ERROR. Every byte is read once, front to back.
struct DriveFile;
off_t signature_scan_file(SignatureScan* scan, DriveFile* file, unsigned char* buffer, size_t size,
                          SignaturePiece* piece);
