// The menu file reader: round trips through a save, normalisations,
// refusals, read errors and lack of memory.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "menu/menu_file.h"
#include "menu/menu_model.h"
#include "os/fault.h"
#include "tests/support/menu_file_test.h"
#include "tests/support/menu_fixture.h"
#include "tests/support/test_support.h"

namespace {

using fixture::BANNER;
using fixture::Menu;

// The tests write chosen bytes to a menu file, load it with read_menu_file and check either the
// global menu data or the file that write_menu_file produces from it. A load falls into one of
// three groups: saved back byte for byte, saved in a standard form, or refused with a message.
// Because the loaded data is global, the tests also check that a failed load leaves no menus
// behind and that a new load replaces the old one. Read errors and lack of memory are forced by
// arming a fault on one counted call at a time.
struct MenuFile : kxtest::MenuFileTest {
  // Loads bytes from kx.mnu; on success saves to out.mnu and gives its bytes.
  // Any message goes to *message.
  std::string load_and_save(const std::string& bytes, std::string* message) {
    // The steps depend on each other: a null error lets the save run, and out.mnu is read back
    // after both succeeded. A refused load therefore never creates out.mnu, which the refusal test
    // relies on.
    kxtest::write_file(path, bytes);
    const char* error = read_menu_file(path.c_str());
    if (!error) error = write_menu_file(dir.file("out.mnu").c_str());
    *message = error ? error : "";
    return error ? "" : kxtest::read_file(dir.file("out.mnu"));
  }

