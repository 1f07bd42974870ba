// Disk images for the tests, made and checked by the standard tools only:
// mkfs.fat and fsck.fat (dosfstools), mmd, mcopy, mattrib and mshowfat
// (mtools). The project's own FAT code is never used to build or judge them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace fatimg {

// Whether the tools are on this machine (tests skip without them).
bool tools_available();

using kxtest::quote;
using kxtest::shell;

struct Image {
  std::string path;
  uint64_t offset = 0;  // the volume's first byte: 0, or the partition's start
  int fat_type = 0;
  // The image as mtools names it (-i ...).
  std::string mtools_name() const;
};

// Makes a FAT12, FAT16 or FAT32 image of size_kib KiB (0: 1440 for FAT12,
// 32 MiB for FAT16, 64 MiB for FAT32) at path; with mbr, the volume lies in
// partition 1 (type 01h, 06h or 0Ch) of an MBR, starting at 1 MiB. sparse
// makes the file sparse where mkfs.fat leaves it so.
Image make_image(const std::string& path, int fat_type, bool mbr, uint64_t size_kib = 0);

// mtools on the image; each fails the running test on error.
void mmd(const Image& image, const std::string& dos_path);
void mcopy_in(const Image& image, const std::string& host_file, const std::string& dos_path);
void mcopy_bytes_in(const Image& image, const std::string& bytes, const std::string& dos_path);
void mdel(const Image& image, const std::string& dos_path);
void mattrib(const Image& image, const std::string& flags, const std::string& dos_path);
// The file's bytes as mcopy reads them; throws when mcopy fails.
std::string mread(const Image& image, const std::string& dos_path);
// The file's clusters in order, as mshowfat lists them.
std::vector<uint32_t> clusters_of(const Image& image, const std::string& dos_path);

// fsck.fat -n on the volume (copied out of its partition first); its output
// into *out. 0 when the volume is clean.
int fsck(const Image& image, std::string* out = nullptr);

// fsck.fat -n's verdict after a crash: clean, or only used clusters that no
// file owns ("Reclaimed ... unused clusters"), which a check gives back. A
// crash between the writes of the two FAT copies leaves them different
// ("FATs differ but appear to be intact"); that is accepted only when the
// volume checks so with either copy taken as the FAT (both copies written
// over with it, in scratch copies of the image).
bool clean_apart_from_unowned_clusters(const Image& image, std::string* report);

// Copies the host folder's content (files and folders) into the root
// directory, as mcopy -s does.
void copy_tree_in(const Image& image, const std::string& host_folder);

// An image made as make_image makes it, holding the bundled DOS drive
// (examples/dos: MENU\KX.MNU and MENU\KXRES.EXE).
Image make_example_image(const std::string& path, int fat_type, bool mbr);

// The boot sector's layout as the test reads it, for planting damage.
struct Layout {
  uint32_t bytes_per_sector, sectors_per_cluster, reserved, fat_count, fat_sectors;
};
Layout layout_of(const Image& image);
// Sets a FAT entry in every copy of the FAT (raw value of the FAT's width).
void set_fat_entry(const Image& image, uint32_t cluster, uint32_t value);
uint32_t get_fat_entry(const Image& image, uint32_t cluster);
// Sets a FAT entry in one copy of the FAT only (0 is the first).
void set_fat_entry_in(const Image& image, uint32_t copy, uint32_t cluster, uint32_t value);
// The image file's offset of the first 32-byte directory entry (not a long
// name's slot) whose 8.3 name is name83 ("KX      MNU"); fails the test when
// there is none.
uint64_t entry_offset(const Image& image, const std::string& name83);
// Writes the entry's first cluster (both halves on FAT32).
void set_first_cluster(const Image& image, uint64_t entry, uint32_t cluster);
// Reads or overwrites bytes of the image file.
std::string read_bytes(const std::string& path, uint64_t offset, size_t count);
void write_bytes(const std::string& path, uint64_t offset, const std::string& bytes);

// Files made with holes: three files, the middle one deleted, then name
// written into the hole and past the third, so that its chain is not
// contiguous. Returns false if it came out contiguous after all.
bool copy_fragmented(const Image& image, const std::string& bytes, const std::string& dos_path);

}  // namespace fatimg
