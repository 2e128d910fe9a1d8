/*
 * Checks how the five 16-byte store titles of titles.nfo are read, written and looked up. The read
 * and write tests work in this process: each makes its own temporary directory, starts from blank,
 * numbered or empty titles and looks them up by store number. The starting titles matter, because
 * a read replaces just the slots the file reaches and leaves the others as they were. The last two
 * tests run toolkit_probe from the subdirectory INVNTORY instead, since a required read can end
 * the process.
 */
#include "common/store_titles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/harness.h"

namespace {

using corvasel_test::TempDir;

// Pads each title with zero bytes to 16, so "Bee" becomes 3 letters and 13 zeros. Five titles make
// the full 80 bytes; fewer make a short file. A title of 16 characters or more would leave its
// slot without a zero byte.
std::string slots(std::initializer_list<std::string> titles) {
  std::string bytes;
  for (const std::string &t : titles) {
    std::string slot = t;
    slot.resize(16, '\0');
    bytes += slot;
  }
  return bytes;
}

TEST(StoreTitlesRead, WholeFile) {
  TempDir dir;
  corvasel_test::writeFile(dir / "titles.nfo",
                           slots({"Main Street", "Harbour", "Mall", "Airport", "123456789012345"}));
  common::StoreTitles titles = common::blankStoreTitles();
  ASSERT_TRUE(common::readStoreTitles(dir / "titles.nfo", &titles));
  EXPECT_EQ(common::storeTitle(titles, 1), "Main Street");
  EXPECT_EQ(common::storeTitle(titles, 4), "Airport");
  EXPECT_EQ(common::storeTitle(titles, 5),
            "123456789012345");  // 15 characters and the zero byte
  // Stores run from 1 to 5; a number just outside either end gives an empty title.
  EXPECT_EQ(common::storeTitle(titles, 0), "");
  EXPECT_EQ(common::storeTitle(titles, 6), "");
}

TEST(StoreTitlesRead, ShortFileFillsTheLeadingSlotsOnly) {
  TempDir dir;
  corvasel_test::writeFile(dir / "titles.nfo", slots({"North", "South"}));  // 32 bytes
  common::StoreTitles titles = common::blankStoreTitles();
  ASSERT_TRUE(common::readStoreTitles(dir / "titles.nfo", &titles));
  EXPECT_EQ(common::storeTitle(titles, 1), "North");
  EXPECT_EQ(common::storeTitle(titles, 2), "South");
  // A blank title is 15 spaces, not an empty string, so slots the file did not reach can be told
  // from slots read as zeros.
  for (int store = 3; store <= 5; ++store)
    EXPECT_EQ(common::storeTitle(titles, store), std::string(15, ' '));

  // A slot cut short by the end of the file holds what was read, nothing of the
  // default.
  corvasel_test::writeFile(dir / "titles.nfo", slots({"North"}) + "East");
  // The file now has 16 + 4 = 20 bytes. Starting from numbered titles makes a leftover visible: if
  // the old tail stayed, store 2 would read "Easte Number 2 ".
  titles = common::numberedStoreTitles();
  ASSERT_TRUE(common::readStoreTitles(dir / "titles.nfo", &titles));
  EXPECT_EQ(common::storeTitle(titles, 2), "East");
  EXPECT_EQ(common::storeTitle(titles, 3), "Store Number 3 ");
}

TEST(StoreTitlesRead, MissingFileKeepsTheDefaults) {
  TempDir dir;
  common::StoreTitles titles = common::numberedStoreTitles();
  EXPECT_FALSE(common::readStoreTitles(dir / "titles.nfo", &titles));
  for (int store = 1; store <= 5; ++store) {
    EXPECT_EQ(common::storeTitle(titles, store), "Store Number " + std::to_string(store) + " ");
  }
  // A failed read must not leave a new file behind.
  EXPECT_FALSE(corvasel_test::fileExists(dir / "titles.nfo"));
  common::StoreTitles empty = common::emptyStoreTitles();
  EXPECT_EQ(common::storeTitle(empty, 3), "");
}

TEST(StoreTitlesRead, SlotWithoutZeroByteNeverRunsIntoTheNext) {
  TempDir dir;
  // Slot 1 is 16 letters with no zero byte. The last one gives way to the terminator, so 15 are
  // left.
  corvasel_test::writeFile(dir / "titles.nfo", std::string(16, 'A') + slots({"Bee", "", "", ""}));
  common::StoreTitles titles = common::emptyStoreTitles();
  ASSERT_TRUE(common::readStoreTitles(dir / "titles.nfo", &titles));
  EXPECT_EQ(common::storeTitle(titles, 1), std::string(15, 'A'));
  EXPECT_EQ(titles.slot[0][15],
            '\0');  // terminated in memory too, for code using the slot
  EXPECT_EQ(common::storeTitle(titles, 2), "Bee");
}

TEST(StoreTitlesWrite, EightyBytesThatReadBack) {
  TempDir dir;
  common::StoreTitles titles = common::emptyStoreTitles();
  common::setStoreTitle(&titles, 1, "Downtown");
  // 15 characters fit before the zero byte, which leaves "A title much lo".
  common::setStoreTitle(&titles, 5, "A title much longer than fifteen");
  common::setStoreTitle(&titles, 9, "ignored");
  ASSERT_TRUE(common::writeStoreTitles(dir / "titles.nfo", titles));
  std::string bytes = corvasel_test::readFile(dir / "titles.nfo");
  ASSERT_EQ(bytes.size(), 80u);
  EXPECT_EQ(bytes.substr(0, 16), std::string("Downtown") + std::string(8, '\0'));
  // Slot 5 starts at byte 4 * 16 = 64.
  EXPECT_EQ(bytes.substr(64, 16), std::string("A title much lo") + '\0');
  // Starting from blanks shows that the empty title of store 2 came from the file.
  common::StoreTitles back = common::blankStoreTitles();
  ASSERT_TRUE(common::readStoreTitles(dir / "titles.nfo", &back));
  EXPECT_EQ(common::storeTitle(back, 5), "A title much lo");
  EXPECT_EQ(common::storeTitle(back, 2), "");
}

// The required read ends the program, so it runs in the probe program.
TEST(RequiredStoreTitle, MissingFileStopsWithStatusOneAndCreatesNothing) {
  TempDir dir;
  std::filesystem::create_directory(dir / "INVNTORY");
  // The second run meets the directory as the first left it and must fail in the same way.
  for (int run = 0; run < 2; ++run) {
    corvasel_test::Outcome out = corvasel_test::runProgram(
        {.program = "toolkit_probe", .args = {"title", "2"}, .keys = "x", .cwd = dir / "INVNTORY"});
    EXPECT_EQ(out.status, 1);
    EXPECT_TRUE(out.shows("Missing file TITLES.NFO"));
    EXPECT_EQ(out.out.find("title"), std::string::npos);
    EXPECT_FALSE(corvasel_test::fileExists(dir / "titles.nfo"));
  }
}

TEST(RequiredStoreTitle, ReturnsTheTitleOfTheStore) {
  TempDir dir;
  std::filesystem::create_directory(dir / "INVNTORY");
  // The file lies one directory above the one the probe runs in, and its name is in upper case
  // here.
  corvasel_test::writeFile(dir / "TITLES.NFO", slots({"One", "Two"}));  // copied from a DOS disk
  corvasel_test::Outcome out = corvasel_test::runProgram(
      {.program = "toolkit_probe", .args = {"title", "2"}, .cwd = dir / "INVNTORY"});
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.out, "title 2 [Two]\n");
  // Store 4 lies beyond the 32 bytes of the file, and its title prints as empty, not as spaces or
  // a numbered default.
  out = corvasel_test::runProgram(
      {.program = "toolkit_probe", .args = {"title", "4"}, .cwd = dir / "INVNTORY"});
  EXPECT_EQ(out.out, "title 4 []\n");
}

}  // namespace
