// Writing a block over a signature inside an existing file, in place, on a
// host folder or inside an image drive (drive/drive_file.h). The file is read
// once, front to back, through one 4096-byte buffer that starts
// on a page; the bytes the block will cover are kept so that a write that
// cannot finish is undone.
#include "resident/patcher.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "resident/signature_scan.h"
#include "drive/drive_file.h"
#include "drive/file_record.h"
#include "os/file_services.h"

namespace {

constexpr int PATCH_BUFFER_SIZE = 4096;
// The buffer starts on a page: a read into memory that starts a few bytes
// past a page boundary copies at about half the speed on common machines,
// so where the allocator happens to put the buffer must not decide it.
constexpr size_t PATCH_BUFFER_ALIGNMENT = 4096;

char failure_reason[8192] = "";  // with room for an image's name

// Keeps why the patch failed (for patch_failure_reason) and returns -1.
int fail(const char* reason) {
  std::snprintf(failure_reason, sizeof failure_reason, "%s", reason);
  return -1;
}
// The reason of a failed call: inside an image, in the image's words (a
// write refused for the image's state says so).
int fail_errno() { return fail(*drive_last_reason() ? drive_last_reason() : std::strerror(errno)); }
// A file that is no longer the one found.
const char* make_changed_reason() {
  static char reason[256];
  std::snprintf(reason, sizeof reason, "%s; nothing was patched",
                *drive_last_reason() ? drive_last_reason() : "changed since it was found");
  return reason;
}
constexpr int LOCK_TRIES = 500;  // 10 ms apart: another run's patch takes far less

// Writes all count bytes at the file's current position, going on after
// short writes. Returns the bytes written before a failure, or count.
size_t write_fully(DriveFile* fd, const unsigned char* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = drive_write(fd, bytes + done, count - done);
    if (n == 0) errno = ENOSPC;  // a write that makes no progress will not make any later
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// Puts back the first `written` bytes of the kept content at place and cuts
// the file to old_length if the block made it longer. Best effort: there is
// nothing left to fall back on if the file refuses this too.
void restore(DriveFile* fd, off_t place, const unsigned char* kept, size_t kept_count, size_t written,
             bool grew, off_t old_length) {
  size_t back = written < kept_count ? written : kept_count;
  if (back > 0 && drive_seek(fd, place, SEEK_SET) == place) write_fully(fd, kept, back);
  if (grew) drive_truncate(fd, old_length);
  drive_fsync(fd);
}

// Writes the block at place, the current scan having read the file up to
// position `end` (the file position now). buffer holds the piece that began
// at piece_start, `piece` bytes long, whose content from place on (or from
// its start, when the signature began in an earlier piece) is still there.
// Returns 0 when the block is written whole and on the disk, -1 with the
// file's content and length as they were otherwise.
int write_block(DriveFile* fd, unsigned char* buffer, off_t piece_start, size_t piece, off_t place,
                const SignatureScan* scan, const unsigned char* block, size_t length) {
  // Keep the bytes the block covers at the front of the buffer: first the
  // signature bytes of earlier pieces (they are the pattern itself), then
  // what this piece holds from place on, then whatever the file holds after
  // the piece.
  size_t before = place < piece_start ? static_cast<size_t>(piece_start - place) : 0;
  size_t from = place > piece_start ? static_cast<size_t>(place - piece_start) : 0;
  size_t in_piece = piece - from;
  if (before + in_piece > length) in_piece = length > before ? length - before : 0;
  std::memmove(buffer + before, buffer + from, in_piece);
  std::memcpy(buffer, scan->pattern, before < length ? before : length);
  size_t kept = before + in_piece < length ? before + in_piece : length;
  off_t position = piece_start + static_cast<off_t>(piece);
  while (kept < length) {
    ssize_t n = drive_read(fd, buffer + kept, length - kept);
    if (n < 0) return fail_errno();  // nothing written yet
    if (n == 0) break;
    kept += static_cast<size_t>(n);
    position += n;
  }
  bool grew = kept < length;  // the file ends before the block does
  off_t old_length = place + static_cast<off_t>(kept);

  // Back to the signature's first byte, relative to where the reads left off.
  if (drive_seek(fd, place - position, SEEK_CUR) != place) return fail_errno();
  size_t written = write_fully(fd, block, length);
  if (written == length && drive_fsync(fd) == 0) return 0;
  fail_errno();
  restore(fd, place, buffer, kept, written, grew, old_length);
  return -1;
}

// Takes the file's lock, waiting a little for another holder. Returns 0,
// PATCH_BUSY, or PATCH_FAILED.
int lock_for_patch(int fd) {
  for (int attempt = 0; attempt < LOCK_TRIES; ++attempt) {
    if (os_try_lock(fd) == 0) return 0;
    // A file system that keeps no locks is patched as the menu file is saved
    // there: unlocked, the only way it can be.
    if (os_flock_unsupported(errno)) return 0;
    if (errno != EWOULDBLOCK) return fail_errno();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  fail("in use by another program; nothing was patched");
  return PATCH_BUSY;
}

// The patch of the file that opened did open (0) or did not (-1 with errno
// and the last reason of drive/); with expected, a host file must be that
// one.
int patch_opened(DriveFile* fd, int opened, const char* signature, const void* block, int length,
                 const FileIdentity* expected) {
  // Only a regular file is patched: a FIFO or a device would be waited on
  // or written to for nothing. O_NONBLOCK keeps the open itself from waiting
  // and means nothing for a regular file.
  // The file may lie on a host folder or inside an image drive (a DOS name
  // that drive/dos_path.h found); both are read and written alike. A file
  // inside an image is checked to be a file when it is opened, and its image
  // is locked for the whole run; a host file is checked and locked here.
  if (opened != 0) {
    if (errno == ESTALE) return fail(make_changed_reason()), PATCH_CHANGED;
    return *drive_last_reason() ? fail(drive_last_reason()) : fail_errno();
  }
  // The block may be the very memory that holds the signature: the scan
  // keeps its own copy, taken before anything is written.
  SignatureScan scan;
  if (signature_scan_init(&scan, signature) != 0) {
    drive_close(fd);
    return fail("no signature of 1 to 63 characters to look for");
  }
  if (int host_fd = drive_host_fd(fd); host_fd >= 0) {
    FileStatus info;
    if (os_fstat(host_fd, &info) != 0) {
      fail_errno();
      drive_close(fd);
      return -1;
    }
    if (expected && !same_file(info.identity, *expected)) {
      drive_close(fd);
      fail("changed since it was found; nothing was patched");
      return PATCH_CHANGED;
    }
    if (int locked = lock_for_patch(host_fd)) {
      drive_close(fd);
      return locked;
    }
  }
  unsigned char* buffer = static_cast<unsigned char*>(os_alloc_aligned(PATCH_BUFFER_ALIGNMENT, PATCH_BUFFER_SIZE));
  if (!buffer) {
    drive_close(fd);
    return fail("not enough memory");
  }

  int result = -1;
  SignaturePiece piece;
  off_t found = signature_scan_file(&scan, fd, buffer, PATCH_BUFFER_SIZE, &piece);
  if (found == SIGNATURE_SCAN_ERROR)
    fail_errno();
  else if (found == SIGNATURE_SCAN_END)
    fail("no configuration block found");
  else
    result = write_block(fd, buffer, piece.start, piece.count, found, &scan, static_cast<const unsigned char*>(block),
                         static_cast<size_t>(length));
  os_free(buffer);
  // Once the block is on the disk a failing close takes nothing back, so its
  // result does not change the outcome.
  drive_close(fd);
  return result;
}

}  // namespace

int patch_resident_program(const char* path, const char* signature, const void* block, int length,
                           const FileIdentity* expected) {
  failure_reason[0] = '\0';
  if (!path || length < 0 || length > PATCH_BUFFER_SIZE || (length > 0 && !block))
    return fail("no block of 0 to 4096 bytes to write");
  static DriveFile file;
  return patch_opened(&file, drive_open(path, true, &file), signature, block, length, expected);
}

int patch_resident_record(const FileRecord& record, const char* signature, const void* block, int length) {
  failure_reason[0] = '\0';
  if (length < 0 || length > PATCH_BUFFER_SIZE || (length > 0 && !block))
    return fail("no block of 0 to 4096 bytes to write");
  static DriveFile file;
  const FileIdentity* expected = record.in_image ? nullptr : &record.host;
  return patch_opened(&file, drive_open_record(record, true, &file), signature, block, length, expected);
}

const char* patch_failure_reason() { return failure_reason; }
