// A file on a DOS drive as the program sees it: a host file, or a file
// inside an image drive, named by its DOS name ("C:\MENU\KXRES.EXE", as
// drive/dos_path.h finds it). The menu file's reader and the patcher open,
// read, seek, write, sync, cut and close through these calls and never know
// which of the two it is. Every call keeps the host call's contract: -1 (or
// nullptr) with errno set on failure (EACCES for a file that may not be
// written, ENOSPC for a full image, EIO for a damaged one); for a file in an
// image, drive_last_reason says why in words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fat/fat_file.h"
#include "os/file_services.h"
#include "os/host_types.h"

struct DriveFile {
  int fd = -1;              // a host file, or -1
  bool on_image = false;
  FatFile image;            // a file in an image: its chain, entry and volume
  uint64_t position = 0;    // the file position, for a file in an image
  bool writing = false;     // a file in an image: its image's write begun (drive_image_write_begin)
};

// Whether name is the DOS name of a file on an image drive ("X:..." on a
// drive whose variable names an image, and no host file of that name).
bool drive_names_image_file(const char* name);

// Opens a regular file for reading (and writing when writable), without
// waiting on a FIFO or taking a terminal. Returns 0 or -1 with errno (EISDIR
// for a folder; for anything else that is no regular file, EINVAL and the
// reason "not a regular file"). A file inside an image opened for writing
// is first checked with drive_check_image_write (drive/drive_check.h).
int drive_open(const char* name, bool writable, DriveFile* file);
// drive_open's two halves, for a caller that knows already which the file
// is (drive/file_record.h): a host file by its path (info set to what was
// opened), or a file inside an image from its directory entry (dos_path
// names it in reasons).
int drive_open_host(const char* name, bool writable, DriveFile* file, FileStatus* info);
int drive_open_entry(FatVolume* volume, const FatEntry* entry, const char* dos_path, bool writable,
                     DriveFile* file);
// read(2) and one write(2) at the file position, lseek(2), fsync(2),
// ftruncate(2) and close(2). For a file in an image, a write past the end
// grows it (clusters taken in the FAT's cache), and drive_fsync puts data,
// clusters and the directory entry on the disk in a crash-safe order. The
// first write or cut begins the image's write (drive/drive_map.h), which may
// refuse it (EBUSY, ESTALE) with nothing written; drive_close ends it.
ssize_t drive_read(DriveFile* file, void* buffer, size_t count);
ssize_t drive_write(DriveFile* file, const void* buffer, size_t count);
off_t drive_seek(DriveFile* file, off_t offset, int whence);
int drive_fsync(DriveFile* file);
int drive_truncate(DriveFile* file, off_t length);
int drive_close(DriveFile* file);
// The host descriptor, or -1 for a file inside an image (whose image is
// locked for the whole run instead).
int drive_host_fd(const DriveFile* file);

// Why the last call on an image failed, or "" when it did not (or when the
// file was a host file).
const char* drive_last_reason();
// Whether that reason names the image itself and stands alone ("IMAGE: open
// in another program ..."), rather than being a reason about the file.
bool drive_reason_names_image();
// Records the refusal of drive_image_write_begin (drive/drive_map.h) as the
// last reason; returns -1 with errno unchanged.
int drive_fail_write_refusal(const char* refusal, bool names_image);
// Records a failure of the image's volume as errno and the last reason;
// returns -1 (for drive/ itself).
int drive_fail_from(const FatVolume* volume);
// Forgets the last reason.
void drive_reason_clear();
// Records message as the last reason; returns -1 with errno unchanged.
int drive_fail_message(const char* message);
