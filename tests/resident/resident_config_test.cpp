// The configuration block as the program image holds it: what a save writes
// for every option that the user leaves unanswered.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "resident/resident_config.h"
#include "tests/support/resident_fixture.h"

namespace {

TEST(ResidentConfig, InitialBytesAreTheBuiltInBlock) {
  // No menu path yet; mouse outside 1, up/down 2, left/right 4, keep last pick 0.
  std::string expected = fixture::resident_block("");
  ASSERT_EQ(expected.size(), static_cast<size_t>(RESIDENT_CONFIG_SIZE));
  std::string image(reinterpret_cast<const char*>(&resident_config), sizeof resident_config);
  EXPECT_EQ(image, expected);
  // The patcher searches for the text that starts the block.
  EXPECT_STREQ(resident_config.signature, RESIDENT_SIGNATURE);
}

}  // namespace
