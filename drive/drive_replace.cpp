// The whole-content replace, on the host or inside an image.
#include "drive/drive_replace.h"

#include <cerrno>

#include "drive/drive_check.h"
#include "drive/drive_file.h"
#include "drive/drive_map.h"
#include "os/file_services.h"

namespace {

void end_write(DriveReplace* replace) {
  if (!replace->writing) return;
  int error_number = errno;
  drive_image_write_end(replace->image.volume);
  replace->writing = false;
  errno = error_number;
}

}  // namespace

int drive_replace_begin(DriveReplace* replace, const char* name, uint64_t size, const FileIdentity* expected) {
  drive_reason_clear();
  replace->on_image = drive_names_image_file(name);
  if (!replace->on_image) return replace_file_begin(&replace->host, name, expected);
  const char* message;
  FatVolume* volume = drive_image_volume(name[0] & ~0x20, &message);
  if (!volume) {
    errno = EIO;
    return drive_fail_message(message);
  }
  FatEntry entry;
  char dos_path[FAT_DOS_PATH_SIZE];
  if (fat_lookup_path(volume, name + 2, &entry, dos_path, sizeof dos_path) != 0) return drive_fail_from(volume);
  return drive_replace_begin_entry(replace, volume, &entry, dos_path, size);
}

int drive_replace_begin_host(DriveReplace* replace, const char* name, const FileIdentity* expected) {
  drive_reason_clear();
  replace->on_image = false;
  return replace_file_begin(&replace->host, name, expected);
}

int drive_replace_begin_entry(DriveReplace* replace, FatVolume* volume, const FatEntry* entry, const char* dos_path,
                              uint64_t size) {
  drive_reason_clear();
  replace->on_image = true;
  replace->writing = false;
  bool names_image;
  if (const char* refusal = drive_image_write_begin(volume, &names_image))
    return drive_fail_write_refusal(refusal, names_image);
  replace->writing = true;
  if (drive_check_image_write(volume, entry, dos_path) != 0 ||
      fat_replace_begin(volume, entry, dos_path, size, &replace->image) != 0) {
    drive_fail_from(volume);
    end_write(replace);
    return -1;
  }
  return 0;
}

int drive_replace_write(DriveReplace* replace, const void* bytes, size_t count) {
  if (!replace->on_image) return os_write_all(replace->host.temp_fd, bytes, count);
  if (fat_replace_write(&replace->image, bytes, count) != 0) return drive_fail_from(replace->image.volume);
  return 0;
}

int drive_replace_commit(DriveReplace* replace, bool* in_place) {
  if (!replace->on_image) {
    int r = replace_file_commit(&replace->host);
    if (in_place) *in_place = replace->host.renamed;
    return r;
  }
  FatVolume* volume = replace->image.volume;
  int r = fat_replace_commit(&replace->image, &replace->committed);
  if (in_place) *in_place = r == 0;
  if (r != 0) drive_fail_from(volume);
  end_write(replace);
  return r == 0 ? 0 : -1;
}

void drive_replace_abort(DriveReplace* replace) {
  if (!replace->on_image) {
    replace_file_abort(&replace->host);
  } else {
    fat_replace_abort(&replace->image);
    end_write(replace);
  }
}
