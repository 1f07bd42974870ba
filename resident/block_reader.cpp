// The read-only counterpart of the patcher: find the block by its signature
// and read it, for --show and for the old values of a dry run.
#include "resident/block_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "resident/signature_scan.h"
#include "drive/drive_file.h"
#include "drive/file_record.h"
#include "os/file_services.h"

namespace {

constexpr int READ_BUFFER_SIZE = 4096;

int fail(BlockRead* result, int status, int error_number = 0) {
  result->status = status;
  result->error_number = error_number;
  if (status == BLOCK_UNREADABLE && error_number != ENOMEM)
    std::snprintf(result->reason, sizeof result->reason, "%s", drive_last_reason());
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

namespace {

// Reads the block of the file that opened did open (0) or did not (-1 with
// errno); writable tells whether a patch could open it for writing.
int read_opened(DriveFile* fd, int opened, BlockRead* result) {
  std::memset(result, 0, sizeof *result);
  SignatureScan scan;
  if (opened != 0)
    return errno == EINVAL || errno == EISDIR ? fail(result, BLOCK_NOT_REGULAR, errno)
                                              : fail(result, BLOCK_UNREADABLE, errno);
  if (signature_scan_init(&scan, RESIDENT_SIGNATURE) != 0) {
    drive_close(fd);
    return fail(result, BLOCK_NO_SIGNATURE);
  }
  unsigned char* buffer = static_cast<unsigned char*>(os_alloc(READ_BUFFER_SIZE));
  if (!buffer) {
    drive_close(fd);
    return fail(result, BLOCK_UNREADABLE, ENOMEM);
  }
  if (fd->fd >= 0) result->append_only = os_append_only(fd->fd);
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
  return outcome;
}

}  // namespace

const char* block_unread_reason(const BlockRead& block) {
  return *block.reason ? block.reason : std::strerror(block.error_number ? block.error_number : EIO);
}

int read_resident_block(const char* path, BlockRead* result) {
  // A host file or a file inside an image drive (drive/drive_file.h).
  static DriveFile file;
  int outcome = read_opened(&file, drive_open(path, false, &file), result);
  if (drive_names_image_file(path)) {
    // Inside an image: the image's permissions and the DOS read-only attribute.
    result->writable = drive_open(path, true, &file) == 0;
    drive_close(&file);
  } else {
    result->writable = os_may_write(path) == 0 && !result->append_only;
  }
  return outcome;
}

int read_resident_record(const FileRecord& record, BlockRead* result) {
  static DriveFile file;
  int outcome = read_opened(&file, drive_open_record(record, false, &file), result);
  if (record.in_image) {
    result->writable = drive_open_record(record, true, &file) == 0;
    if (!result->writable) {
      // A block that could not be read keeps the read's reason.
      if (outcome == 0) result->error_number = errno;
      std::snprintf(result->refusal, sizeof result->refusal, "%s",
                    *drive_last_reason() ? drive_last_reason() : std::strerror(errno));
    }
    drive_close(&file);
  } else {
    result->writable = os_may_write(record.path) == 0;
    if (!result->writable)
      std::snprintf(result->refusal, sizeof result->refusal, "%s", std::strerror(errno));
    else if (result->append_only)
      std::snprintf(result->refusal, sizeof result->refusal, "%s", std::strerror(EPERM));
    result->writable = result->writable && !result->append_only;
  }
  return outcome;
}
