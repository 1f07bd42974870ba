// The streaming signature search against a plain search of the whole text,
// over many texts made of the signature's own characters, fed in pieces of
// every size so that partial matches cross piece boundaries everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "resident/signature_scan.h"

namespace {

// The first place of text where signature and its NUL stand, or -1.
long plain_search(const std::string& text, const std::string& signature) {
  std::string needle = signature + std::string(1, '\0');
  size_t at = text.find(needle);
  return at == std::string::npos ? -1 : static_cast<long>(at);
}

// Feeds text in pieces whose sizes come from next_piece; returns the offset
// the scan reports, or -1.
template <typename PieceSize>
long streamed_search(const std::string& text, const std::string& signature, PieceSize next_piece) {
  SignatureScan scan;
  EXPECT_EQ(signature_scan_init(&scan, signature.c_str()), 0);
  size_t start = 0;
  while (start < text.size()) {
    size_t count = std::min(next_piece(), text.size() - start);
    ptrdiff_t found = signature_scan_feed(&scan, reinterpret_cast<const unsigned char*>(text.data()) + start, count);
    if (found != SIGNATURE_NOT_FOUND) return static_cast<long>(start) + found;
    start += count;
  }
  return -1;
}

TEST(SignatureScan, FindsWhatAPlainSearchFindsWhateverThePieces) {
  std::mt19937 random(12345);
  const std::string alphabet("Qov10\0a", 7);
  for (int round = 0; round < 20000; ++round) {
    // Signatures of 1 to 15 characters (and the empty text now and then),
    // drawn mostly from few letters so that partial matches abound.
    size_t signature_length = random() % 16;
    std::string signature;
    for (size_t i = 0; i < signature_length; ++i) signature += alphabet[random() % 2 == 0 ? 0 : random() % 5];
    std::string text;
    size_t text_length = random() % 400;
    while (text.size() < text_length) {
      if (random() % 8 == 0 && !signature.empty()) {
        text += signature.substr(0, 1 + random() % signature.size());  // a partial copy
      } else {
        text += alphabet[random() % alphabet.size()];
      }
    }
    if (random() % 3 == 0) text.insert(random() % (text.size() + 1), signature + std::string(1, '\0'));
    long expected = plain_search(text, signature);
    size_t piece_limit = 1 + random() % 80;
    long got = streamed_search(text, signature, [&] { return 1 + random() % piece_limit; });
    ASSERT_EQ(got, expected) << "round " << round << ", signature \"" << signature << "\", " << text.size()
                             << " bytes in pieces of up to " << piece_limit;
  }
}

TEST(SignatureScan, RefusesSignaturesLongerThanItsBound) {
  SignatureScan scan;
  EXPECT_EQ(signature_scan_init(&scan, std::string(SIGNATURE_MAX_SIZE - 1, 'x').c_str()), 0);
  EXPECT_EQ(scan.size, SIGNATURE_MAX_SIZE);
  EXPECT_EQ(signature_scan_init(&scan, std::string(SIGNATURE_MAX_SIZE, 'x').c_str()), -1);
  EXPECT_EQ(signature_scan_init(&scan, nullptr), -1);
  EXPECT_EQ(signature_scan_init(nullptr, "Qov10"), -1);
}

}  // namespace
