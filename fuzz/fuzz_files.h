// Whole-file helpers of the fuzz targets, in plain system calls so that they
// never reach the program's own (counted) file services.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace fuzz_files {

// A new scratch folder, made once per process, named after the target.
inline std::string scratch_folder(const char* target) {
  std::string name = std::string("/tmp/kxfuzz-") + target + "-XXXXXX";
  if (!mkdtemp(name.data())) std::abort();
  return name;
}

inline void put_file(const std::string& path, const void* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || (size && write(fd, data, size) != static_cast<ssize_t>(size))) std::abort();
  close(fd);
}

inline std::string get_file(const std::string& path) {
  std::string content;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) std::abort();
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, n);
  std::fclose(f);
  return content;
}

}  // namespace fuzz_files
