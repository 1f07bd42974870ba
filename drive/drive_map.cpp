// The drive map: folder or image per letter, and the images' one open,
// locked volume per run.
#include "drive/drive_map.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <chrono>
#include <cstdint>
#include <thread>

#include "fat/fat_watch.h"
#include "text/dos_name.h"
#include "os/file_services.h"
#include "os/messages.h"
#include "os/record_locks.h"

namespace {

// The byte that runs lock while one of them writes into an image
// (exclusive) or reads it for --show (shared): far past the end of any
// image, where no emulator's lock lies.
constexpr off_t WRITE_LOCK_BYTE = INT64_MAX - 1;
constexpr int WRITE_LOCK_TRIES = 500;  // 10 ms apart: a save or a look takes far less

bool reading_only = false;  // drive_images_for_reading

struct ImageDrive {
  bool tried = false;   // opened, or failed, in this run
  int fd = -1;
  int writing = 0;      // drive_image_write_begin calls not yet ended
  bool read_locked = false;
  FileIdentity identity = {};  // with fd: the image file's identity
  FatVolume volume;
  char message[FAT_REASON_SIZE + 8192] = "";  // why the drive cannot be used, when it cannot
  char refusal[FAT_REASON_SIZE + 8192] = "";  // why a write may not go ahead
};

ImageDrive image_drives[26];

// The partition variable of the drive: FAT_PARTITION_AUTO when unset, 1 to 4,
// or -1 when set to anything else.
int partition_setting(char letter, const char** text) {
  char name[48];
  std::snprintf(name, sizeof name, "%s%c%s", DOS_DRIVE_VARIABLE, letter, DOS_PARTITION_SUFFIX);
  const char* value = std::getenv(name);
  *text = value;
  if (!value || !*value) return FAT_PARTITION_AUTO;
  if (value[0] >= '1' && value[0] <= '4' && value[1] == '\0') return value[0] - '0';
  return -1;
}

const char* refuse(ImageDrive* drive, const char* format, const char* a, const char* b, const char* c) {
  std::snprintf(drive->message, sizeof drive->message, format, a, b, c);
  return drive->message;
}

// Takes the write-lock byte's lock of kind, waiting while another run holds
// one that conflicts. Returns 0 (also on a file system that keeps no record
// locks), 1 when it stayed held throughout, -1 with errno.
int take_write_lock_byte(int fd, OsByteLock kind) {
  for (int attempt = 0; attempt < WRITE_LOCK_TRIES; ++attempt) {
    if (os_lock_byte(fd, WRITE_LOCK_BYTE, kind) == 0) return 0;
    if (os_record_locks_unsupported(errno)) return 0;
    if (errno != EAGAIN) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 1;
}

// Opens, checks and locks the image; returns nullptr or the message.
const char* open_image(char letter, ImageDrive* drive) {
  char name[48];
  drive_variable_name(letter, name);
  const char* value = drive_setting(letter);
  const char* partition_text;
  int partition = partition_setting(letter, &partition_text);
  if (partition < 0) {
    char partition_name[64];
    std::snprintf(partition_name, sizeof partition_name, "%s%s", name, DOS_PARTITION_SUFFIX);
    return refuse(drive, "%s must be a partition number from 1 to 4, not '%s'.", partition_name,
                  partition_text, "");
  }
  // The image's own permissions decide whether it may be written: without
  // write permission it is opened for reading, and a save is refused. A run
  // that only reads opens it for reading. Anything but a regular file is
  // refused by its type, never opened.
  bool writable = !reading_only;
  FileStatus info;
  drive->fd = reading_only ? -1 : os_open_regular(value, OPEN_READ_WRITE, &info);
  if (reading_only || (drive->fd == -1 && (errno == EACCES || errno == EROFS || errno == EPERM))) {
    writable = false;
    drive->fd = os_open_regular(value, OPEN_READ, &info);
  }
  if (drive->fd == OPEN_NOT_REGULAR || (drive->fd < 0 && errno == EISDIR)) {
    drive->fd = -1;
    return refuse(drive, "%s must name an existing folder or disk image, not '%s'%s.", name, value, "");
  }
  if (drive->fd < 0) return refuse(drive, "%s=%s cannot be opened: %s.", name, value, std::strerror(errno));
  drive->identity = info.identity;
  // Another letter of this run on the same image (another partition of a
  // hard disk) holds the run's lock on it already.
  const ImageDrive* sharing = nullptr;
  for (const ImageDrive& other : image_drives)
    if (&other != drive && other.fd >= 0 && same_file(other.identity, info.identity)) sharing = &other;
  // A look reads beside a run that configures the image, only not while
  // that run writes.
  if (reading_only) {
    int held = take_write_lock_byte(drive->fd, OS_BYTE_SHARED);
    if (held > 0)
      return refuse(drive, "%s=%s is being written by another run; try again when it has ended.", name, value, "");
    if (held < 0)
      return refuse(drive, "%s=%s cannot be locked for reading: %s.", name, value, std::strerror(errno));
    drive->read_locked = true;
  }
  // The same lock as a menu file on the host takes (menu/menu_run.cpp).
  if (!reading_only && !sharing && os_try_lock(drive->fd) != 0) {
    int error_number = errno;
    if (error_number == EWOULDBLOCK)
      return refuse(drive, "%s=%s is in use by another run; try again when it has ended.", name, value, "");
    // A file system without such locks cannot keep two runs apart; the
    // image is used as it is, as a menu file there is.
    if (!os_flock_unsupported(error_number))
      return refuse(drive, "%s=%s cannot be locked for this run: %s.", name, value, std::strerror(error_number));
  }
  if (fat_open(&drive->volume, drive->fd, writable, partition) != 0 && drive->volume.status == FAT_IO_ERROR)
    return refuse(drive, "%s=%s cannot be read: %s.", name, value, std::strerror(drive->volume.error_number));
  if (drive->volume.status != FAT_OK) {
    // Copied first: the message is built in the same drive's record.
    static char reason[FAT_REASON_SIZE];
    std::snprintf(reason, sizeof reason, "%s", drive->volume.reason);
    return refuse(drive, "%s must name an existing folder or disk image, not '%s': %s.", name, value, reason);
  }
  // Two letters on one volume, or on volumes that share sectors, would each
  // keep their own copy of a FAT, and a write through one would not be seen
  // by the other.
  const FatVolume& mine = drive->volume;
  for (const ImageDrive& other : image_drives) {
    if (&other == drive || other.fd < 0 || !same_file(other.identity, info.identity)) continue;
    const FatVolume& theirs = other.volume;
    if (mine.base < theirs.base + theirs.volume_bytes && theirs.base < mine.base + mine.volume_bytes)
      return refuse(drive, "%s=%s names a volume that another drive letter names too; give %s a partition of its own.",
                    name, value, name);
  }
  return nullptr;
}

ImageDrive* image_drive(char letter) {
  letter = dos_upper(letter);
  if (letter < 'A' || letter > 'Z') return nullptr;
  return &image_drives[letter - 'A'];
}

// The drive whose volume that is, or nullptr.
ImageDrive* drive_of(const FatVolume* volume) {
  for (ImageDrive& drive : image_drives)
    if (&drive.volume == volume) return &drive;
  return nullptr;
}

}  // namespace

void drive_variable_name(char letter, char* name) {
  std::snprintf(name, sizeof DOS_DRIVE_VARIABLE + 1, "%s%c", DOS_DRIVE_VARIABLE, letter);
}

const char* drive_setting(char letter) {
  char name[sizeof DOS_DRIVE_VARIABLE + 1];
  drive_variable_name(letter, name);
  const char* value = std::getenv(name);
  return (value && *value) ? value : nullptr;
}

bool drive_variables_present() {
  for (char** entry = os_environment(); entry && *entry; ++entry)
    if (std::strncmp(*entry, DOS_DRIVE_VARIABLE, sizeof DOS_DRIVE_VARIABLE - 1) == 0) return true;
  return false;
}

bool drive_is_image(char letter) {
  const char* value = drive_setting(letter);
  FileStatus info;
  return value && os_stat(value, &info) == 0 && info.kind == FILE_KIND_REGULAR;
}

FatVolume* drive_image_volume(char letter, const char** message) {
  ImageDrive* drive = image_drive(letter);
  if (!drive) return nullptr;
  if (!drive->tried) {
    drive->tried = true;
    drive->message[0] = '\0';
    if (open_image(static_cast<char>(letter & ~0x20), drive) != nullptr && drive->fd >= 0) {
      fat_close(&drive->volume);
      os_close(drive->fd);
      drive->fd = -1;
    }
  }
  if (message) *message = drive->message;
  return drive->fd >= 0 ? &drive->volume : nullptr;
}

const char* check_drive_variables() {
  if (!drive_variables_present()) return nullptr;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char* value = drive_setting(letter);
    char name[sizeof DOS_DRIVE_VARIABLE + 1];
    drive_variable_name(letter, name);
    FileStatus info;
    bool exists = value && os_stat(value, &info) == 0;
    if (exists && info.kind == FILE_KIND_REGULAR) {
      const char* message;
      if (!drive_image_volume(letter, &message)) return message;
      continue;
    }
    const char* partition_text;
    partition_setting(letter, &partition_text);
    if (partition_text && *partition_text)
      return make_message("%s%s is set, but %s names no disk image.", name, DOS_PARTITION_SUFFIX, name);
    if (!value || (exists && info.kind == FILE_KIND_FOLDER)) continue;
    return make_message(
        "%s must name an existing folder or disk image (the host folder or image of drive %c:), not '%s'.",
        name, letter, value);
  }
  return nullptr;
}

