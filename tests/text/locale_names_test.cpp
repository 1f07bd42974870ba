/*
 * Checks the choice of the deciding name and the search for its codeset over a table of
 * environment values, one expectation for each row.
 */
#include "text/locale_names.h"

#include <gtest/gtest.h>

namespace {

TEST(LocaleNames, TheFirstNameSetDecides) {
  // An empty LC_ALL counts as unset: {"", "fr_FR.ISO-8859-1", "en_US.UTF-8"} is decided by the
  // second name, hence false.
  struct Names {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "de_DE.utf8", true},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, nullptr, false},
      {"C", nullptr, "en_US.UTF-8", false},
      {"", "fr_FR.ISO-8859-1", "en_US.UTF-8", false},
      {nullptr, "C.UTF-8", "C", true},
  };
  for (const Names& c : cases) {
    EXPECT_EQ(locale_names_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

}  // namespace
