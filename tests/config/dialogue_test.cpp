// The answer rules of the dialogue, and how the answers reach the menus and
// the resident block.
#include "config/dialogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "resident/resident_config.h"
#include "menu/menu_file.h"
#include "menu/menu_model.h"
#include "tests/support/menu_names.h"

namespace {

// Checks how typed answers become numbers, flags and lines of text, and how a filled Answers block
// then changes the menus and the resident block. The parsing tests are plain calls over tables of
// cases, while the reading tests feed a stream held in memory through one helper. The later tests
// write to the program's globals, so they save resident_config, and menu_file_name where it is
// changed, and put them back afterwards. The fixture also rebuilds menu_table for each of its
// tests.
struct NumberCase {
  const char* answer;
  int expected;
};

// White space is skipped, then one sign, then digits count up to the first other character; no
// digits give 0. A blank or a second sign after the sign ends the number, so "- 5" and "--5" are
// 0. For 99999 the 16-bit sum is 99999 - 65536 = 34463, whose low byte is 159.
TEST(AnswerNumber, FollowsTheNumberRule) {
  const NumberCase cases[] = {
      {"300", 44},       {"-1", 255},        {"256", 0},         {"  15", 15},
      {"15abc", 15},     {"abc", 0},         {"   ", 0},         {"", 0},
      {"12", 12},        {"-3", 253},        {"+7", 7},          {"\t\v\f\r\n 9", 9},
      {"- 5", 0},        {"--5", 0},         {"+-5", 0},         {"1 2", 1},
      {"007", 7},        {"255", 255},       {"-256", 0},        {"-255", 1},
      // The sum wraps at 16 bits; the byte is its low 8 bits.
      {"65535", 255},    {"65536", 0},       {"65537", 1},       {"99999", 159},
      {"-32768", 0},     {"32767", 255},     {"4294967297", 1},  {"99999999999999999999", 255},
  };
  for (const NumberCase& c : cases)
    EXPECT_EQ(answer_number(c.answer), c.expected) << "answer \"" << c.answer << "\"";
}

// Long digit runs of every length against a plain 16-bit reference.
TEST(AnswerNumber, MatchesA16BitReferenceOnLongNumbers) {
  std::string digits;
  // The digits grow as 7, 74, 741, 7418 and so on up to 28, far past a 64-bit integer, so a parser
  // that stops at its type's limit instead of wrapping is caught.
  for (int length = 1; length <= 28; ++length) {
    digits += static_cast<char>('0' + (length * 7) % 10);
    unsigned reference = 0;
    // Masking after each digit keeps the reference itself from overflowing. For 74185 it leaves
    // 8649, low byte 201; negated that is 65536 - 8649 = 56887, low byte 55.
    for (char d : digits) reference = (reference * 10 + static_cast<unsigned>(d - '0')) & 0xFFFF;
    EXPECT_EQ(answer_number(digits.c_str()), reference & 0xFF) << digits;
    EXPECT_EQ(answer_number(("-" + digits).c_str()), (0x10000 - reference) & 0xFF) << "-" << digits;
  }
}

// Unlike a number, a yes is not looked for behind blanks, so " y" is a no.
TEST(AnswerIsYes, CountsOnlyTheFirstCharacter) {
  const struct {
    const char* answer;
    bool yes;
  } cases[] = {
      {"y", true}, {"Y", true}, {"yes", true}, {"Yellow", true}, {"y n", true},
      {"n", false}, {"N", false}, {"x", false}, {" y", false}, {"", false}, {"\ty", false},
  };
  for (const auto& c : cases) EXPECT_EQ(answer_is_yes(c.answer), c.yes) << "answer \"" << c.answer << "\"";
}

// Reads answers of the given buffer size from input until the list of
// expected answers is used up.
void expect_answers(const std::string& input, int size, const std::vector<std::string>& expected) {
  FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
  ASSERT_NE(in, nullptr);
  // One stream serves all the calls, so each answer also shows that the call before it stopped at
  // the right place. Expecting more answers than there are lines tests the end of input.
  for (size_t i = 0; i < expected.size(); ++i) {
    std::vector<char> buffer(static_cast<size_t>(size) + 8, '#');
    int length = read_answer(in, buffer.data(), size);
    // The text is taken up to its first NUL, so a missing terminator shows as trailing '#'
    // characters.
    EXPECT_EQ(std::string(buffer.data()), expected[i]) << "answer " << i << " of input \"" << input << "\"";
    EXPECT_EQ(length, static_cast<int>(expected[i].size()));
    // Nothing is stored past the buffer.
    for (size_t k = static_cast<size_t>(size); k < buffer.size(); ++k) EXPECT_EQ(buffer[k], '#');
  }
  std::fclose(in);
}

// A carriage return is dropped wherever it stands, not just before the line feed. Blanks are kept,
// because apply_answers treats a line of blanks differently from an empty one.
TEST(ReadAnswer, OneLineEachWithCarriageReturnsDropped) {
  expect_answers("15\n\n  7 \n", COLOR_ANSWER_SIZE, {"15", "", "  7 "});
  expect_answers("15\r\n\r\ny\r\n", COLOR_ANSWER_SIZE, {"15", "", "y"});
  expect_answers("1\r5\r\r\n\rx\n", COLOR_ANSWER_SIZE, {"15", "x"});
}

TEST(ReadAnswer, EndOfInputGivesEmptyAnswers) {
  expect_answers("", COLOR_ANSWER_SIZE, {"", "", ""});
  // A last line without its line feed still counts.
  expect_answers("3\nlast", OPTION_ANSWER_SIZE, {"3", "last", "", ""});
  expect_answers("\r", OPTION_ANSWER_SIZE, {"", ""});
}

// An option answer keeps 9 characters and a color answer 29. The rest of the line must still be
// consumed, or the final 0 of 1234567890 would come back as the next answer.
TEST(ReadAnswer, DropsWhatDoesNotFitAndStillConsumesOneLine) {
  std::string long_line(300, 'a');
  expect_answers("12345678901234567890\nnext\n", OPTION_ANSWER_SIZE, {"123456789", "next"});
  expect_answers("123456789\n1234567890\n", OPTION_ANSWER_SIZE, {"123456789", "123456789"});
  expect_answers(long_line + "\n" + long_line + "\r\nz\n", COLOR_ANSWER_SIZE,
                 {std::string(29, 'a'), std::string(29, 'a'), "z"});
  // Carriage returns take no room in the buffer.
  expect_answers("1\r2\r3\r4\r5\r6\r7\r8\r9\r0\n", OPTION_ANSWER_SIZE, {"123456789"});
}

TEST(SetMenuFileName, TakesUpTo64CharactersAndRefusesLonger) {
  // The globals are shared with the other tests of this program.
  const ResidentConfig saved_config = resident_config;
  char saved_name[HEADER_LINE_SIZE];
  std::memcpy(saved_name, menu_file_name, sizeof saved_name);

  // 64 characters and their NUL exactly fill the 65 bytes of menu_path.
  std::string longest(64, 'm');
  ASSERT_EQ(set_menu_file_name(longest.c_str()), 0);
  EXPECT_EQ(std::string(menu_file_name), longest);
  EXPECT_EQ(std::string(resident_config.menu_path), longest);

  std::string too_long(65, 'x');
  EXPECT_EQ(set_menu_file_name(too_long.c_str()), -1);
  EXPECT_EQ(std::string(menu_file_name), longest) << "a refused name changes nothing";

  ASSERT_EQ(set_menu_file_name("kx.mnu"), 0);
  EXPECT_EQ(std::string(menu_file_name), "kx.mnu");
  // The bytes after the name's NUL stay zero in the block, also after a
  // longer name was set before.
  for (size_t k = 6; k < sizeof resident_config.menu_path; ++k)
    EXPECT_EQ(resident_config.menu_path[k], 0) << "menu_path byte " << k;

  resident_config = saved_config;
  std::memcpy(menu_file_name, saved_name, sizeof saved_name);
}

// Three menus with colors of their own, in menu_table for one test.
class ApplyAnswers : public ::testing::Test {
 protected:
  // Starting from an empty table puts the three records at entries 0 to 2, in the order of colors;
  // the tests index by that order.
  void SetUp() override {
    menu_table_free();
    const uint8_t colors[3][4] = {{1, 2, 3, 4}, {10, 20, 30, 40}, {100, 110, 120, 130}};
    for (const auto& c : colors) {
      MenuRecord* rec = new_menu_record();
      ASSERT_NE(rec, nullptr);
      rec->background_attr = c[0];
      rec->selection_attr = c[1];
      rec->hotkey_attr = c[2];
      rec->description_attr = c[3];
      rec->unused_19[1] = 0x5A;  // a byte of the menu program's that must stay
      ASSERT_EQ(menu_table_append(rec), 0);
    }
    saved_config = resident_config;
  }
  // Runs even after a failed ASSERT in a test, so the shared globals are restored then too.
  void TearDown() override {
    menu_table_free();
    resident_config = saved_config;
  }
  // Questions without an entry stay empty through the memset, which means no change. strcpy checks
  // no length, so the literals must fit their answer buffers.
  static Answers answers_of(const std::vector<const char*>& colors, const std::vector<const char*>& options) {
    Answers answers;
    std::memset(&answers, 0, sizeof answers);
    for (size_t q = 0; q < colors.size(); ++q) std::strcpy(answers.colors[q], colors[q]);
    for (size_t q = 0; q < options.size(); ++q) std::strcpy(answers.options[q], options[q]);
    return answers;
  }
  ResidentConfig saved_config;
};

TEST_F(ApplyAnswers, SetsEveryMenuAndKeepsEachMenusOwnValueForEmptyAnswers) {
  // Answers are judged one by one: 300 stores 44, the empty one keeps each menu's value, -1 stores
  // 255, and the single blank parses to 0.
  Answers answers = answers_of({"300", "", "-1", " "}, {"", "", "", ""});
  apply_answers(&answers);
  const uint8_t own_selection[3] = {2, 20, 110};
  for (size_t i = 0; i < menu_table.count; ++i) {
    const MenuRecord* rec = menu_table.entries[i];
    EXPECT_EQ(rec->background_attr, 44) << "menu " << i;
    EXPECT_EQ(rec->selection_attr, own_selection[i]) << "menu " << i;
    EXPECT_EQ(rec->hotkey_attr, 255) << "menu " << i;
    EXPECT_EQ(rec->description_attr, 0) << "a line of blanks is an answer: menu " << i;
    EXPECT_EQ(rec->unused_19[1], 0x5A) << "menu " << i;
  }
  EXPECT_EQ(std::memcmp(&resident_config, &saved_config, sizeof resident_config), 0)
      << "empty option answers change nothing";
}

TEST_F(ApplyAnswers, SetsTheOptionsOfTheResidentBlock) {
  const struct {
    const char* updown;
    const char* leftright;
    const char* outside;
    const char* keep;
    int expected[4];  // allow_mouse_outside, updown, leftright, keep_last_pick
  } cases[] = {
      {"", "", "", "", {1, 2, 4, 0}},
      {"12", "-3", "n", "yes", {0, 12, 253, 1}},
      {"9", "0", "Y", "N", {1, 9, 0, 0}},
      {"x", "300", " y", "y", {0, 0, 44, 1}},
  };
  for (const auto& c : cases) {
    // Without this reset an empty answer would be compared with what the case before stored, not
    // with the starting values.
    resident_config = saved_config;
    // The answers start with the two dampings, while expected starts with the outside flag: 12,
    // -3, n, yes must give 0, 12, 253, 1.
    Answers answers = answers_of({"", "", "", ""}, {c.updown, c.leftright, c.outside, c.keep});
    apply_answers(&answers);
    EXPECT_EQ(resident_config.allow_mouse_outside, c.expected[0]) << c.outside;
    EXPECT_EQ(resident_config.updown_damping, c.expected[1]) << c.updown;
    EXPECT_EQ(resident_config.leftright_damping, c.expected[2]) << c.leftright;
    EXPECT_EQ(resident_config.keep_last_pick, c.expected[3]) << c.keep;
  }
  for (size_t i = 0; i < menu_table.count; ++i)
    EXPECT_EQ(menu_table.entries[i]->background_attr, i == 0 ? 1 : i == 1 ? 10 : 100) << "colors stay";
}

TEST_F(ApplyAnswers, WithoutMenusOnlyTheOptionsChange) {
  // TearDown frees the table once more, so menu_table_free has to accept an empty one.
  menu_table_free();
  Answers answers = answers_of({"7", "7", "7", "7"}, {"3", "", "", ""});
  apply_answers(&answers);
  EXPECT_EQ(menu_table.count, 0u);
  EXPECT_EQ(resident_config.updown_damping, 3);
}

}  // namespace
