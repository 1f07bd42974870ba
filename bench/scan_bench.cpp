// The signature scan over data already in memory, fed in 4096-byte pieces as
// the patcher reads them, beside two plain scans for scale: one byte at a
// time, and a first-byte memchr with a compare. Inputs: random bytes, and
// the signature's first four characters repeated (which stops a first-byte
// search at every fourth byte). The signature stands only at the very end.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "config/resident_config.h"
#include "config/signature_scan.h"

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

BENCHMARK(BM_SignatureScan)->Arg(0)->Arg(1);
BENCHMARK(BM_ByteAtATime)->Arg(0)->Arg(1);
BENCHMARK(BM_FirstByteMemchr)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
