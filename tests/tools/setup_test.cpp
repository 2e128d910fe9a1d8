// setup, storenam and firminfo: a new installation holds every file the suite needs, an
// existing one is never touched, the demo data is plausible and sound for the repair program,
// and the two settings forms write the files their readers expect.
#include <gtest/gtest.h>

#include <set>

#include "platform/files.h"
#include "tests/support/shop.h"

namespace corvasel_test {
namespace {

using corvasel_test::Outcome;
using corvasel_test::readFile;

// Runs setup with cwd as its working folder, so a relative DIR lands inside the test's own TempDir
// and not wherever the tests were started.
Outcome setup(const std::vector<std::string>& args, const std::string& cwd) {
  return corvasel_test::runProgram(
      {.program = "setup", .args = args, .use_keys = false, .cwd = cwd});
}

// Cuts one store's name out of the titles text, which holds five slots of 16 bytes. Stores count
// from 1, so store 5 starts at byte 64. The name ends at the first NUL; a slot without one comes
// back whole, all 16 characters. If the slot would start beyond the end of the text, substr
// throws, so tests that compare exact names assert the size of 80 first.
std::string slot(const std::string& titles, int store) {
  const std::string s = titles.substr((store - 1) * 16, 16);
  return s.substr(0, s.find('\0'));
}

TEST(Setup, AloneItPrintsTheInstructions) {
  corvasel_test::TempDir dir;
  Outcome o = setup({}, dir.path());
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("setup DIR "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("setup --demo DIR"), std::string::npos);
}

TEST(Setup, MakesAWorkingInstallation) {
  corvasel_test::TempDir dir;
  Outcome o = setup({"shop"}, dir.path());
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string shop = dir / "shop";
  EXPECT_EQ(readFile(shop + "/CORVASEL.INI"), shop);  // absolute, without a line end
  const std::string titles = readFile(shop + "/titles.nfo");
  ASSERT_EQ(titles.size(), 80u);
  EXPECT_EQ(slot(titles, 1), "Store 1");
  EXPECT_EQ(slot(titles, 5), "Store 5");
  int a = 0, b = 0, c = 0;
  ASSERT_TRUE(readLimits(shop + "/company.nfo", &a, &b, &c));
  EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({80, 95, 100}));
  // Every template and help file, as the source tree has it.
  const std::string data = std::string(CORVASEL_SOURCE_DIR) + "/data";
  // The count guards the loop: an empty listing would give nothing to compare and the test would
  // pass without having checked a file.
  int installed = 0;
  for (const platform::DirEntry& e : platform::fileSystem().list(data, "*.*")) {
    EXPECT_EQ(readFile(shop + "/" + e.name), readFile(data + "/" + e.name)) << e.name;
    ++installed;
  }
  EXPECT_GE(installed, 7);
  for (const char* needed : {"bookend.bin", "reports", "INVNTORY/history", "INVNTORY/datafile.ndx",
                             "INVNTORY/datafile.stx"}) {
    EXPECT_TRUE(corvasel_test::fileExists(shop + "/" + needed)) << needed;
  }
  EXPECT_EQ(readFile(shop + "/INVNTORY/datafile.dat").size(), 10u);  // the header alone
  // An empty string means that no disagreement was found. Here the indexes must agree with a data
  // file that has no records yet.
  EXPECT_EQ(indexDisagreement(shop + "/INVNTORY"), "");
}

TEST(Setup, MakesTheMissingParentFoldersOfTheInstallation) {
  corvasel_test::TempDir dir;
  // One target is absolute, the other relative with a slash at its end. In both, two levels of
  // parent folders do not exist yet.
  for (const std::string& target : {dir / "a/b/shop", std::string("x/y/shop/")}) {
    Outcome o = setup({target}, dir.path());
    ASSERT_EQ(o.status, 0) << target << ": " << o.err;
    // The relative target is resolved against the working folder, which is dir, so the check has
    // to join the two itself. The slash left at the end only doubles the separator:
    // x/y/shop//INVNTORY names the same folder.
    const std::string shop = target.starts_with("/") ? target : dir / target;
    EXPECT_TRUE(corvasel_test::fileExists(shop + "/INVNTORY/datafile.dat")) << target;
  }
}

TEST(Setup, NeverTouchesAnExistingInstallation) {
  corvasel_test::TempDir dir;
  ASSERT_EQ(setup({dir / "shop"}, dir.path()).status, 0);
  // The marker differs from anything setup writes there, so a second run that replaced the file
  // with its 80 bytes of names would show.
  corvasel_test::writeFile(dir / "shop/titles.nfo", "kept");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{dir / "shop"}, std::vector<std::string>{"--demo", dir / "shop"}}) {
    Outcome o = setup(args, dir.path());
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("already holds an installation"), std::string::npos) << o.err;
    EXPECT_EQ(readFile(dir / "shop/titles.nfo"), "kept");
  }
  // Data copied from the old machine into a vendor directory, without CORVASEL.INI.
  corvasel_test::TempDir old;
  // The file name is in capitals, unlike the datafile.dat that setup makes, so the old data must
  // be recognised whatever the case of its letters.
  ASSERT_TRUE(platform::fileSystem().makeDir(old / "INVNTORY"));
  corvasel_test::writeFile(old / "INVNTORY/DATAFILE.DAT", "old data");
  EXPECT_EQ(setup({old.path()}, old.path()).status, 1);
  EXPECT_EQ(readFile(old / "INVNTORY/DATAFILE.DAT"), "old data");
  // A refusal that came only after CORVASEL.INI was written would have begun an installation on
  // top of the old data.
  EXPECT_FALSE(corvasel_test::fileExists(old / "CORVASEL.INI"));
  // Settings files of an old installation, without its vendor directory or CORVASEL.INI: setup
  // names the file and writes nothing.
  for (const char* name : {"company.nfo", "TITLES.NFO", "SALESCRN.CRT"}) {
    // Each name gets a new folder, so that this one file alone has to bring about the refusal.
    corvasel_test::TempDir settings;
    corvasel_test::writeFile(settings / name, "the shop's own");
    Outcome o = setup({settings.path()}, settings.path());
    EXPECT_EQ(o.status, 1) << name;
    EXPECT_NE(o.err.find("already holds an installation (it has "), std::string::npos) << o.err;
    EXPECT_EQ(readFile(settings / name), "the shop's own") << name;
    EXPECT_EQ(platform::fileSystem().list(settings.path(), "*.*").size(), 1u) << name;
  }
}