bool drive_image_held(char letter, FileIdentity* identity) {
  ImageDrive* drive = image_drive(letter);
  if (!drive || !drive->tried || drive->fd < 0) return false;
  *identity = drive->identity;
  return true;
}

const char* drive_image_replaced(char letter) {
  ImageDrive* drive = image_drive(letter);
  if (!drive || !drive->tried || drive->fd < 0) return "the image is not open";
  const char* value = drive_setting(dos_upper(letter));
  FileStatus info;
  if (!value || os_stat(value, &info) != 0) return "the image is no longer there";
  if (!same_file(info.identity, drive->identity))
    return info.kind == FILE_KIND_REGULAR ? "the image was replaced by another file since it was loaded"
                                 : "the image was replaced since it was loaded";
  return nullptr;
}

bool drive_image_counts(char letter, uint64_t* bytes_read, uint64_t* bytes_written) {
  ImageDrive* drive = image_drive(letter);
  if (!drive || !drive->tried || drive->fd < 0) return false;
  *bytes_read = drive->volume.bytes_read;
  *bytes_written = drive->volume.bytes_written;
  return true;
}

void drive_images_for_reading() { reading_only = true; }

void drive_images_reading_done() {
  for (ImageDrive& drive : image_drives)
    if (drive.fd >= 0 && drive.read_locked) {
      os_lock_byte(drive.fd, WRITE_LOCK_BYTE, OS_BYTE_UNLOCK);
      drive.read_locked = false;
    }
}

