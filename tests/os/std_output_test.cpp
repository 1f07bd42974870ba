// The writes to standard output through os/: every piece reaches fd 1 whole
// and in the order written, whatever its size and however it was formatted,
// and a stream other than stdout is written as stdio writes it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "os/std_streams.h"
#include "tests/support/test_support.h"

namespace {

TEST(StandardOutput, EveryPieceGoesOutWholeAndInOrder) {
  kxtest::TempDir dir;
  std::string long_text;  // longer than any buffer on the way, and not all one byte
  for (int i = 0; long_text.size() < 10000; ++i) long_text += std::to_string(i) + ' ';
  std::FILE* other = std::fopen(dir.file("other").c_str(), "wb");
  std::FILE* file = std::fopen(dir.file("out").c_str(), "wb");
  ASSERT_NE(other, nullptr);
  ASSERT_NE(file, nullptr);
  std::fflush(stdout);
  int saved = dup(1);
  ASSERT_GE(saved, 0);
  dup2(fileno(file), 1);
  os_fputs("one ", stdout);
  os_fprintf(stdout, "%s|%5d|%-3s|", long_text.c_str(), 42, "x");
  os_fprintf(other, "elsewhere %d", 7);
  os_fputc('\n', stdout);
  os_fwrite(stdout, "\0two", 4);
  os_stdout_write(long_text.data(), long_text.size());
  os_fprintf(stdout, "%.*s%zu", 3, "three", static_cast<size_t>(12345678901234ull));
  os_stdout_flush();
  dup2(saved, 1);
  close(saved);
  std::fclose(file);
  std::fclose(other);
  EXPECT_EQ(kxtest::read_file(dir.file("out")),
            "one " + long_text + "|   42|x  |\n" + std::string("\0two", 4) + long_text + "thr12345678901234");
  EXPECT_EQ(kxtest::read_file(dir.file("other")), "elsewhere 7");
  EXPECT_EQ(os_stdout_error(), 0);
}

}  // namespace
