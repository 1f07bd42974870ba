// Test images through dosfstools and mtools, and raw edits that plant damage.
#include "tests/support/fat_images.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace fatimg {

namespace {

// mtools reads no configuration of this machine's user and checks no
// geometry.
struct MtoolsEnvironment {
  MtoolsEnvironment() {
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    setenv("MTOOLSRC", "/dev/null", 1);
  }
};
MtoolsEnvironment mtools_environment;

void must(const std::string& command) {
  std::string out;
  int status = shell(command + " 2>&1", &out);
  if (status != 0) {
    ADD_FAILURE() << command << " failed (" << status << "): " << out;
    throw std::runtime_error("tool failed: " + command);
  }
}

std::string target(const Image& image, const std::string& dos_path) {
  return "-i " + quote(image.mtools_name()) + " " + quote("::" + dos_path);
}

uint32_t little(const std::string& bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

int filler_number = 0;

}  // namespace

bool tools_available() {
  return shell("command -v mkfs.fat && command -v fsck.fat && command -v mcopy && command -v mshowfat "
               ">/dev/null 2>&1") == 0 ||
         (access("/usr/sbin/mkfs.fat", X_OK) == 0 && access("/usr/bin/mcopy", X_OK) == 0);
}

std::string Image::mtools_name() const {
  return offset ? path + "@@" + std::to_string(offset) : path;
}

Image make_image(const std::string& path, int fat_type, bool mbr, uint64_t size_kib) {
  if (size_kib == 0) size_kib = fat_type == 12 ? 1440 : fat_type == 16 ? 32768 : 65536;
  Image image{path, 0, fat_type};
  std::string volume = mbr ? path + ".volume" : path;
  unlink(volume.c_str());
  std::string options = fat_type == 12 ? "" : fat_type == 16 ? "-F 16 " : "-F 32 -s 1 ";
  must("mkfs.fat " + options + "-C " + quote(volume) + " " + std::to_string(size_kib) + " >/dev/null");
  if (!mbr) return image;

  // One sector of MBR, then nothing until 1 MiB, where the volume starts.
  constexpr uint64_t START = 2048;
  uint64_t sectors = size_kib * 2;
  std::string mbr_sector(512, '\0');
  unsigned char type = fat_type == 12 ? 0x01 : fat_type == 16 ? 0x06 : 0x0C;
  mbr_sector[446] = static_cast<char>(0x80);
  mbr_sector[446 + 4] = static_cast<char>(type);
  for (int i = 0; i < 4; ++i) {
    mbr_sector[446 + 8 + i] = static_cast<char>((START >> (8 * i)) & 0xFF);
    mbr_sector[446 + 12 + i] = static_cast<char>((sectors >> (8 * i)) & 0xFF);
  }
  mbr_sector[510] = 0x55;
  mbr_sector[511] = static_cast<char>(0xAA);
  kxtest::write_file(path, mbr_sector);
  must("dd if=" + quote(volume) + " of=" + quote(path) + " bs=1M seek=1 conv=sparse,notrunc status=none");
  unlink(volume.c_str());
  image.offset = START * 512;
  return image;
}

void mmd(const Image& image, const std::string& dos_path) { must("mmd " + target(image, dos_path)); }

void mcopy_in(const Image& image, const std::string& host_file, const std::string& dos_path) {
  must("mcopy -o -i " + quote(image.mtools_name()) + " " + quote(host_file) + " " + quote("::" + dos_path));
}

void mcopy_bytes_in(const Image& image, const std::string& bytes, const std::string& dos_path) {
  std::string host = image.path + ".in";
  kxtest::write_file(host, bytes);
  mcopy_in(image, host, dos_path);
  unlink(host.c_str());
}

void mdel(const Image& image, const std::string& dos_path) { must("mdel " + target(image, dos_path)); }

void mattrib(const Image& image, const std::string& flags, const std::string& dos_path) {
  must("mattrib -i " + quote(image.mtools_name()) + " " + flags + " " + quote("::" + dos_path));
}

std::string mread(const Image& image, const std::string& dos_path) {
  std::string host = image.path + ".out";
  unlink(host.c_str());
  must("mcopy -n -i " + quote(image.mtools_name()) + " " + quote("::" + dos_path) + " " + quote(host));
  std::string bytes = kxtest::read_file(host);
  unlink(host.c_str());
  return bytes;
}

std::vector<uint32_t> clusters_of(const Image& image, const std::string& dos_path) {
  std::string out;
  if (shell("mshowfat " + target(image, dos_path) + " 2>&1", &out) != 0)
    throw std::runtime_error("mshowfat failed: " + out);
  std::vector<uint32_t> clusters;
  for (size_t at = out.find('<'); at != std::string::npos; at = out.find('<', at + 1)) {
    unsigned long first = std::strtoul(out.c_str() + at + 1, nullptr, 10);
    unsigned long last = first;
    size_t dash = out.find('-', at);
    size_t close = out.find('>', at);
    if (dash != std::string::npos && dash < close) last = std::strtoul(out.c_str() + dash + 1, nullptr, 10);
    for (unsigned long c = first; c <= last; ++c) clusters.push_back(static_cast<uint32_t>(c));
  }
  return clusters;
}

int fsck(const Image& image, std::string* out) {
  std::string volume = image.path;
  if (image.offset) {
    volume = image.path + ".fsck";
    unlink(volume.c_str());
    if (shell("dd if=" + quote(image.path) + " of=" + quote(volume) + " bs=1M skip=" +
              std::to_string(image.offset / (1024 * 1024)) + " conv=sparse status=none") != 0)
      return -1;
  }
  int status = shell("fsck.fat -n " + quote(volume) + " 2>&1", out);
  if (image.offset) unlink(volume.c_str());
  return status;
}

namespace {

// Whether every finding of the report is an unowned cluster (or, when
// allowed, a difference between the FAT copies).
bool only_unowned(const std::string& out, bool fats_may_differ) {
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    start = end + 1;
    bool allowed = line.empty() || line.rfind("fsck.fat ", 0) == 0 || line.rfind("Reclaimed ", 0) == 0 ||
                   line == "Leaving filesystem unchanged." || line.find(" files, ") != std::string::npos ||
                   line.rfind("Free cluster summary uninitialized", 0) == 0 ||
                   (fats_may_differ &&
                    (line == "FATs differ but appear to be intact." || line == "  Using first FAT."));
    if (!allowed) return false;
  }
  return true;
}

}  // namespace

