// Fuzz target: reading the dialogue's answers. The input is a stream of
// answer lines; each line is read as the dialogue reads it, into a color
// buffer and an option buffer in turn, and must give what a plain reading of
// the rules gives: carriage returns dropped, the excess of a long line
// dropped, one line consumed, and the number rule applied to what was kept.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/dialogue.h"

namespace {

// The number rule, written as plainly as it is told: white space, a sign,
// digits summed in 16-bit two's complement, the low 8 bits kept.
uint8_t reference_number(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::strchr(" \t\n\v\f\r", text[i]) && text[i] != '\0') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint16_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = static_cast<uint16_t>(value * 10 + (text[i] - '0'));
  if (negative) value = static_cast<uint16_t>(-value);
  return static_cast<uint8_t>(value);
}

// What a buffer of size bytes keeps of one raw line (without its line feed).
std::string reference_answer(const std::string& line, int size) {
  std::string kept;
  for (char c : line) {
    if (c == '\r') continue;
    if (static_cast<int>(kept.size()) < size - 1) kept += c;
  }
  size_t nul = kept.find('\0');  // a NUL ends the text that the buffer holds
  return nul == std::string::npos ? kept : kept.substr(0, nul);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  FILE* in = fmemopen(input.empty() ? nullptr : input.data(), input.size(), "r");
  if (!in) in = std::fopen("/dev/null", "r");
  size_t at = 0;
  for (int turn = 0; turn < 64; ++turn) {
    int buffer_size = turn % 2 == 0 ? COLOR_ANSWER_SIZE : OPTION_ANSWER_SIZE;
    char buffer[COLOR_ANSWER_SIZE + 8];
    std::memset(buffer, 0x7E, sizeof buffer);
    read_answer(in, buffer, buffer_size);
    for (size_t i = static_cast<size_t>(buffer_size); i < sizeof buffer; ++i)
      if (buffer[i] != 0x7E) std::abort();  // written past the buffer
    std::string line;
    if (at < input.size()) {
      size_t end = input.find('\n', at);
      line = input.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? input.size() : end + 1;
    }
    std::string expected = reference_answer(line, buffer_size);
    if (std::string(buffer) != expected) {
      std::fprintf(stderr, "answer '%s', expected '%s'\n", buffer, expected.c_str());
      std::abort();
    }
    if (answer_number(buffer) != reference_number(expected)) std::abort();
    bool yes = !expected.empty() && (expected[0] == 'y' || expected[0] == 'Y');
    if (answer_is_yes(buffer) != yes) std::abort();
    if (at >= input.size() && turn > 0) break;
  }
  std::fclose(in);
  return 0;
}
