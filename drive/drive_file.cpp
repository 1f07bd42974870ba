// Files on a drive: host files through os/, files inside images through fat/.
#include "drive/drive_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "drive/drive_check.h"
#include "drive/drive_map.h"
#include "os/file_services.h"

namespace {

char last_reason[FAT_REASON_SIZE + 8192] = "";  // with room for an image's name
bool reason_names_image = false;

int errno_of(const FatVolume* volume) {
  switch (volume->status) {
    case FAT_READ_ONLY: return EACCES;
    case FAT_FULL: return ENOSPC;
    case FAT_NO_MEMORY: return ENOMEM;
    case FAT_NOT_FOUND: return ENOENT;
    case FAT_NOT_A_FILE: return EISDIR;
    case FAT_CHANGED: return ESTALE;
    case FAT_IO_ERROR: return volume->error_number ? volume->error_number : EIO;
    default: return EIO;
  }
}

// Begins the write of the file's image before its first change.
int begin_write(DriveFile* file) {
  if (file->writing) return 0;
  bool names_image;
  if (const char* refusal = drive_image_write_begin(file->image.volume, &names_image))
    return drive_fail_write_refusal(refusal, names_image);
  file->writing = true;
  return 0;
}

}  // namespace

int drive_fail_from(const FatVolume* volume) {
  std::snprintf(last_reason, sizeof last_reason, "%s", volume->reason);
  reason_names_image = false;
  errno = errno_of(volume);
  return -1;
}

void drive_reason_clear() {
  last_reason[0] = '\0';
  reason_names_image = false;
}

int drive_fail_message(const char* message) {
  std::snprintf(last_reason, sizeof last_reason, "%s", message);
  reason_names_image = false;
  return -1;
}

int drive_fail_write_refusal(const char* refusal, bool names_image) {
  drive_fail_message(refusal);
  reason_names_image = names_image;
  return -1;
}

const char* drive_last_reason() { return last_reason; }

bool drive_reason_names_image() { return reason_names_image; }

bool drive_names_image_file(const char* name) {
  bool letter = ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':';
  if (!letter || !drive_is_image(name[0] & ~0x20)) return false;
  FileStatus info;
  return os_stat(name, &info) != 0;  // a host file of that very name comes first
}

int drive_open_host(const char* name, bool writable, DriveFile* file, FileStatus* info) {
  *file = DriveFile{};
  drive_reason_clear();
  // Anything but a regular file is refused by its type, never opened.
  file->fd = os_open_regular(name, writable ? OPEN_READ_WRITE : OPEN_READ, info);
  if (file->fd == OPEN_NOT_REGULAR) drive_fail_message("not a regular file");
  if (file->fd < 0) {
    file->fd = -1;
    return -1;
  }
  return 0;
}

int drive_open_entry(FatVolume* volume, const FatEntry* entry, const char* dos_path, bool writable,
                     DriveFile* file) {
  *file = DriveFile{};
  drive_reason_clear();
  if (writable && (!volume->writable || (entry->raw.attributes & FAT_ATTR_READ_ONLY))) {
    fat_fail(volume, FAT_READ_ONLY, volume->writable ? "%s has the DOS read-only attribute"
                                                     : "%s: the image is open for reading only", dos_path);
    return drive_fail_from(volume);
  }
  if (fat_file_open(volume, entry, dos_path, &file->image) != 0) return drive_fail_from(volume);
  if (writable && drive_check_image_write(volume, entry, dos_path) != 0) {
    fat_file_close(&file->image);
    return drive_fail_from(volume);
  }
  file->on_image = true;
  return 0;
}

int drive_open(const char* name, bool writable, DriveFile* file) {
  if (!drive_names_image_file(name)) {
    FileStatus info;
    return drive_open_host(name, writable, file, &info);
  }
  *file = DriveFile{};
  drive_reason_clear();
  const char* message;
  FatVolume* volume = drive_image_volume(name[0] & ~0x20, &message);
  if (!volume) {
    std::snprintf(last_reason, sizeof last_reason, "%s", message);
    errno = EIO;
    return -1;
  }
  FatEntry entry;
  char dos_path[FAT_DOS_PATH_SIZE];
  if (fat_lookup_path(volume, name + 2, &entry, dos_path, sizeof dos_path) != 0) return drive_fail_from(volume);
  return drive_open_entry(volume, &entry, dos_path, writable, file);
}

ssize_t drive_read(DriveFile* file, void* buffer, size_t count) {
  if (!file->on_image) return os_read(file->fd, buffer, count);
  ssize_t n = fat_file_read(&file->image, file->position, buffer, count);
  if (n < 0) return drive_fail_from(file->image.volume);
  file->position += static_cast<uint64_t>(n);
  return n;
}

ssize_t drive_write(DriveFile* file, const void* buffer, size_t count) {
  if (!file->on_image) return os_write(file->fd, buffer, count);
  if (begin_write(file) != 0) return -1;
  if (fat_file_write(&file->image, file->position, buffer, count) != 0) return drive_fail_from(file->image.volume);
  file->position += count;
  return static_cast<ssize_t>(count);
}

off_t drive_seek(DriveFile* file, off_t offset, int whence) {
  if (!file->on_image) return os_seek(file->fd, offset, whence);
  off_t base = whence == SEEK_SET ? 0
               : whence == SEEK_CUR ? static_cast<off_t>(file->position)
                                    : static_cast<off_t>(file->image.size);
  if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || base + offset < 0) {
    errno = EINVAL;
    return -1;
  }
  file->position = static_cast<uint64_t>(base + offset);
  return base + offset;
}

int drive_fsync(DriveFile* file) {
  if (!file->on_image) return os_fsync(file->fd);
  return fat_file_sync(&file->image) == 0 ? 0 : drive_fail_from(file->image.volume);
}

int drive_truncate(DriveFile* file, off_t length) {
  if (!file->on_image) return os_ftruncate(file->fd, length);
  if (length < 0) {
    errno = EINVAL;
    return -1;
  }
  if (begin_write(file) != 0) return -1;
  return fat_file_truncate(&file->image, static_cast<uint64_t>(length)) == 0 ? 0
                                                                             : drive_fail_from(file->image.volume);
}

int drive_close(DriveFile* file) {
  if (!file->on_image) {
    int fd = file->fd;
    file->fd = -1;
    return fd >= 0 ? os_close(fd) : 0;
  }
  fat_file_close(&file->image);
  file->on_image = false;
  if (file->writing) drive_image_write_end(file->image.volume);
  file->writing = false;
  return 0;
}

int drive_host_fd(const DriveFile* file) { return file->on_image ? -1 : file->fd; }
