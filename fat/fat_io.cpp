// The counted reads and writes of the image, and the failure record.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "fat/fat_volume.h"
#include "os/file_services.h"

// Carries byte transfers between callers and the image. Offsets count from the volume's start: a
// read or write is checked against the volume's length, moved by the volume's base, then repeated
// until every byte is done. Failures end in one record on the volume, and its -1 is passed
// straight up. The cluster and root helpers give offsets in the same terms, without the base.
int fat_fail(FatVolume* volume, int status, const char* format, ...) {
  volume->status = status;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(volume->reason, sizeof volume->reason, format, arguments);
  va_end(arguments);
  return -1;
}

namespace {

// Whether count bytes at offset lie inside the volume; before its length is
// known (while fat_open reads the first sectors) every offset passes.
bool inside_volume(const FatVolume* volume, uint64_t offset, size_t count) {
  // Subtracting avoids a sum that could wrap; the offset test comes first so the difference
  // cannot. In a volume of 1000 bytes, 20 bytes at 990 fail, since only 10 remain.
  return volume->volume_bytes == 0 || (offset <= volume->volume_bytes && count <= volume->volume_bytes - offset);
}

int outside(FatVolume* volume, const char* doing, uint64_t offset, size_t count) {
  return fat_fail(volume, FAT_DAMAGED, "the image is damaged: a %s of %zu bytes at byte %llu of the volume "
                  "would leave its %llu bytes", doing, count, static_cast<unsigned long long>(offset),
                  static_cast<unsigned long long>(volume->volume_bytes));
}

}  // namespace

int fat_read(FatVolume* volume, uint64_t offset, void* buffer, size_t count) {
  if (!inside_volume(volume, offset, count)) return outside(volume, "read", offset, count);
  unsigned char* bytes = static_cast<unsigned char*>(buffer);
  uint64_t at = volume->base + offset;
  while (count > 0) {
    ssize_t n = os_pread(volume->fd, bytes, count, static_cast<off_t>(at));
    if (n < 0) {
      volume->error_number = errno;
      return fat_fail(volume, FAT_IO_ERROR, "cannot read the image: %s", std::strerror(errno));
    }
    // count is above zero here, so 0 means the end of the image, not an empty request.
    if (n == 0)
      return fat_fail(volume, FAT_DAMAGED, "the image is truncated: it ends at byte %llu",
                      static_cast<unsigned long long>(at));
    volume->bytes_read += static_cast<uint64_t>(n);
    bytes += n;
    at += static_cast<uint64_t>(n);
    count -= static_cast<size_t>(n);
  }
  return 0;
}

int fat_write(FatVolume* volume, uint64_t offset, const void* buffer, size_t count) {
  if (!inside_volume(volume, offset, count)) return outside(volume, "write", offset, count);
  const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
  uint64_t at = volume->base + offset;
  while (count > 0) {
    ssize_t n = os_pwrite(volume->fd, bytes, count, static_cast<off_t>(at));
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so ENOSPC stands in; going on could loop forever.
      volume->error_number = n < 0 ? errno : ENOSPC;
      return fat_fail(volume, FAT_IO_ERROR, "cannot write the image: %s",
                      std::strerror(volume->error_number));
    }
    volume->bytes_written += static_cast<uint64_t>(n);
    bytes += n;
    at += static_cast<uint64_t>(n);
    count -= static_cast<size_t>(n);
  }
  return 0;
}

int fat_sync(FatVolume* volume) {
  // Covers everything written through this descriptor so far, which is how callers put the FAT on
  // disk before the directory entry.
  if (os_fsync(volume->fd) == 0) return 0;
  volume->error_number = errno;
  return fat_fail(volume, FAT_IO_ERROR, "cannot write the image to the disk: %s", std::strerror(errno));
}

uint64_t fat_cluster_offset(const FatVolume* volume, uint32_t cluster) {
  // Data clusters are numbered from 2, so a smaller number would wrap. With data_start 100, 4
  // sectors a cluster and 512-byte sectors, cluster 5 lies at (100 + 12) * 512 = 57344.
  return (uint64_t{volume->data_start} + uint64_t{cluster - 2} * volume->sectors_per_cluster) *
         volume->bytes_per_sector;
}

uint64_t fat_fixed_root_offset(const FatVolume* volume) {
  // The fixed root follows the reserved sectors and every FAT copy: 1 + 2 * 9 gives sector 19.
  return (uint64_t{volume->reserved_sectors} + uint64_t{volume->fat_count} * volume->fat_sectors) *
         volume->bytes_per_sector;
}

uint64_t fat_fixed_root_bytes(const FatVolume* volume) { return uint64_t{volume->root_entries} * 32; }
