// The read-only counterpart of the patcher: find the block by its signature
// and read it, for --show and for the old values of a dry run.
#include "resident/block_reader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "resident/signature_scan.h"
#include "drive/drive_file.h"
#include "os/file_services.h"

namespace {

constexpr int READ_BUFFER_SIZE = 4096;

int fail(BlockRead* result, int status, int error_number = 0) {
  result->status = status;
  result->error_number = error_number;
  return -1;
}

// Reads the block's bytes at offset into result; the file position is just
// past the piece that the scan read last, at piece_end.
int read_block_at(DriveFile* fd, off_t offset, off_t piece_end, BlockRead* result) {
  if (drive_seek(fd, offset - piece_end, SEEK_CUR) != offset) return fail(result, BLOCK_UNREADABLE, errno);
  int got = 0;
  while (got < RESIDENT_CONFIG_SIZE) {
    ssize_t n = drive_read(fd, result->bytes + got, static_cast<size_t>(RESIDENT_CONFIG_SIZE - got));
    if (n < 0) return fail(result, BLOCK_UNREADABLE, errno);
    if (n == 0) break;
    got += static_cast<int>(n);
  }
  result->status = BLOCK_FOUND;
  result->offset = offset;
  result->length = got;
  return 0;
}

}  // namespace

int read_resident_block(const char* path, BlockRead* result) {
  std::memset(result, 0, sizeof *result);
  SignatureScan scan;
  if (signature_scan_init(&scan, RESIDENT_SIGNATURE) != 0) return fail(result, BLOCK_NO_SIGNATURE);
  // A host file or a file inside an image drive (drive/drive_file.h).
  static DriveFile file;
  DriveFile* fd = &file;
  if (drive_open(path, false, fd) != 0)
    return errno == EINVAL || errno == EISDIR ? fail(result, BLOCK_NOT_REGULAR) : fail(result, BLOCK_UNREADABLE, errno);
  unsigned char* buffer = static_cast<unsigned char*>(os_alloc(READ_BUFFER_SIZE));
  if (!buffer) {
    drive_close(fd);
    return fail(result, BLOCK_UNREADABLE, ENOMEM);
  }
  SignaturePiece piece;
  off_t found = signature_scan_file(&scan, fd, buffer, READ_BUFFER_SIZE, &piece);
  int outcome;
  if (found == SIGNATURE_SCAN_ERROR)
    outcome = fail(result, BLOCK_UNREADABLE, errno);
  else if (found == SIGNATURE_SCAN_END)
    outcome = fail(result, BLOCK_NO_SIGNATURE);
  else
    outcome = read_block_at(fd, found, piece.start + static_cast<off_t>(piece.count), result);
  os_free(buffer);
  drive_close(fd);
  if (drive_names_image_file(path)) {
    // Inside an image: the image's permissions and the DOS read-only attribute.
    result->writable = drive_open(path, true, fd) == 0;
    drive_close(fd);
  } else {
    result->writable = os_access(path, W_OK) == 0;
  }
  return outcome;
}
