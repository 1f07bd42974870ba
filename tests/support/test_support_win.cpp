// The shared helpers of the tests that run on Windows (under wine in CI):
// scratch folders and listings through std::filesystem. Runs of the program
// are the end-to-end scripts' (tests/win/run_e2e.sh), so start_child,
// run_program and shell are not built here.
#include "tests/support/test_support.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace kxtest {

double now_seconds() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

TempDir::TempDir() {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned long long stamp = GetTickCount64() * 1000003ULL + GetCurrentProcessId() * 131ULL + attempt;
    std::filesystem::path candidate = base / ("kxtest-" + std::to_string(stamp));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.generic_string();
      return;
    }
  }
  throw std::runtime_error("cannot make a scratch folder");
}

TempDir::~TempDir() {
  std::error_code error;
  // The DOS read-only attribute would keep a file from being removed.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, error))
    SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
  std::filesystem::remove_all(path_, error);
}

bool file_exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto& entry : std::filesystem::directory_iterator(path, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kxtest