TEST(Setup, RefusesOtherCommandLines) {
  corvasel_test::TempDir dir;
  // A lone "--bogus" must be refused as an unknown option and not taken for the name of a folder.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"a", "b"}, {"--demo"}, {"--bogus", "x"}, {"--bogus"}, {"--demo", "a", "b"}}) {
    Outcome o = setup(args, dir.path());
    EXPECT_EQ(o.status, 1) << args[0];
    EXPECT_NE(o.err.find("Usage: setup [--demo] DIR"), std::string::npos) << args[0];
  }
  // The cases share dir, so one look after the loop covers them all.
  EXPECT_TRUE(platform::fileSystem().list(dir.path(), "*.*").empty());
}

TEST(Setup, DemoDataIsPlausibleTheSameEveryTimeAndSoundForTheRepairProgram) {
  // The second installation serves only for the comparison of the two data files further down.
  Installation demo(true), again(true);
  const std::vector<common::ItemRecord> items = readItems(demo.vendor());
  ASSERT_GE(items.size(), 200u);
  std::set<std::string> stock_numbers;
  std::string previous;
  for (const common::ItemRecord& item : items) {
    const std::string control = item.controlKey();
    EXPECT_FALSE(item.deleted());
    // Strictly rising keys rule out a duplicate as well as a wrong order. Since previous starts
    // empty, the first key must not be empty either.
    EXPECT_GT(control, previous);
    previous = control;
    // The second member is false when the set already held the number, so two items with one stock
    // number fail here.
    EXPECT_TRUE(stock_numbers.insert(item.stockKey()).second) << control;
    EXPECT_FALSE(item.description.str().empty());
    EXPECT_FALSE(item.vendor_name.str().empty());
    EXPECT_GT(item.retail_price, item.cost) << control;
    int32_t current = 0, ytd = 0;
    for (const common::StoreBlock& s : item.stores) {
      EXPECT_LT(s.reorder_point, s.stock_level) << control;
      EXPECT_LE(s.on_hand, s.stock_level) << control;
      EXPECT_LE(s.period_sales, s.ytd_sold) << control;
      // Amounts are whole hundredths, so the product is exact: 3 units at 1999 must give 5997,
      // that is 59.97.
      EXPECT_EQ(s.current_sales, s.period_sales * item.retail_price) << control;
      EXPECT_EQ(s.ytd_sales, s.ytd_sold * item.retail_price) << control;
      EXPECT_EQ(s.on_order, 0);
      current += s.current_sales;
      ytd += s.ytd_sales;
    }
    // The item keeps its own totals beside the store blocks, and the two must not drift apart.
    EXPECT_EQ(item.current_sales, current) << control;
    EXPECT_EQ(item.ytd_sales, ytd) << control;
  }
  const std::string titles = readFile(demo.path("titles.nfo"));
  for (int store = 1; store <= 5; ++store) EXPECT_FALSE(slot(titles, store).empty());
  EXPECT_EQ(readFile(again.vendor() + "/datafile.dat"), readFile(demo.vendor() + "/datafile.dat"));
  EXPECT_EQ(indexDisagreement(demo.vendor()), "");

  const std::string before = readFile(demo.vendor() + "/datafile.dat");
  Outcome repair = demo.run("fixfiles", {});
  EXPECT_EQ(repair.status, 0) << repair.out;
  // No record is deleted, as checked above, so the index must get one key per item. The words
  // "(was sound)" matter as much as the count: they tell that setup itself had written a good
  // index and the repair had nothing to mend.
  EXPECT_NE(repair.out.find("datafile.ndx: rebuilt with " + std::to_string(items.size()) +
                            " keys (was sound)"),
            std::string::npos)
      << repair.out;
  EXPECT_NE(repair.out.find("datafile.stx: rebuilt with " + std::to_string(items.size()) +
                            " keys (was sound)"),
            std::string::npos);
  EXPECT_NE(repair.out.find("All files are sound"), std::string::npos);
  // The repair rebuilds the two indexes but must leave the data file byte for byte as it was.
  EXPECT_EQ(readFile(demo.vendor() + "/datafile.dat"), before);
}