  // Builds the full expected message, so the comparison covers the file name, the reason and the
  // byte offset, counted from 0.
  std::string refusal(const std::string& reason, long at) {
    return "'" + path + "' cannot be loaded without loss: " + reason + " (at byte " + std::to_string(at) +
           ").";
  }
};

// Numbers the items from 0, as in "item0" with "about 0". The count is not limited here, so a test
// can ask for 26 items, one more than a menu may hold.
Menu menu_with_items(int count, const std::string& text = "item") {
  Menu menu;
  for (int j = 0; j < count; ++j) menu.items.push_back({text + std::to_string(j), "about " + std::to_string(j)});
  return menu;
}

// ---------------------------------------------------------------------------
// Reading

TEST_F(MenuFile, LoadFillsHeaderFieldsRecordsAndStrings) {
  std::string file = fixture::sample_file();
  kxtest::write_file(path, file);
  ASSERT_EQ(read_menu_file(path.c_str()), nullptr);
  EXPECT_STREQ(resident_program_path, "C:\\KX\\KX.EXE");
  EXPECT_STREQ(second_header_line, "Hot key: Alt-M");
  EXPECT_EQ(header_word[0], 0x10);
  EXPECT_EQ(header_word[1], 0x00);
  ASSERT_EQ(menu_table.count, 3u);
  // The table ends with a null entry after the last menu, beyond what count covers.
  EXPECT_EQ(menu_table.entries[3], nullptr);

  const MenuRecord* main = menu_table.entries[0];
  size_t header_size = fixture::header().size();
  // The record in memory has to equal the file's bytes exactly; the save can only give back
  // unknown fields if the load kept them.
  EXPECT_EQ(std::memcmp(main, file.data() + header_size, MENU_RECORD_SIZE), 0);
  EXPECT_EQ(main->background_attr, 0x1f);
  EXPECT_EQ(main->selection_attr, 0x70);
  EXPECT_EQ(main->hotkey_attr, 0x1e);
  EXPECT_EQ(main->description_attr, 0x30);
  EXPECT_STREQ(menu_title(main), "Main menu");
  ASSERT_EQ(menu_item_count(main), 3);
  EXPECT_STREQ(menu_item_text(main, 0), "~E~ditor");
  EXPECT_STREQ(menu_item_description(main, 1), "");  // a string, not an empty slot
  // Lines end at the line feed alone, so a carriage return before it stays part of the text.
  EXPECT_STREQ(menu_item_text(main, 2), "~Q~uit\r");

  // A menu with neither title nor items still takes its place in the table.
  EXPECT_STREQ(menu_title(menu_table.entries[1]), "");
  EXPECT_EQ(menu_item_count(menu_table.entries[1]), 0);
  const MenuRecord* tools = menu_table.entries[2];
  // The end mark counts only where an item's text could start. As a title it is plain text, and in
  // the item below the carriage return makes it differ from the mark.
  EXPECT_STREQ(menu_title(tools), "$end$");
  ASSERT_EQ(menu_item_count(tools), 2);
  EXPECT_STREQ(menu_item_text(tools, 1), "$end$\r");
}

// bytes is both the input and the expected output.
struct RoundTripCase {
  const char* name;
  std::string bytes;
};

TEST_F(MenuFile, WellFormedFilesSaveByteForByte) {
  // 25 items is the most a menu may hold, so this fills every item slot of the record.
  Menu full = menu_with_items(25);
  full.items[24].second = "";
  Menu wide;
  wide.title = std::string(254, 'T');
  // The limit of 254 bytes includes the carriage return: 253 characters and "\r" just fit.
  wide.items = {{std::string(254, 'i'), std::string(253, 'd') + "\r"}};
  // An empty item text is a used item, and a description is never an end line.
  Menu blank_item;
  blank_item.items = {{"", "$end$"}, {"after", ""}};
  Menu odd_slots = menu_with_items(2);
  std::string odd = fixture::record(odd_slots);
  odd[24] = '\0';  // a title slot of 1200h: non-zero, kept as it is
  odd[25] = '\x12';
  // Items lie 54 bytes apart from offset 28, so the text slot of a third item is at 28 + 2 * 54 =
  // 136. This menu has two items, which makes the slot unused.
  odd[28 + 54 * 2] = 5;  // the text slot after the last item is not zero: kept too
  const RoundTripCase cases[] = {
      {"header only", fixture::header()},
      {"header lines of 64 characters and an empty word",
       fixture::header(std::string(64, 'p'), std::string(64, 's'), std::string(2, '\0'))},
      {"empty header lines", fixture::header("", "")},
      {"sample", fixture::sample_file()},
      {"25 items, the last description empty", fixture::header() + fixture::block(full)},
      {"lines of 254 bytes", fixture::header() + fixture::block(wide)},
      {"an empty item text and a description \"$end$\"", fixture::header() + fixture::block(blank_item)},
      {"slot values of any kind", fixture::header() + odd + fixture::lines(odd_slots)},
      {"many menus", [] {
         std::string file = fixture::header();
         // i % 26 runs through every legal item count from 0 to 25 at least twice, so empty and
         // full menus follow each other in one file.
         for (int i = 0; i < 60; ++i) file += fixture::block(menu_with_items(i % 26));
         return file;
       }()},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message;
    std::string saved = load_and_save(c.bytes, &message);
    EXPECT_EQ(message, "");
    EXPECT_EQ(saved, c.bytes);
  }
}

// saved is what the writer has to produce from bytes when the two may differ.
struct NormalisationCase {
  const char* name;
  std::string bytes;
  std::string saved;
};

TEST_F(MenuFile, NormalisationsAreSavedInStandardForm) {
  // The length is given because the header word may hold any bytes: 10 for the path line, 4 for
  // the second line and 2 for the word make 16.
  std::string rest = std::string("C:\\KX.EXE\n2nd\n\x01\x02", 16) + fixture::block(menu_with_items(1));
  std::string zero_slots = fixture::record(menu_with_items(1));
  zero_slots[24] = zero_slots[25] = 0;  // title
  zero_slots[28] = zero_slots[29] = 0;  // item 0 text
  zero_slots[33] = zero_slots[34] = 0;  // item 0 description
  // A slot that is zero although its string is in the file is saved as 1, while a slot that was
  // already non-zero keeps its value, as the round trips show.
  std::string marked = zero_slots;
  marked[24] = marked[28] = marked[33] = 1;
  const std::string empty_header = BANNER + "\n\n" + std::string(2, '\0');
  // One byte after the second banner line is skipped whatever it is. If it is absent, the skip
  // eats the "C" of the path, leaving ":\KX.EXE". A path line cut off by the end of the file loses
  // its last byte and becomes "C:\KX.EX", and a single header word byte is completed with a zero.
  const NormalisationCase cases[] = {
      {"other second banner line", "Professional Orlavex  V1.0\r\nSomebody else\n\x1a" + rest, BANNER + rest},
      {"other byte after the banner", BANNER.substr(0, 46) + "\x1b" + rest, BANNER + rest},
      {"no end-of-text byte: the path loses its first byte", BANNER.substr(0, 46) + rest,
       BANNER + rest.substr(1)},
      {"first banner line cut short by the end", "Professional Orlavex", empty_header},
      {"ends after the banner", BANNER, empty_header},
      {"ends inside the path line, which loses its last byte", BANNER + "C:\\KX.EXE",
       BANNER + "C:\\KX.EX\n\n" + std::string(2, '\0')},
      {"one byte of the header word", fixture::header("p", "s", "\x07"), fixture::header("p", "s", std::string("\x07\x00", 2))},
      {"tail shorter than a record", fixture::sample_file() + std::string(1377, 'z'), fixture::sample_file()},
      {"zero slots of strings", fixture::header() + zero_slots + fixture::lines(menu_with_items(1)),
       fixture::header() + marked + fixture::lines(menu_with_items(1))},
  };
  for (const NormalisationCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message;
    std::string saved = load_and_save(c.bytes, &message);
    // These changes happen without a message, unlike the losses in the next test.
    EXPECT_EQ(message, "");
    EXPECT_EQ(saved, c.saved);
  }
}

// at names where the trouble starts, not where it is noticed: the first byte of a line that is too
// long or holds a NUL, or the first byte of the record whose menu is incomplete. For "C:\0X" in
// the path line it is 47, the start of the line, not 49.
struct RefusalCase {
  const char* name;
  std::string bytes;
  const char* reason;
  long at;
};

TEST_F(MenuFile, FilesThatWouldLoseBytesAreRefusedWithTheOffset) {
  const std::string head = fixture::header();
  const long menu_at = static_cast<long>(head.size());
  Menu one = menu_with_items(1);
  const std::string rec = fixture::record(one);
  const long title_at = menu_at + MENU_RECORD_SIZE;
  Menu too_many = menu_with_items(26);
  // Adds up the lines before the 26th item: the title with its line feed, then text and
  // description with one line feed each. Items 0 to 9 take 14 bytes ("item0", "about 0" and two
  // line feeds), items 10 to 24 take 16, together 380.
  long item26_at = title_at + static_cast<long>(too_many.title.size()) + 1;
  for (int j = 0; j < 25; ++j)
    item26_at += static_cast<long>(too_many.items[j].first.size() + too_many.items[j].second.size()) + 2;
  Menu wide;
  wide.title = std::string(255, 'T');
  Menu nul;
  nul.title = std::string("Ma\0in", 5);
  const std::string second_menu = fixture::header() + fixture::block(one);
  // The second record starts where the complete first menu ends, so the message has to point to
  // the unfinished menu and not to the start of the file's menus.
  const long second_at = static_cast<long>(second_menu.size());
  const RefusalCase cases[] = {
      {"path line of 65 characters", fixture::header(std::string(65, 'p')),
       "header line longer than 64 characters", 47},
      {"second header line of 65 characters", fixture::header("C:\\KX.EXE", std::string(65, 's')),
       "header line longer than 64 characters", 57},
      {"NUL in the path line", fixture::header(std::string("C:\0X", 4)), "NUL byte inside a line", 47},
      {"second banner line of 255 bytes", BANNER.substr(0, 28) + std::string(255, 'v') + "\n\x1a",
       "line longer than 254 bytes", 28},
      {"title of 255 bytes", head + fixture::block(wide), "line longer than 254 bytes", title_at},
      {"NUL in a title", head + fixture::block(nul), "NUL byte inside a line", title_at},
      {"26 items", head + fixture::block(too_many), "more than 25 items in one menu", item26_at},
      {"ends after a record", head + rec, "file ends inside a menu", menu_at},
      {"ends after the title", head + rec + "Main menu\n", "file ends inside a menu", menu_at},
      {"ends after an item text", head + rec + "Main menu\nitem0\n", "file ends inside a menu", menu_at},
      {"end line without its line feed", head + rec + "Main menu\nitem0\nabout 0\n$end$",
       "file ends inside a menu", menu_at},
      {"the second menu ends early", second_menu + rec + "T\n", "file ends inside a menu", second_at},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message;
    load_and_save(c.bytes, &message);
    EXPECT_EQ(message, refusal(c.reason, c.at));
    EXPECT_EQ(menu_table.count, 0u);  // nothing stays half-loaded
    // The header is cleared too, even in cases where it had been read without trouble before a
    // menu failed.
    EXPECT_STREQ(resident_program_path, "");
    EXPECT_FALSE(kxtest::file_exists(dir.file("out.mnu")));
    // Loading must leave the source file untouched, refused or not.
    EXPECT_EQ(kxtest::read_file(path), c.bytes);
  }
}

TEST_F(MenuFile, OnlyABeginningOfTheBannerLineIsAMenuFile) {
  // A file that stops early but agrees up to there is accepted in the normalisation test, so these
  // differ within the first banner line or are empty. Case, the version, the double space and the
  // exact "\r\n" all count, and "Professional" followed by a NUL fails on its 13th byte.
  const std::string not_menu_files[] = {
      "",
      std::string("\0rofessional Orlavex  V1.0\r\n", 28) + "Velmora Dynamics\r\n\x1a\n\n",
      std::string(1, '\0'),
      std::string("Professional\0", 13),
      "professional orlavex  v1.0\r\nVelmora Dynamics\r\n\x1a\n\n",
      "Professional Orlavex  V1.1\r\nVelmora Dynamics\r\n\x1a\n\n",
      "Professional Orlavex  V1.0\nVelmora Dynamics\r\n\x1a\n\n",
      "Professional Orlavex V1.0\r\n",
      "Professional Orlavex  V1.0\r\r\n",
      std::string(300, 'P'),
  };
  for (const std::string& bytes : not_menu_files) {
    // PrintToString escapes NULs and control characters, so the trace shows which input failed.
    SCOPED_TRACE(testing::PrintToString(bytes));
    std::string message;
    load_and_save(bytes, &message);
    EXPECT_EQ(message, "'" + path + "' is not an Orlavex file.");
  }
}

TEST_F(MenuFile, WhatIsNoRegularFileIsNotOpened) {
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
  // A FIFO without a writer would block an ordinary open for good.
  for (std::string name : {dir.file("fifo"), dir.file("folder"), std::string("/dev/null"), dir.file("missing")}) {
    SCOPED_TRACE(name);
    const char* error = read_menu_file(name.c_str());
    // This has to stop the test, since building a std::string from a null pointer is undefined.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::string(error), "Unable to open menu file: " + name);
  }
}

TEST_F(MenuFile, AReadErrorIsNeverTakenForTheEnd) {
  std::string file = fixture::header();
  for (int i = 0; i < 100; ++i) file += fixture::block(menu_with_items(3));
  // More than 128 KiB cannot be read with two full buffers of 64 KiB, so the load has to issue at
  // least a third read.
  ASSERT_GT(file.size(), 2u * 64 * 1024);  // three reads of the buffer
  kxtest::write_file(path, file);
  // Call 1 opens; reads are calls 2, 3, ... with allocations between them.
  int read_faults = 0;
  for (long at = 2; at < 2000; ++at) {
    os_fault_arm(at, EIO);
    const char* error = read_menu_file(path.c_str());
    bool fired = os_fault_fired();
    // The kind of call is copied before disarming, while the fault's record is still there.
    std::string what = os_fault_what();
    os_fault_disarm();
    // Once the armed number lies beyond the load's last call, nothing fires and every call has had
    // its turn.
    if (!fired) break;
    if (what != "read") continue;
    ++read_faults;
    ASSERT_NE(error, nullptr) << "call " << at;
    EXPECT_EQ(std::string(error), "Unable to read menu file: " + path);
    // Menus read from earlier buffers must be dropped as well, or a cut-off file would look like a
    // complete, shorter one.
    EXPECT_EQ(menu_table.count, 0u);
  }
  // Without this count the test would pass even if no read had ever been made to fail.
  EXPECT_GE(read_faults, 3) << "the loop failed too few reads";  // at least one in each buffer's read
}

TEST_F(MenuFile, NoMemoryEndsTheLoad) {
  kxtest::write_file(path, fixture::sample_file());
  int failures = 0;
  for (long at = 1; at < 100; ++at) {
    os_fault_arm(at, 0);
    const char* error = read_menu_file(path.c_str());
    bool fired = os_fault_fired();
    std::string what = os_fault_what();
    os_fault_disarm();
    if (!fired) break;
    // Opens and reads share the same call count, so faults that hit them are passed over here.
    if (what != "alloc") continue;
    ++failures;
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "Not enough memory.");
    EXPECT_EQ(menu_table.count, 0u);
  }
  EXPECT_GE(failures, 2);  // the record, the table, the string store
}

TEST_F(MenuFile, ASecondLoadReplacesTheFirst) {
  kxtest::write_file(path, fixture::sample_file());
  ASSERT_EQ(read_menu_file(path.c_str()), nullptr);
  kxtest::write_file(path, fixture::header("D:\\OTHER.EXE"));
  ASSERT_EQ(read_menu_file(path.c_str()), nullptr);
  // The second file has a header and no menus, so the count has to fall from 3 to 0; a loader that
  // only added records would still show the old ones.
  EXPECT_EQ(menu_table.count, 0u);
  EXPECT_STREQ(resident_program_path, "D:\\OTHER.EXE");
}

}  // namespace