bool clean_apart_from_unowned_clusters(const Image& image, std::string* report) {
  std::string out;
  int status = fsck(image, &out);
  if (report) *report = out;
  if (status == 0) return true;
  if (status != 1 || !only_unowned(out, true)) return false;
  if (out.find("FATs differ") == std::string::npos) return true;
  Layout layout = layout_of(image);
  uint64_t fat_bytes = uint64_t{layout.fat_sectors} * layout.bytes_per_sector;
  uint64_t first = image.offset + uint64_t{layout.reserved} * layout.bytes_per_sector;
  for (uint32_t chosen = 0; chosen < layout.fat_count; ++chosen) {
    Image variant = image;
    variant.path = image.path + ".variant";
    if (shell("cp --sparse=always " + quote(image.path) + " " + quote(variant.path)) != 0) return false;
    std::string fat = read_bytes(image.path, first + chosen * fat_bytes, fat_bytes);
    for (uint32_t copy = 0; copy < layout.fat_count; ++copy) write_bytes(variant.path, first + copy * fat_bytes, fat);
    std::string variant_out;
    int variant_status = fsck(variant, &variant_out);
    unlink(variant.path.c_str());
    if (report) *report += "with FAT " + std::to_string(chosen + 1) + ":\n" + variant_out;
    if (variant_status != 0 && (variant_status != 1 || !only_unowned(variant_out, false))) return false;
  }
  return true;
}

void copy_tree_in(const Image& image, const std::string& host_folder) {
  must("cd " + quote(host_folder) + " && mcopy -s -i " + quote(image.mtools_name()) + " * ::/");
}

Image make_example_image(const std::string& path, int fat_type, bool mbr) {
  Image image = make_image(path, fat_type, mbr);
  copy_tree_in(image, kxtest::source_path("examples/dos"));
  return image;
}

std::string read_bytes(const std::string& path, uint64_t offset, size_t count) {
  int fd = open(path.c_str(), O_RDONLY);
  std::string bytes(count, '\0');
  ssize_t n = fd < 0 ? -1 : pread(fd, bytes.data(), count, static_cast<off_t>(offset));
  if (fd >= 0) close(fd);
  if (n != static_cast<ssize_t>(count)) throw std::runtime_error("cannot read " + path);
  return bytes;
}

