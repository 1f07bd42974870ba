// The configuration block as the program image holds it: what a save writes
// for every option that the user leaves unanswered.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/resident_config.h"

namespace {

TEST(ResidentConfig, InitialBytesAreTheBuiltInBlock) {
  std::string expected("Qov10\0", 6);
  expected += std::string("Velmora Dynamics 1988\0", 22);
  expected += std::string(65, '\0');           // menu_path
  expected += std::string("\x01\x02\x04\x00", 4);  // mouse outside, up/down, left/right, keep last pick
  expected += std::string(33, '\0');           // reserved
  ASSERT_EQ(expected.size(), static_cast<size_t>(RESIDENT_CONFIG_SIZE));
  std::string image(reinterpret_cast<const char*>(&resident_config), sizeof resident_config);
  EXPECT_EQ(image, expected);
  // The patcher searches for the text that starts the block.
  EXPECT_STREQ(resident_config.signature, RESIDENT_SIGNATURE);
}

}  // namespace
