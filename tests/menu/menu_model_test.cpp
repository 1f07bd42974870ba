// The menu model: fresh records, string copies, the growing table and the
// string slots kept beside the records.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "menu/menu_model.h"
#include "os/fault.h"

namespace {

// Exercises single records, the string store and the global menu_table through their public calls.
// The table outlives a test, so the fixture empties it before and after each one, disarming any
// pending fault first. Tests that append a record leave it to the table; those that don't free it
// themselves.
struct MenuModel : ::testing::Test {
  void SetUp() override { menu_table_free(); }
  void TearDown() override {
    os_fault_disarm();
    menu_table_free();
  }
};

TEST_F(MenuModel, NewRecordIsAllZeroWithEveryStringSlotEmpty) {
  MenuRecord* rec = new_menu_record();
  ASSERT_NE(rec, nullptr);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(rec);
  for (int i = 0; i < MENU_RECORD_SIZE; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  EXPECT_EQ(menu_title(rec), nullptr);
  EXPECT_EQ(menu_item_count(rec), 0);
  EXPECT_EQ(menu_item_text(rec, 0), nullptr);
  EXPECT_EQ(menu_item_description(rec, 0), nullptr);
  free_menu_record(rec);
}

TEST_F(MenuModel, CopyStringMakesSeparateExactCopiesOfAnyLength) {
  std::string long_text(100000, 'x');
  // Only the last of the 100000 bytes differs, so a copy cut short or filled by repetition would
  // not compare equal.
  long_text[99999] = 'y';
  const char* texts[] = {"", "a", "Editor\r", "\xb0\xdb\x1a", long_text.c_str()};
  char* copies[5];
  for (int i = 0; i < 5; ++i) {
    copies[i] = copy_string(texts[i]);
    ASSERT_NE(copies[i], nullptr);
    EXPECT_NE(copies[i], texts[i]);
    EXPECT_STREQ(copies[i], texts[i]);
  }
  // Writing into one copy touches no other.
  copies[1][0] = 'b';
  EXPECT_STREQ(copies[0], "");
  EXPECT_STREQ(copies[2], "Editor\r");
  EXPECT_STREQ(copies[4], long_text.c_str());
}

TEST_F(MenuModel, TableKeepsFileOrderAndAnEmptyEntryAfterTheLast) {
  EXPECT_EQ(menu_table.count, 0u);
  std::vector<MenuRecord*> added;
  for (int i = 0; i < 1000; ++i) {
    MenuRecord* rec = new_menu_record();
    ASSERT_NE(rec, nullptr);
    // The cast wraps: record 256 gets 0 again, like record 0. The value can't identify a record,
    // so the order check below compares pointers.
    rec->background_attr = static_cast<uint8_t>(i);
    ASSERT_EQ(menu_table_append(rec), 0);
    added.push_back(rec);
    ASSERT_EQ(menu_table.count, added.size());
    // Checked after every append, because loops over the table stop at the null entry and growth
    // must not lose it.
    ASSERT_EQ(menu_table.entries[menu_table.count], nullptr);
  }
  for (size_t i = 0; i < added.size(); ++i) ASSERT_EQ(menu_table.entries[i], added[i]);
  // TearDown frees again after this, so freeing an empty table has to work.
  menu_table_free();
  EXPECT_EQ(menu_table.count, 0u);
  EXPECT_EQ(menu_table.entries, nullptr);
}

TEST_F(MenuModel, StringSlotsHoldTitleTextsAndDescriptions) {
  MenuRecord* rec = new_menu_record();
  ASSERT_NE(rec, nullptr);
  char* texts[25];
  char* descriptions[25];
  for (int j = 0; j < 25; ++j) {
    texts[j] = copy_string(("item " + std::to_string(j)).c_str());
    // Item 3 goes without a description, which must read back as null without shifting its
    // neighbours.
    descriptions[j] = j == 3 ? nullptr : copy_string(("about " + std::to_string(j)).c_str());
  }
  // 25 items is the largest count accepted; the next test has 26 refused.
  ASSERT_EQ(menu_set_strings(rec, copy_string("T"), 25, texts, descriptions), 0);
  EXPECT_STREQ(menu_title(rec), "T");
  EXPECT_EQ(menu_item_count(rec), 25);
  EXPECT_STREQ(menu_item_text(rec, 24), "item 24");
  EXPECT_STREQ(menu_item_description(rec, 0), "about 0");
  EXPECT_EQ(menu_item_description(rec, 3), nullptr);
  EXPECT_EQ(menu_item_text(rec, 25), nullptr);
  EXPECT_EQ(menu_item_text(rec, -1), nullptr);
  // The record's own bytes are not used for the references.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(rec);
  for (int i = 0; i < MENU_RECORD_SIZE; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  free_menu_record(rec);
}

TEST_F(MenuModel, SetStringsRefusesWhatARecordCannotHold) {
  MenuRecord* rec = new_menu_record();
  ASSERT_NE(rec, nullptr);
  char* texts[26];
  char* descriptions[26];
  // Text and description share one copy here; each call below is refused, so no record ever holds
  // the pair.
  for (int j = 0; j < 26; ++j) texts[j] = descriptions[j] = copy_string("x");
  EXPECT_EQ(menu_set_strings(rec, nullptr, 26, texts, descriptions), -1);
  EXPECT_EQ(menu_set_strings(rec, nullptr, -1, texts, descriptions), -1);
  // A null description is allowed, a null text is not: the count of 2 takes in item 1 and the call
  // fails.
  texts[1] = nullptr;
  EXPECT_EQ(menu_set_strings(rec, nullptr, 2, texts, descriptions), -1);
  EXPECT_EQ(menu_item_count(rec), 0);
  free_menu_record(rec);
}

TEST_F(MenuModel, AllocationFailuresGiveNothing) {
  // Fails the first counted call after arming, so each case below arms anew.
  os_fault_arm(1, 0);
  EXPECT_EQ(new_menu_record(), nullptr);
  os_fault_arm(1, 0);
  EXPECT_EQ(copy_string("abc"), nullptr);  // the store's first chunk
  os_fault_disarm();
  MenuRecord* rec = new_menu_record();
  ASSERT_NE(rec, nullptr);
  os_fault_arm(1, 0);
  EXPECT_EQ(menu_table_append(rec), -1);  // the table's first entries
  // A failed append leaves the record with the caller, so the same one can be appended once the
  // fault is disarmed.
  EXPECT_EQ(menu_table.count, 0u);
  os_fault_disarm();
  EXPECT_EQ(menu_table_append(rec), 0);
  EXPECT_EQ(menu_table.entries[0], rec);
}

}  // namespace