TEST(StoreNames, TheFormWritesTheTitlesFileAndEscapeWritesNothing) {
  Installation shop;
  std::string dels;
  // A name has at most 15 characters, so 16 Del keys empty the field whatever it holds.
  for (int i = 0; i < 16; ++i) dels += "<Del>";
  // The first Tab goes to store 2 and the second passes over it, so that slot keeps its default
  // while the long name goes to store 3.
  Outcome o = shop.run("storenam", {},
                       dels + "North Side<Tab><Tab>" + dels + "A name far too long for it<F10>");
  ASSERT_EQ(o.status, 0) << o.screen;
  std::string titles = readFile(shop.path("titles.nfo"));
  ASSERT_EQ(titles.size(), 80u);
  EXPECT_EQ(slot(titles, 1), "North Side");
  EXPECT_EQ(slot(titles, 2), "Store 2");
  EXPECT_EQ(slot(titles, 3).size(), 15u);  // no more than 15 characters fit
  // The prefix has 14 characters, so this leaves open what stands in the 15th place.
  EXPECT_TRUE(slot(titles, 3).starts_with("A name far too"));
  EXPECT_TRUE(o.shows("Store names saved"));

  Outcome left = shop.run("storenam", {}, dels + "Other<Esc>n");
  EXPECT_EQ(left.status, 0);
  EXPECT_EQ(readFile(shop.path("titles.nfo")), titles);
}

