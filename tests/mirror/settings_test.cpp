// The mirror's settings: what the environment and the locale choose, and
// the refusal of values that are not accepted.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mirror/settings.h"

namespace {


// Each test fills a MirrorEnvironment by hand and passes it to mirror_choose, so the outcome does
// not hang on the variables of the shell that runs the tests. A null return means the values were
// accepted and the MirrorSettings can be compared; otherwise the return is a message to search.
// Two tables cover accepted choices and a third the refusals. The test of mirror_terminfo_colors
// differs: it asks the system's own terminal descriptions, so it is skipped where xterm has none.
struct ChoiceCase {
  const char* display;
  const char* colors;
  const char* no_color;
  const char* term;
  const char* colorterm;
  // Decides when display is null: "terminal" enables the screen without a tty, yet does not
  // overcome a TERM of "dumb".
  bool tty;
  bool expect_enabled;
  MirrorColors expect_colors;
};

// A null pointer stands for an unset variable and differs from an empty one: NO_COLOR "" still
// gives 24-bit with "truecolor", while "1" gives mono. Rows that expect a disabled screen still
// state their colors, because these are chosen either way.
const ChoiceCase CHOICES[] = {
    // Whether the screen goes out at all.
    {nullptr, nullptr, nullptr, "xterm", nullptr, true, true, MIRROR_COLORS_16},
    {nullptr, nullptr, nullptr, "xterm", nullptr, false, false, MIRROR_COLORS_16},
    {"terminal", nullptr, nullptr, "xterm", nullptr, false, true, MIRROR_COLORS_16},
    {"none", nullptr, nullptr, "xterm", nullptr, true, false, MIRROR_COLORS_16},
    {nullptr, nullptr, nullptr, "dumb", nullptr, true, false, MIRROR_COLORS_16},
    {nullptr, nullptr, nullptr, nullptr, nullptr, true, false, MIRROR_COLORS_16},
    {nullptr, nullptr, nullptr, "", nullptr, true, false, MIRROR_COLORS_16},
    {"terminal", nullptr, nullptr, "dumb", nullptr, true, false, MIRROR_COLORS_16},
    // Which colors.
    {nullptr, nullptr, nullptr, "xterm-256color", "truecolor", true, true, MIRROR_COLORS_24BIT},
    {nullptr, nullptr, nullptr, "xterm-256color", "24bit", true, true, MIRROR_COLORS_24BIT},
    {nullptr, nullptr, nullptr, "xterm-direct", nullptr, true, true, MIRROR_COLORS_24BIT},
    {nullptr, nullptr, nullptr, "xterm-256color", "yes", true, true, MIRROR_COLORS_16},
    {nullptr, nullptr, "1", "xterm", "truecolor", true, true, MIRROR_COLORS_MONO},
    {nullptr, nullptr, "", "xterm", "truecolor", true, true, MIRROR_COLORS_24BIT},
    {nullptr, "16", nullptr, "xterm", "truecolor", true, true, MIRROR_COLORS_16},
    {nullptr, "24bit", nullptr, "xterm", nullptr, true, true, MIRROR_COLORS_24BIT},
    {nullptr, "mono", nullptr, "xterm", "truecolor", true, true, MIRROR_COLORS_MONO},
    {nullptr, "16", "1", "xterm", nullptr, true, true, MIRROR_COLORS_16},
};

TEST(MirrorSettings, ChoicesFollowTheEnvironment) {
  for (const ChoiceCase& c : CHOICES) {
    // A fresh environment for each row keeps values from leaking between rows. terminfo_colors
    // keeps its initial value here, and the rows count on that value not forcing mono.
    MirrorEnvironment env;
    env.display = c.display;
    env.colors = c.colors;
    env.no_color = c.no_color;
    env.term = c.term;
    env.colorterm = c.colorterm;
    env.stdout_is_terminal = c.tty;
    env.locale_utf8 = true;
    MirrorSettings settings;
    // Null is printed as "-", since a std::string must not be built from a null pointer.
    SCOPED_TRACE(std::string("DISPLAY=") + (c.display ? c.display : "-") + " COLORS=" +
                 (c.colors ? c.colors : "-") + " NO_COLOR=" + (c.no_color ? c.no_color : "-") +
                 " TERM=" + (c.term ? c.term : "-") + " COLORTERM=" + (c.colorterm ? c.colorterm : "-") +
                 " tty=" + (c.tty ? "yes" : "no"));
    // A refusal ends the whole test here, as the settings would then say nothing about the row.
    ASSERT_EQ(mirror_choose(env, &settings), nullptr);
    EXPECT_EQ(settings.enabled, c.expect_enabled);
    EXPECT_EQ(settings.colors, c.expect_colors);
    EXPECT_TRUE(settings.utf8);
  }
}

TEST(MirrorSettings, TheTerminalsOwnDescriptionSaysWhetherItShowsColors) {
  struct Case {
    // The limit lies at 8: an entry with 7 colors gives mono, one with 8 gives the 16 colors.
    int terminfo_colors;  // -1: no entry for TERM
    const char* colors;
    const char* no_color;
    const char* colorterm;
    MirrorColors expect;
  } cases[] = {
      {8, nullptr, nullptr, nullptr, MIRROR_COLORS_16},
      {16, nullptr, nullptr, nullptr, MIRROR_COLORS_16},
      {7, nullptr, nullptr, nullptr, MIRROR_COLORS_MONO},
      {0, nullptr, nullptr, nullptr, MIRROR_COLORS_MONO},            // vt100: no colors at all
      {0, nullptr, nullptr, "truecolor", MIRROR_COLORS_MONO},        // the entry wins over COLORTERM
      {256, nullptr, nullptr, nullptr, MIRROR_COLORS_16},            // 24-bit still needs COLORTERM
      {256, nullptr, nullptr, "truecolor", MIRROR_COLORS_24BIT},
      {-1, nullptr, nullptr, nullptr, MIRROR_COLORS_16},             // no entry: as without terminfo
      {-1, nullptr, nullptr, "24bit", MIRROR_COLORS_24BIT},
      {0, "16", nullptr, nullptr, MIRROR_COLORS_16},                 // KXCONFIG_COLORS wins
      {0, "24bit", nullptr, nullptr, MIRROR_COLORS_24BIT},
      {256, nullptr, "1", "truecolor", MIRROR_COLORS_MONO},          // and NO_COLOR
  };
  for (const Case& c : cases) {
    MirrorEnvironment env;
    env.term = "xterm";
    // With display left unset, the screen is enabled because of this and the TERM above.
    env.stdout_is_terminal = true;
    env.terminfo_colors = c.terminfo_colors;
    env.colors = c.colors;
    env.no_color = c.no_color;
    env.colorterm = c.colorterm;
    MirrorSettings settings;
    ASSERT_EQ(mirror_choose(env, &settings), nullptr);
    EXPECT_EQ(settings.colors, c.expect) << "terminfo " << c.terminfo_colors << " KXCONFIG_COLORS "
                                         << (c.colors ? c.colors : "-") << " COLORTERM "
                                         << (c.colorterm ? c.colorterm : "-");
    // Mono does not mean off: an entry with 0 colors still gets the screen.
    EXPECT_TRUE(settings.enabled);
  }
}

TEST(MirrorSettings, ColorsAreReadFromTerminfo) {
  if (mirror_terminfo_colors("xterm") < 0) GTEST_SKIP() << "no terminfo entry for xterm on this system";
  EXPECT_EQ(mirror_terminfo_colors("xterm"), 8);
  EXPECT_EQ(mirror_terminfo_colors("vt100"), 0);
  // An unknown name gives -1, distinct from the 0 of a known terminal without colors;
  // mirror_choose treats the two differently.
  EXPECT_EQ(mirror_terminfo_colors("kxconfig-no-such-terminal"), -1);
  EXPECT_EQ(mirror_terminfo_colors(""), -1);
  EXPECT_EQ(mirror_terminfo_colors(nullptr), -1);
  // Asking leaves nothing behind that a second question would see.
  EXPECT_EQ(mirror_terminfo_colors("xterm"), 8);
}

TEST(MirrorSettings, BadValuesAreRefusedNamingTheVariable) {
  // Matching is exact, so "Terminal" is refused, and an empty value is refused too rather than
  // taken as unset. The row with "none" shows that a bad color value is refused even when the
  // screen is to be off.
  struct Refused {
    const char* display;
    const char* colors;
    const char* variable;
    const char* accepted;
  } cases[] = {
      {"tty", nullptr, "KXCONFIG_DISPLAY", "terminal, none"},
      {"", nullptr, "KXCONFIG_DISPLAY", "terminal, none"},
      {"Terminal", nullptr, "KXCONFIG_DISPLAY", "terminal, none"},
      {nullptr, "256", "KXCONFIG_COLORS", "16, 24bit, mono"},
      {nullptr, "", "KXCONFIG_COLORS", "16, 24bit, mono"},
      {"none", "truecolor", "KXCONFIG_COLORS", "16, 24bit, mono"},
  };
  for (const Refused& c : cases) {
    MirrorEnvironment env;
    env.display = c.display;
    env.colors = c.colors;
    env.term = "xterm";
    env.stdout_is_terminal = true;
    MirrorSettings settings;
    // Start values that a partial change would disturb: in the row with "none" and "truecolor",
    // storing the display choice before checking the colors would turn enabled to false.
    settings.enabled = true;
    settings.colors = MIRROR_COLORS_24BIT;
    const char* message = mirror_choose(env, &settings);
    // Must stop on null, because strstr below needs a real string.
    ASSERT_NE(message, nullptr) << c.variable;
    EXPECT_NE(std::strstr(message, c.variable), nullptr) << message;
    EXPECT_NE(std::strstr(message, c.accepted), nullptr) << message;
    EXPECT_TRUE(settings.enabled) << "settings changed on a refusal";
    EXPECT_EQ(settings.colors, MIRROR_COLORS_24BIT);
  }
}

}  // namespace
