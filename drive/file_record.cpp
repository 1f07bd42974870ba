// The records of a run's files: resolved once, then opened, replaced and
// checked only through what was recorded.
#include "drive/file_record.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "drive/drive_map.h"
#include "fat/fat_replace.h"
#include "fat/fat_watch.h"
#include "os/file_services.h"

namespace {

constexpr char CHANGED[] = "changed since it was loaded";

void set_image_identity(FileRecord* record, const FatEntry& entry) {
  record->entry = entry;
  ImageIdentity& image = record->image;
  image.entry_offset = entry.entry_offset;
  std::memcpy(image.short_name, entry.raw.name, sizeof image.short_name);
  image.attributes = entry.raw.attributes;
  image.first_cluster = entry.first_cluster;
  image.size = entry.raw.size;
  image.write_date = entry.raw.write_date;
  image.write_time = entry.raw.write_time;
}

// The volume of the record's image, still the image that was loaded, with
// the record's entry read again at its place into *entry. Returns nullptr
// with errno and the last reason set when the file is no longer the one
// recorded.
FatVolume* recorded_entry(const FileRecord& record, FatEntry* entry) {
  const char* message;
  FatVolume* volume = drive_image_volume(record.drive, &message);
  if (!volume) {
    errno = EIO;
    drive_fail_message(message);
    return nullptr;
  }
  if (const char* changed = file_record_changed(record)) {
    errno = ESTALE;
    drive_fail_message(changed);
    return nullptr;
  }
  *entry = record.entry;
  if (fat_read(volume, record.image.entry_offset, &entry->raw, sizeof entry->raw) != 0) {
    drive_fail_from(volume);
    return nullptr;
  }
  entry->first_cluster = fat_entry_first_cluster(volume, &entry->raw);
  return volume;
}

}  // namespace

int file_record_resolve(const char* name, FileRecord* record) {
  static DosPathResult found;  // large; the program is single-threaded
  *record = FileRecord{};
  int result = find_host_path(name, &found);
  record->status = found.status;
  record->drive = found.drive;
  record->as_it_stands = found.as_it_stands;
  std::snprintf(record->detail, sizeof record->detail, "%s", found.detail);
  record->in_image = found.in_image;
  if (result != 0) {
    // Not found: the name as given, for the messages that say so.
    std::snprintf(record->path, sizeof record->path, "%s", name);
    return -1;
  }
  std::snprintf(record->path, sizeof record->path, "%s", found.host_path);
  if (found.in_image) {
    FatVolume* volume = drive_image_volume(found.drive, nullptr);
    if (!volume || !drive_image_held(found.drive, &record->image.image_file)) {
      record->status = DOS_PATH_LISTING_FAILED;
      std::snprintf(record->detail, sizeof record->detail, "the image of drive %c: is not open", found.drive);
      return -1;
    }
    record->image.partition = volume->partition;
    set_image_identity(record, found.entry);
  } else {
    record->host = found.identity;
  }
  record->found = true;
  return 0;
}

bool file_record_same(const FileRecord& a, const FileRecord& b) {
  if (!a.found || !b.found || a.in_image != b.in_image) return false;
  if (!a.in_image) return same_file(a.host, b.host);
  return same_file(a.image.image_file, b.image.image_file) &&
         a.image.partition == b.image.partition && a.image.entry_offset == b.image.entry_offset;
}

const char* file_record_changed(const FileRecord& record) {
  if (!record.found) return "not found";
  if (!record.in_image) {
    FileStatus info;
    if (os_stat(record.path, &info) != 0) return "no longer there";
    return same_file_unchanged(info.identity, record.host) ? nullptr : CHANGED;
  }
  if (const char* replaced = drive_image_replaced(record.drive)) return replaced;
  FileIdentity held;
  if (!drive_image_held(record.drive, &held) || !same_file(held, record.image.image_file))
    return "the image was replaced since it was loaded";
  FatVolume* volume = drive_image_volume(record.drive, nullptr);
  if (!volume) return "the image is not open";
  // What this run read of the image still stands: another program's change
  // since is told as such, never met as a chain that looks damaged.
  if (fat_volume_unchanged(volume) != 0) return volume->reason;
  FatDirectoryEntry raw;
  if (fat_read(volume, record.image.entry_offset, &raw, sizeof raw) != 0) return volume->reason;
  const ImageIdentity& image = record.image;
  bool same = std::memcmp(raw.name, image.short_name, sizeof raw.name) == 0 &&
              fat_entry_first_cluster(volume, &raw) == image.first_cluster && raw.size == image.size &&
              raw.write_date == image.write_date && raw.write_time == image.write_time &&
              (raw.attributes & FAT_ATTR_DIRECTORY) == (image.attributes & FAT_ATTR_DIRECTORY);
  return same ? nullptr : CHANGED;
}

int drive_open_record(const FileRecord& record, bool writable, DriveFile* file) {
  *file = DriveFile{};
  drive_reason_clear();
  if (!record.found) {
    errno = ENOENT;
    return drive_fail_message(record.detail);
  }
  if (!record.in_image) {
    FileStatus info;
    if (drive_open_host(record.path, writable, file, &info) != 0) return -1;
    if (!same_file(info.identity, record.host)) {
      drive_close(file);
      errno = ESTALE;
      return drive_fail_message("the name now leads to another file");
    }
    return 0;
  }
  FatEntry entry;
  FatVolume* volume = recorded_entry(record, &entry);
  if (!volume) return -1;
  return drive_open_entry(volume, &entry, record.path + 2, writable, file);
}

int drive_replace_record(DriveReplace* replace, const FileRecord& record, uint64_t size) {
  drive_reason_clear();
  if (!record.found) {
    errno = ENOENT;
    return drive_fail_message(record.detail);
  }
  if (!record.in_image) return drive_replace_begin_host(replace, record.path, &record.host);
  replace->on_image = true;
  FatEntry entry;
  FatVolume* volume = recorded_entry(record, &entry);
  if (!volume) return -1;
  return drive_replace_begin_entry(replace, volume, &entry, record.path + 2, size);
}

const char* file_record_room(const FileRecord& record, uint64_t size) {
  if (!record.found || !record.in_image) return nullptr;
  FatVolume* volume = drive_image_volume(record.drive, nullptr);
  if (!volume || volume->cluster_bytes == 0) return "the image is not open";
  // The save's own count and wording (fat_replace_begin calls the same).
  return fat_replace_room(volume, record.path + 2, size) == 0 ? nullptr : volume->reason;
}

void file_record_update_host(FileRecord* record, const FileIdentity& identity) { record->host = identity; }

void file_record_update_entry(FileRecord* record, const FatEntry& entry) { set_image_identity(record, entry); }