// Escape after a change asks before anything typed is dropped, in both forms of the set-up.
TEST(StoreNames, EscapeAfterAChangeAsksWhetherToSave) {
  std::string dels;
  for (int i = 0; i < 16; ++i) dels += "<Del>";
  // One run of a form: asked tells whether the question must come up at all, saved whether the
  // file must differ afterwards.
  struct Case {
    const char* program;
    std::string keys;
    bool asked, saved;
  };
  // Three Tabs reach the A limit, and four Del keys clear the old 80 before a new value is typed.
  const std::string to_a = "<Tab><Tab><Tab><Del><Del><Del><Del>";
  // A change is judged by the content and not by the keys pressed, so retyping "Store 1" asks
  // nothing. The x is no answer to the question; after Escape the typed text is still in the form,
  // and F10 saves it.
  const Case cases[] = {
      {"storenam", dels + "Harbour<Esc>y", true, true},
      {"storenam", dels + "Harbour<Esc>Y", true, true},
      {"storenam", dels + "Harbour<Esc>n", true, false},
      {"storenam", dels + "Harbour<Esc>x<Esc><F10>", true, true},  // Escape: back to the form
      {"storenam", dels + "Store 1<Esc>", false, false},          // typed as it was: no change
      {"storenam", "<Tab><Esc>", false, false},
      {"firminfo", to_a + "70<Esc>y", true, true},
      {"firminfo", to_a + "70<Esc>N", true, false},
      {"firminfo", to_a + "70<Esc><Esc><F10>", true, true},
      {"firminfo", "<Tab><Esc>", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.keys);
    // A case that saves would alter the start of the next one: retyping "Store 1" is no change
    // only while the file still says so.
    Installation shop;
    const std::string file = std::string(c.program) == "storenam" ? "titles.nfo" : "company.nfo";
    const std::string before = readFile(shop.path(file));
    Outcome o = shop.run(c.program, {}, c.keys);
    ASSERT_EQ(o.status, 0) << o.err << o.screen;
    // The question comes up in the middle of the run, so the log is searched and not the last
    // screen.
    EXPECT_EQ(o.screenlog.find("Save changes? Y/N") != std::string::npos, c.asked);
    EXPECT_EQ(readFile(shop.path(file)) != before, c.saved);
  }
  // A change the checks refuse is not saved by Y: the form stays with the problem told.
  Installation shop;
  const std::string before = readFile(shop.path("company.nfo"));
  // The limits are 80, 95 and 100, so 96 lies within 1 to 100 but above the B limit. After y is
  // refused, the second Escape asks again and n leaves without saving.
  Outcome o = shop.run("firminfo", {}, to_a + "96<Esc>y<Esc>n");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.screenlog.find("The limits must rise"), std::string::npos);
  EXPECT_EQ(readFile(shop.path("company.nfo")), before);
}

TEST(StoreNames, StartedFromTheMenuItPutsBackTheScreenItFound) {
  Installation shop;
  // The probe stands in for the menu shell, which runs storenam without a frame.
  Outcome o = shop.run("platprobe", {"run", "storenam"}, "<Esc>");
  ASSERT_EQ(o.status, 0) << o.err;
  // This proves that the form was really shown. Without it, a storenam that never started would
  // pass too, since it would leave the same blank rows.
  EXPECT_NE(o.screenlog.find("@@ storenam"), std::string::npos);
  for (int row = 0; row < 24; ++row) EXPECT_EQ(o.line(row), std::string(80, ' ')) << row;
}

TEST(CompanyInformation, TheFormWritesLimitsTheStatusCodeSortReads) {
  Installation shop;
  const std::string before = readFile(shop.path("company.nfo"));
  const std::string to_a = "<Tab><Tab><Tab><Del><Del><Del><Del>";
  struct Case {
    std::string typed;
    std::string message;
  };
  // 96 is a valid limit by itself and is refused at F10 for standing above 95; 101 and the empty
  // field are refused at the Tab that leaves the field. The runs can share one installation
  // because none of them saves.
  for (const Case& c : {Case{"96<F10><Esc>n", "The limits must rise"},
                        Case{"101<Tab><Esc>n", "A limit: enter 1 to 100"},
                        Case{"<Tab><Esc>n", "A limit: enter 1 to 100"}}) {
    Outcome o = shop.run("firminfo", {}, to_a + c.typed);
    EXPECT_EQ(o.status, 0) << c.typed;
    EXPECT_NE(o.screenlog.find(c.message), std::string::npos) << c.typed << "\n" << o.screen;
    EXPECT_EQ(readFile(shop.path("company.nfo")), before) << c.typed;
  }
  Outcome saved = shop.run("firminfo", {}, to_a + "70<F10>");
  ASSERT_EQ(saved.status, 0) << saved.screen;
  int a = 0, b = 0, c = 0;
  ASSERT_TRUE(readLimits(shop.path("company.nfo"), &a, &b, &c))
      << readFile(shop.path("company.nfo"));
  EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({70, 95, 100}));
  // The other fields stay as they were: the file differs in the A limit alone.
  std::string expected = before;
  // Both pieces are five characters long, so nothing behind them moves, and the blanks keep 80
  // from matching inside a longer number. If the piece were not found, replace would throw.
  expected.replace(expected.find("  80 "), 5, "  70 ");
  EXPECT_EQ(readFile(shop.path("company.nfo")), expected);
}

}  // namespace
}  // namespace corvasel_test
