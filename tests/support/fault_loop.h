// What the fault loops share, whatever the files lie on (a folder, a DOS
// drive, a disk image): the reading of a fault-injecting run's report and the
// checks that every run under a fault must pass.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace kxtest {

// The kind of call that the report of a fault-injecting run names as made to
// fail ("what=KIND"), or "" when it names none.
inline std::string fault_kind(const std::string& report) {
  size_t what = report.find("what=");
  if (what == std::string::npos) return "";
  return report.substr(what + 5, report.find_first_of(" \n", what) - what - 5);
}

// The bytes of the menu file and of the resident program at one moment.
struct RunFiles {
  const std::string& menu;
  const std::string& resident;
};

// A run under a fault leaves each file as it was before or as a clean run
// leaves it, whole; says "Saved." only with the new menu file and
// "Configured." only with the new resident program (out: its standard
// output); and patches the resident program only after the save.
inline void expect_old_or_new(const RunFiles& before, const RunFiles& clean, const RunFiles& now,
                              const std::string& out) {
  EXPECT_TRUE(now.menu == before.menu || now.menu == clean.menu) << "menu file damaged";
  EXPECT_TRUE(now.resident == before.resident || now.resident == clean.resident) << "resident program damaged";
  if (contains(out, "Saved.")) {
    EXPECT_EQ(now.menu, clean.menu);
  }
  if (contains(out, "Configured.")) {
    EXPECT_EQ(now.resident, clean.resident);
  }
  if (now.resident != before.resident) {
    EXPECT_EQ(now.menu, clean.menu) << "patched before the save";
  }
}

}  // namespace kxtest