const char* drive_image_held_elsewhere(char letter, const char** reason) {
  ImageDrive* drive = image_drive(letter);
  if (!drive || drive->fd < 0 || !drive->volume.writable) return nullptr;
  int held = os_other_process_locks(drive->fd, WRITE_LOCK_BYTE);
  if (held == 0) return nullptr;
  static char bare[256];
  if (held > 0) {
    errno = EBUSY;
    std::snprintf(bare, sizeof bare, "open in another program (it holds a lock on it)");
  } else {
    std::snprintf(bare, sizeof bare, "cannot be checked for another program's locks: %s", std::strerror(errno));
  }
  if (reason) *reason = bare;
  std::snprintf(drive->refusal, sizeof drive->refusal, "%s: %s; nothing was written", drive_setting(dos_upper(letter)),
                bare);
  return drive->refusal;
}

const char* drive_image_write_begin(const FatVolume* volume, bool* names_image) {
  *names_image = false;
  ImageDrive* drive = drive_of(volume);
  if (!drive || drive->fd < 0 || !drive->volume.writable) return nullptr;
  char letter = static_cast<char>('A' + (drive - image_drives));
  if (drive->writing > 0) {
    ++drive->writing;
    return nullptr;
  }
  const char* value = drive_setting(dos_upper(letter));
  int taken = take_write_lock_byte(drive->fd, OS_BYTE_EXCLUSIVE);
  if (taken != 0) {
    *names_image = true;
    if (taken > 0) {
      errno = EBUSY;
      std::snprintf(drive->refusal, sizeof drive->refusal,
                    "%s: read by another run for too long; nothing was written", value);
    } else {
      std::snprintf(drive->refusal, sizeof drive->refusal, "%s: cannot be locked for writing: %s; nothing was written",
                    value, std::strerror(errno));
    }
    return drive->refusal;
  }
  // Under the lock, so that nothing of ours is being written meanwhile.
  const char* refusal = drive_image_held_elsewhere(letter);
  if (refusal) {
    *names_image = true;
  } else if (fat_volume_unchanged(&drive->volume) != 0) {
    errno = drive->volume.status == FAT_CHANGED ? ESTALE
            : drive->volume.status == FAT_IO_ERROR && drive->volume.error_number ? drive->volume.error_number
                                                                                  : EIO;
    static_assert(sizeof drive->refusal >= sizeof drive->volume.reason);
    std::memcpy(drive->refusal, drive->volume.reason, sizeof drive->volume.reason);  // NUL-ended
    refusal = drive->refusal;
  }
  if (refusal) {
    int error_number = errno;
    os_lock_byte(drive->fd, WRITE_LOCK_BYTE, OS_BYTE_UNLOCK);
    errno = error_number;
    return refusal;
  }
  drive->writing = 1;
  return nullptr;
}

void drive_image_write_end(const FatVolume* volume) {
  ImageDrive* drive = drive_of(volume);
  if (!drive || drive->fd < 0 || drive->writing == 0) return;
  if (--drive->writing == 0) os_lock_byte(drive->fd, WRITE_LOCK_BYTE, OS_BYTE_UNLOCK);
}

void drive_images_close() {
  for (ImageDrive& drive : image_drives) {
    if (drive.fd >= 0) {
      fat_close(&drive.volume);
      os_close(drive.fd);
    }
    drive = ImageDrive{};
  }
}
