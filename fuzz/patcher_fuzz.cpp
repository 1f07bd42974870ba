// Fuzz target: the patcher's scan. Any file and any signature text of 1 to
// 15 non-NUL bytes, matched with its NUL: the block lands exactly at the
// first occurrence that a plain search finds, or nothing changes.
//
// Input layout: byte 0 gives the signature length (1 + b % 15), byte 1 the
// block length (1 + b % 200), then the signature (NUL bytes become 01h),
// then the file's content.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "resident/patcher.h"
#include "fuzz/fuzz_files.h"

namespace {

const std::string& target_path() {
  static std::string path = fuzz_files::scratch_folder("patch") + "/resident.exe";
  return path;
}

void put_file(const std::string& path, const std::string& content) {
  fuzz_files::put_file(path, content.data(), content.size());
}

using fuzz_files::get_file;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t signature_length = 1 + data[0] % 15;
  size_t block_length = 1 + data[1] % 200;
  if (size < 2 + signature_length) return 0;
  std::string signature(reinterpret_cast<const char*>(data) + 2, signature_length);
  for (char& c : signature) c = c == '\0' ? '\x01' : c;
  std::string content(reinterpret_cast<const char*>(data) + 2 + signature_length,
                      size - 2 - signature_length);
  std::string block(block_length, '\0');
  for (size_t i = 0; i < block_length; ++i) block[i] = static_cast<char>(0xA5 ^ i);

  put_file(target_path(), content);
  int result = patch_resident_program(target_path().c_str(), signature.c_str(), block.data(),
                                      static_cast<int>(block_length));

  std::string needle = signature + '\0';
  size_t at = content.find(needle);
  std::string expected = content;
  if (at != std::string::npos) {
    if (expected.size() < at + block_length) expected.resize(at + block_length);
    std::copy(block.begin(), block.end(), expected.begin() + static_cast<std::ptrdiff_t>(at));
  }
  int expected_result = at == std::string::npos ? -1 : 0;
  if (result != expected_result || get_file(target_path()) != expected) {
    std::fprintf(stderr, "patch result %d, expected %d at %zd\n", result, expected_result,
                 at == std::string::npos ? -1 : static_cast<ssize_t>(at));
    std::abort();
  }
  return 0;
}