void write_bytes(const std::string& path, uint64_t offset, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY);
  ssize_t n = fd < 0 ? -1 : pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  if (fd >= 0) close(fd);
  if (n != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("cannot write " + path);
}

Layout layout_of(const Image& image) {
  std::string boot = read_bytes(image.path, image.offset, 64);
  Layout layout;
  layout.bytes_per_sector = little(boot, 11, 2);
  layout.sectors_per_cluster = little(boot, 13, 1);
  layout.reserved = little(boot, 14, 2);
  layout.fat_count = little(boot, 16, 1);
  layout.fat_sectors = little(boot, 22, 2) ? little(boot, 22, 2) : little(boot, 36, 4);
  return layout;
}

void set_fat_entry(const Image& image, uint32_t cluster, uint32_t value) {
  Layout layout = layout_of(image);
  for (uint32_t copy = 0; copy < layout.fat_count; ++copy) set_fat_entry_in(image, copy, cluster, value);
}

uint64_t entry_offset(const Image& image, const std::string& name83) {
  std::string bytes = kxtest::read_file(image.path);
  for (uint64_t at = image.offset; at + 32 <= bytes.size(); at += 32)
    if (bytes.compare(at, 11, name83) == 0 && bytes[at + 11] != 0x0F) return at;
  ADD_FAILURE() << "no entry " << name83 << " in " << image.path;
  return 0;
}

void set_first_cluster(const Image& image, uint64_t entry, uint32_t cluster) {
  std::string low{static_cast<char>(cluster & 0xFF), static_cast<char>((cluster >> 8) & 0xFF)};
  write_bytes(image.path, entry + 26, low);
  if (image.fat_type == 32)
    write_bytes(image.path, entry + 20, std::string{static_cast<char>((cluster >> 16) & 0xFF), static_cast<char>(cluster >> 24)});
}

void set_fat_entry_in(const Image& image, uint32_t copy, uint32_t cluster, uint32_t value) {
  Layout layout = layout_of(image);
  {
    uint64_t fat = image.offset + uint64_t{layout.reserved + copy * layout.fat_sectors} * layout.bytes_per_sector;
    if (image.fat_type == 12) {
      uint64_t at = fat + cluster + cluster / 2;
      std::string pair = read_bytes(image.path, at, 2);
      uint32_t word = little(pair, 0, 2);
      word = (cluster & 1) ? (word & 0x000F) | (value << 4) : (word & 0xF000) | (value & 0xFFF);
      write_bytes(image.path, at, std::string{static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)});
    } else {
      size_t width = image.fat_type / 8;
      std::string bytes(width, '\0');
      for (size_t i = 0; i < width; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
      write_bytes(image.path, fat + uint64_t{cluster} * width, bytes);
    }
  }
}

uint32_t get_fat_entry(const Image& image, uint32_t cluster) {
  Layout layout = layout_of(image);
  uint64_t fat = image.offset + uint64_t{layout.reserved} * layout.bytes_per_sector;
  if (image.fat_type == 12) {
    uint32_t word = little(read_bytes(image.path, fat + cluster + cluster / 2, 2), 0, 2);
    return (cluster & 1) ? word >> 4 : word & 0xFFF;
  }
  size_t width = image.fat_type / 8;
  return little(read_bytes(image.path, fat + uint64_t{cluster} * width, width), 0, width);
}

bool copy_fragmented(const Image& image, const std::string& bytes, const std::string& dos_path) {
  Layout layout = layout_of(image);
  std::string one_cluster(layout.bytes_per_sector * layout.sectors_per_cluster, 'f');
  std::string names[3];
  for (auto& name : names) {
    name = "/FILL" + std::to_string(++filler_number) + ".TMP";
    mcopy_bytes_in(image, one_cluster, name);
  }
  mdel(image, names[1]);
  if (image.fat_type == 32) {
    // mtools goes on from FSInfo's next-free hint; from "unknown" it searches
    // from the start and finds the hole.
    uint32_t fsinfo = little(read_bytes(image.path, image.offset + 48, 2), 0, 2);
    write_bytes(image.path, image.offset + uint64_t{fsinfo} * layout.bytes_per_sector + 492,
                std::string(4, '\xFF'));
  }
  mcopy_bytes_in(image, bytes, dos_path);
  std::vector<uint32_t> clusters = clusters_of(image, dos_path);
  for (size_t i = 1; i < clusters.size(); ++i)
    if (clusters[i] != clusters[i - 1] + 1) return true;
  return false;
}

}  // namespace fatimg
