// Choosing the PC from KXCONFIG_ADAPTER, KXCONFIG_MODE and KXCONFIG_ROWS:
// what each adapter has, and the refusals that name the variable.
#include <gtest/gtest.h>

#include <string>

#include "pc/profile.h"

namespace {

// Checks how pc_profile_parse turns three texts into a PcProfile, driven by two tables. Rows of
// the first must return null and give the expected adapter, mode and row count. Rows of the second
// must return a message and leave the profile's mode alone. A null text means no choice was made
// and yields a default: vga, 25 rows, and mode 3, or 7 on mda.
struct Accepted {
  const char* adapter;
  const char* mode;
  const char* rows;
  Adapter expected_adapter;
  uint8_t expected_mode;
  uint16_t expected_rows;
};

// Modes may be decimal, or hex after 0x or 0X. Adding 0x80 to a mode the adapter has is accepted
// and kept: 131 is 0x83, mode 3 plus 0x80.
const Accepted ACCEPTED[] = {
    {nullptr, nullptr, nullptr, ADAPTER_VGA, 3, 25},
    {"vga", "0x13", nullptr, ADAPTER_VGA, 0x13, 25},
    {"vga", "0x93", nullptr, ADAPTER_VGA, 0x93, 25},
    {"vga", "131", nullptr, ADAPTER_VGA, 0x83, 25},
    {"vga", "7", "50", ADAPTER_VGA, 7, 50},
    {"vga", "0x12", "25", ADAPTER_VGA, 0x12, 25},
    {"ega", "0X0D", nullptr, ADAPTER_EGA, 0x0D, 25},
    {"ega", "0x10", nullptr, ADAPTER_EGA, 0x10, 25},
    {"ega", "1", "43", ADAPTER_EGA, 1, 43},
    {"mcga", "0x11", nullptr, ADAPTER_MCGA, 0x11, 25},
    {"mcga", nullptr, nullptr, ADAPTER_MCGA, 3, 25},
    {"cga", "6", "25", ADAPTER_CGA, 6, 25},
    {"cga", "0x86", nullptr, ADAPTER_CGA, 0x86, 25},
    {"mda", nullptr, nullptr, ADAPTER_MDA, 7, 25},
    {"mda", "0x87", nullptr, ADAPTER_MDA, 0x87, 25},
};

TEST(Profile, AcceptsEachAdaptersModesAndRows) {
  for (const Accepted& c : ACCEPTED) {
    // A std::string cannot be built from a null pointer, so a dash marks the unset texts.
    SCOPED_TRACE(std::string(c.adapter ? c.adapter : "-") + " " + (c.mode ? c.mode : "-") + " " +
                 (c.rows ? c.rows : "-"));
    PcProfile profile;
    // A failure here ends the test, later rows included, because a refused profile has no fields
    // worth comparing.
    ASSERT_EQ(pc_profile_parse(c.adapter, c.mode, c.rows, &profile), nullptr);
    EXPECT_EQ(profile.adapter, c.expected_adapter);
    EXPECT_EQ(profile.mode, c.expected_mode);
    EXPECT_EQ(profile.rows, c.expected_rows);
  }
}

struct Refused {
  // Must not be null in this table: the trace uses it without the check that mode and rows get.
  const char* adapter;
  const char* mode;
  const char* rows;
  const char* variable;  // named in the message
  const char* accepted;  // the accepted values, as the message gives them
};

// Empty text is refused, though null is not. 256 guards the range check: cut to eight bits it
// would become 0, a valid mode.
const Refused REFUSED[] = {
    {"foo", nullptr, nullptr, "KXCONFIG_ADAPTER", "vga, ega, mcga, cga, mda"},
    {"VGA", nullptr, nullptr, "KXCONFIG_ADAPTER", "vga, ega, mcga, cga, mda"},
    {"", nullptr, nullptr, "KXCONFIG_ADAPTER", "vga, ega, mcga, cga, mda"},
    {"cga", "7", nullptr, "KXCONFIG_MODE", "0-6"},
    {"mda", "3", nullptr, "KXCONFIG_MODE", "7"},
    {"mcga", "7", nullptr, "KXCONFIG_MODE", "0-6, 0x11, 0x13"},
    {"ega", "0x11", nullptr, "KXCONFIG_MODE", "0-7, 0x0d-0x10"},
    {"ega", "8", nullptr, "KXCONFIG_MODE", "0-7, 0x0d-0x10"},
    {"vga", "0x14", nullptr, "KXCONFIG_MODE", "0-7, 0x0d-0x13"},
    {"vga", "256", nullptr, "KXCONFIG_MODE", "0-7, 0x0d-0x13"},
    {"vga", "", nullptr, "KXCONFIG_MODE", "0-7, 0x0d-0x13"},
    {"vga", " 3", nullptr, "KXCONFIG_MODE", "0-7, 0x0d-0x13"},
    {"vga", "3x", nullptr, "KXCONFIG_MODE", "0-7, 0x0d-0x13"},
    {"vga", "-3", nullptr, "KXCONFIG_MODE", "0-7, 0x0d-0x13"},
    {"vga", "0x", nullptr, "KXCONFIG_MODE", "0-7, 0x0d-0x13"},
    {"cga", "3", "43", "KXCONFIG_ROWS", "25"},
    {"mda", nullptr, "43", "KXCONFIG_ROWS", "25"},
    {"mcga", nullptr, "50", "KXCONFIG_ROWS", "25"},
    {"ega", "3", "50", "KXCONFIG_ROWS", "25 or 43"},
    {"vga", "3", "30", "KXCONFIG_ROWS", "25, 43 or 50"},
    {"vga", "0x12", "50", "KXCONFIG_ROWS", "25 in a mode that is not a text mode"},
    {"ega", "0x10", "43", "KXCONFIG_ROWS", "25 in a mode that is not a text mode"},
    {"vga", nullptr, "", "KXCONFIG_ROWS", "25, 43 or 50"},
    {"vga", nullptr, "025x", "KXCONFIG_ROWS", "25, 43 or 50"},
};

TEST(Profile, RefusesValuesOutsideTheSetNamingTheVariableAndItsValues) {
  for (const Refused& c : REFUSED) {
    SCOPED_TRACE(std::string(c.adapter) + " " + (c.mode ? c.mode : "-") + " " + (c.rows ? c.rows : "-"));
    PcProfile profile;
    // No adapter accepts 0x42, so any mode stored before the refusal would show.
    profile.mode = 0x42;
    const char* message = pc_profile_parse(c.adapter, c.mode, c.rows, &profile);
    ASSERT_NE(message, nullptr);
    // Searching backwards from position 0 can match only at the start, so the message must begin
    // with the variable's name.
    EXPECT_EQ(std::string(message).rfind(c.variable, 0), 0u) << message;
    // Finds a substring only: an expected 25 would also match "25 or 43".
    EXPECT_NE(std::string(message).find(c.accepted), std::string::npos) << message;
    EXPECT_EQ(profile.mode, 0x42) << "a refused profile is not filled in";
  }
}

}  // namespace
