// The fixture of the menu file's reader and writer tests: a scratch folder
// with the path of its kx.mnu, and the program's menu globals (the table and
// the header fields) cleared before each test and freed after it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "menu/menu_file.h"
#include "menu/menu_model.h"
#include "os/fault.h"
#include "tests/support/test_support.h"

namespace kxtest {

struct MenuFileTest : ::testing::Test {
  TempDir dir;
  std::string path = dir.file("kx.mnu");

  // The header fields are the program's globals: every test starts clean.
  void SetUp() override {
    menu_table_free();
    std::memset(resident_program_path, 0, sizeof resident_program_path);
    std::memset(second_header_line, 0, sizeof second_header_line);
    std::memset(header_word, 0, sizeof header_word);
  }
  void TearDown() override {
    os_fault_disarm();
    menu_table_free();
  }
};

}  // namespace kxtest
