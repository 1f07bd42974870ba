// The signature scan over data already in memory, fed in 4096-byte pieces as
// the patcher reads them, beside two plain scans for scale: one byte at a
// time, and a first-byte memchr with a compare. Inputs: random bytes, and
// the signature's first four characters repeated (which stops a first-byte
// search at every fourth byte). The signature stands only at the very end.
//
// And the reads themselves: a file in the page cache read in 4096-byte reads
// into a buffer on a page, as the patcher's, and into buffers a few bytes
// past one, which many machines fill at about half the speed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "resident/resident_config.h"
#include "resident/signature_scan.h"
#include "os/file_services.h"

namespace {

constexpr size_t DATA_SIZE = 1 << 20;
constexpr size_t PIECE = 4096;
const unsigned char SIGNATURE[] = "Qov10";  // 6 bytes with its NUL
constexpr size_t SIGNATURE_SIZE = sizeof SIGNATURE;

std::vector<unsigned char> random_data() {
  std::vector<unsigned char> data(DATA_SIZE);
  std::mt19937_64 random(42);
  for (size_t i = 0; i < DATA_SIZE; i += 8) {
    uint64_t word = random();
    std::memcpy(&data[i], &word, 8);
  }
  std::memcpy(&data[DATA_SIZE - SIGNATURE_SIZE], SIGNATURE, SIGNATURE_SIZE);
  return data;
}

std::vector<unsigned char> repeated_prefix_data() {
  std::vector<unsigned char> data(DATA_SIZE);
  for (size_t i = 0; i < DATA_SIZE; ++i) data[i] = SIGNATURE[i % 4];
  std::memcpy(&data[DATA_SIZE - SIGNATURE_SIZE], SIGNATURE, SIGNATURE_SIZE);
  return data;
}

const std::vector<unsigned char>& input(int which) {
  static const std::vector<unsigned char> random = random_data();
  static const std::vector<unsigned char> repeated = repeated_prefix_data();
  return which == 0 ? random : repeated;
}

void finish(benchmark::State& state, int which, long found) {
  if (found != static_cast<long>(DATA_SIZE - SIGNATURE_SIZE)) state.SkipWithError("signature not found at the end");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(DATA_SIZE));
  state.SetLabel(which == 0 ? "random" : "repeated prefix");
}

void BM_SignatureScan(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::vector<unsigned char>& data = input(which);
  long found = -1;
  for (auto _ : state) {
    SignatureScan scan;
    signature_scan_init(&scan, RESIDENT_SIGNATURE);
    found = -1;
    for (size_t start = 0; start < DATA_SIZE; start += PIECE) {
      ptrdiff_t at = signature_scan_feed(&scan, data.data() + start, PIECE);
      if (at != SIGNATURE_NOT_FOUND) {
        found = static_cast<long>(start) + at;
        break;
      }
    }
    benchmark::DoNotOptimize(found);
  }
  finish(state, which, found);
}

// One byte at a time, with the match position carried: the plain loop.
void BM_ByteAtATime(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::vector<unsigned char>& data = input(which);
  long found = -1;
  for (auto _ : state) {
    size_t matched = 0;
    found = -1;
    for (size_t i = 0; i < DATA_SIZE; ++i) {
      if (data[i] == SIGNATURE[matched]) {
        if (++matched == SIGNATURE_SIZE) {
          found = static_cast<long>(i + 1 - SIGNATURE_SIZE);
          break;
        }
      } else {
        matched = data[i] == SIGNATURE[0] ? 1 : 0;
      }
    }
    benchmark::DoNotOptimize(found);
  }
  finish(state, which, found);
}

// memchr for the first byte, then a compare: quick on random bytes only.
void BM_FirstByteMemchr(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::vector<unsigned char>& data = input(which);
  long found = -1;
  for (auto _ : state) {
    found = -1;
    const unsigned char* at = data.data();
    const unsigned char* end = data.data() + DATA_SIZE;
    while ((at = static_cast<const unsigned char*>(std::memchr(at, SIGNATURE[0], static_cast<size_t>(end - at))))) {
      if (static_cast<size_t>(end - at) >= SIGNATURE_SIZE && std::memcmp(at, SIGNATURE, SIGNATURE_SIZE) == 0) {
        found = at - data.data();
        break;
      }
      ++at;
    }
    benchmark::DoNotOptimize(found);
  }
  finish(state, which, found);
}

// A scratch file of READ_FILE_SIZE random bytes, made once and removed at
// exit; read once here so that the runs find it in the page cache.
constexpr size_t READ_FILE_SIZE = 64 << 20;
const std::string& read_file_path() {
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/kxscan-XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) return std::string();
    std::vector<unsigned char> data = random_data();
    for (size_t done = 0; done < READ_FILE_SIZE; done += DATA_SIZE)
      if (write(fd, data.data(), DATA_SIZE) != static_cast<ssize_t>(DATA_SIZE)) break;
    close(fd);
    static std::string removed_at_exit;
    removed_at_exit = name;
    std::atexit([] { unlink(removed_at_exit.c_str()); });
    return name;
  }();
  return path;
}

// The whole file read in 4096-byte reads into a buffer that starts offset
// bytes past a page boundary (0: where the patcher's buffer starts).
void BM_ReadAtOffset(benchmark::State& state) {
  const size_t offset = static_cast<size_t>(state.range(0));
  const std::string& path = read_file_path();
  int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY);
  unsigned char* page = static_cast<unsigned char*>(os_alloc_aligned(4096, 2 * PIECE));
  if (fd < 0 || !page) {
    state.SkipWithError("no scratch file or no buffer");
    if (fd >= 0) close(fd);
    os_free(page);
    return;
  }
  unsigned char* buffer = page + offset;
  size_t total = 0;
  for (auto _ : state) {
    total = 0;
    if (lseek(fd, 0, SEEK_SET) != 0) break;
    ssize_t n;
    while ((n = read(fd, buffer, PIECE)) > 0) total += static_cast<size_t>(n);
    benchmark::DoNotOptimize(buffer[0]);
  }
  if (total != READ_FILE_SIZE) state.SkipWithError("the file was not read whole");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(READ_FILE_SIZE));
  state.SetLabel(offset == 0 ? "on a page, as the patcher's buffer" : "misaligned on purpose");
  close(fd);
  os_free(page);
}

BENCHMARK(BM_SignatureScan)->Arg(0)->Arg(1);
BENCHMARK(BM_ByteAtATime)->Arg(0)->Arg(1);
BENCHMARK(BM_FirstByteMemchr)->Arg(0)->Arg(1);
BENCHMARK(BM_ReadAtOffset)->Arg(0)->Arg(1)->Arg(31)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
