// openlist end to end: names in byte order with their local dates, the one-store filter, pages of
// 17 names, an empty match, long names, entries that are not ordinary files, and the usage.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <utime.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

using corvasel_test::Outcome;
using corvasel_test::Snapshot;

constexpr char kOrders[] = "p*#*.dat";
constexpr char kSales[] = "SLTRX#*.dat";
constexpr char kTitleAll[] = "LISTING OF ALL OPEN PURCHASE ORDERS";
constexpr char kTitleSales[] = "LISTING OF OPEN SALES TRANSACTIONS ";
constexpr char kTitleStore[] = "LIST - ONE STORE'S PURCHASE ORDERS ";
constexpr char kHeading[] = "  File ID       Last Access ";
constexpr char kContinued[] = "       Continued...";
constexpr char kNextPage[] = "  Press any key to continue...";
constexpr char kEnd[] = " End of listing press any key.";
constexpr char kNone[] = " None found.....press any key.";

// 2026-12-20 03:04:05 UTC: Saturday evening in a zone five hours behind.
constexpr time_t kWritten = 1797735845;
constexpr char kZone[] = "EST5";
constexpr char kDateShown[] = "Sat Dec 19 22:04:05 2026";

// The screen as the program draws it: 25 rows of 80 cells, each cell one character as UTF-8.
class Page {
 public:
  // The boxed page with its title; `heading` on row 3 unless null.
  Page(const char* title, const char* heading) {
    for (auto& row : cells_) row.fill(" ");
    put(21, 1, title);
    for (int x = 20; x < 58; ++x) {
      for (int y : {0, 2, 21, 23}) cells_[y][x] = "═";
    }
    for (int y = 1; y < 23; ++y) cells_[y][19] = cells_[y][58] = "║";
    cells_[0][19] = "╔";
    cells_[0][58] = "╗";
    cells_[23][19] = "╚";
    cells_[23][58] = "╝";
    for (int y : {2, 21}) {
      cells_[y][19] = "╠";
      cells_[y][58] = "╣";
    }
    if (heading != nullptr) put(21, 3, heading);
  }
  void put(int x, int y, const std::string& ascii) {
    for (char c : ascii) cells_[y][x++] = std::string(1, c);
  }
  // A listed line at `row`: " %-8s  %s".
  void line(int row, const std::string& id) {
    char text[80];
    std::snprintf(text, sizeof text, " %-8s  %s", id.c_str(), kDateShown);
    put(21, row, text);
  }
  // The rows, each ended by "\n".
  std::string text() const {
    std::string out;
    for (const auto& row : cells_) {
      for (const std::string& cell : row) out += cell;
      out += "\n";
    }
    return out;
  }

 private:
  std::array<std::array<std::string, 80>, 25> cells_;
};

class OpenlistTest : public ::testing::Test {
 protected:
  // An empty file `name` last written at kWritten.
  void makeFile(const std::string& name) {
    corvasel_test::writeFile(dir_ / name, "");
    const struct utimbuf times = {kWritten, kWritten};
    ASSERT_EQ(::utime((dir_ / name).c_str(), &times), 0) << name;
  }
  // Orders p1#<store>.dat ... p<count>#<store>.dat.
  void makeOrders(int count, int store) {
    for (int n = 1; n <= count; ++n)
      makeFile("p" + std::to_string(n) + "#" + std::to_string(store) + ".dat");
  }
  Outcome run(const std::vector<std::string>& args, const std::string& keys) {
    return corvasel_test::runProgram({.program = "openlist",
                                      .args = args,
                                      .keys = keys,
                                      .cwd = dir_.path(),
                                      .env = {{"TZ", kZone}}});
  }
  // Runs openlist with `args` and expects one page: `title`, `heading` (or none), the names
  // `ids` from row 4, and `end` at the key wait.
  void expectOnePage(const std::vector<std::string>& args, const char* title, const char* heading,
                     const std::vector<std::string>& ids, const char* end) {
    Outcome o = run(args, "x");
    ASSERT_EQ(o.status, 0) << o.err;
    Page expected(title, heading);
    for (size_t k = 0; k < ids.size(); ++k) expected.line(4 + static_cast<int>(k), ids[k]);
    expected.put(22, 22, end);
    EXPECT_EQ(waits(o), std::vector<std::string>{expected.text()});
  }
  // The screens at the program's key waits.
  static std::vector<std::string> waits(const Outcome& o) {
    std::vector<std::string> out;
    for (const Snapshot& s : corvasel_test::snapshots(o.screenlog)) {
      std::string text;
      for (const std::string& row : s.rows) text += row + "\n";
      out.push_back(text);
    }
    return out;
  }

  corvasel_test::TempDir dir_;
};

TEST_F(OpenlistTest, NamesComeInByteOrderWithTheirLocalDates) {
  for (const char* name : {"p7#3.dat", "p12#3.dat", "P9#1.dat", "pA#2.dat", "pa#2.dat"})
    makeFile(name);
  // Byte order: upper case before lower case, digits before letters, "p12" before "p7".
  expectOnePage({kOrders, "1", "0"}, kTitleAll, kHeading, {"P9#1", "p12#3", "p7#3", "pA#2", "pa#2"},
                kEnd);
}

TEST_F(OpenlistTest, TheBoxIsLightRedOnBlack) {
  makeFile("p1#1.dat");
  Outcome o = run({kOrders, "1", "0"}, "x");
  ASSERT_EQ(o.status, 0);
  std::vector<std::string> attrs;
  for (size_t at = 0; at < o.attrs.size(); at = o.attrs.find('\n', at) + 1) {
    attrs.push_back(o.attrs.substr(at, 160));
  }
  ASSERT_GE(attrs.size(), 25u);
  auto attrAt = [&](int x, int y) { return attrs[y].substr(2 * x, 2); };
  for (int y : {0, 2, 5, 21, 23}) {
    EXPECT_EQ(attrAt(19, y), "0c") << y;
    EXPECT_EQ(attrAt(58, y), "0c") << y;
  }
  EXPECT_EQ(attrAt(40, 0), "0c");
  EXPECT_EQ(attrAt(40, 21), "0c");
  EXPECT_EQ(attrAt(22, 4), "07");  // the names keep the cleared screen's attribute
}

TEST_F(OpenlistTest, PagesHoldSeventeenNames) {
  struct Case {
    int names;
    std::vector<int> per_page;  // names on each page shown
  };
  const Case cases[] = {
      {17, {17, 0}},  // the break comes right after the seventeenth: an empty continued page
      {18, {17, 1}},
      {40, {17, 17, 6}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ids;
    for (int n = 0; n < c.names; ++n) {
      char id[16];
      std::snprintf(id, sizeof id, "p%02d#1", n);
      ids.push_back(id);
    }
    for (int n = 0; n < c.names; ++n) makeFile(ids[n] + ".dat");
    Outcome o = run({kOrders, "1", "0"}, std::string(c.per_page.size(), ' '));
    ASSERT_EQ(o.status, 0) << c.names << o.err;
    const auto shown = waits(o);
    ASSERT_EQ(shown.size(), c.per_page.size()) << c.names;
    size_t next = 0;
    for (size_t p = 0; p < c.per_page.size(); ++p) {
      const bool last = p + 1 == c.per_page.size();
      Page expected(kTitleAll, p == 0 ? kHeading : kContinued);
      for (int k = 0; k < c.per_page[p]; ++k) expected.line(4 + k, ids[next++]);
      expected.put(22, 22, last ? kEnd : kNextPage);
      EXPECT_EQ(shown[p], expected.text()) << c.names << " names, page " << p + 1;
    }
    for (int n = 0; n < c.names; ++n) std::remove((dir_ / (ids[n] + ".dat")).c_str());
  }
}

TEST_F(OpenlistTest, TheStoreFilterListsOnlyThatStoresOrders) {
  for (const char* name : {"p5#2.dat", "p1#3.dat", "p3#13.dat", "p8#3.dat", "q#3.dat"})
    makeFile(name);
  expectOnePage({kOrders, "3", "#3."}, kTitleStore, kHeading, {"p1#3", "p8#3"}, kEnd);
  // Nothing of store 4: the heading stays, and the end line says none were found.
  expectOnePage({kOrders, "3", "#4."}, kTitleStore, kHeading, {}, kNone);
}

TEST_F(OpenlistTest, NoMatchShowsTheBoxedPageWithoutTheHeading) {
  makeFile("p1#1.dat");  // not a sales file
  expectOnePage({kSales, "2", "0"}, kTitleSales, nullptr, {}, kNone);
}

TEST_F(OpenlistTest, SalesFilesMatchInEitherCase) {
  for (const char* name : {"SLTRX#2.DAT", "sltrx#1.dat", "SLTRX#1.ndx"}) makeFile(name);
  expectOnePage({kSales, "2", "0"}, kTitleSales, kHeading, {"SLTRX#2", "sltrx#1"}, kEnd);
}

TEST_F(OpenlistTest, OnlyOrdinaryFilesAreListedAndLongNamesAreCut) {
  makeFile("p1#1.dat");
  makeFile("pABCDEFGHIJKL#1.dat");  // longer than the 12-character slot
  makeFile("p2#1");                 // no full stop: shown whole (matched by the pattern below)
  ASSERT_EQ(::mkdir((dir_ / "p3#1.dat").c_str(), 0777), 0);
  ASSERT_EQ(::mkfifo((dir_ / "p4#1.dat").c_str(), 0666), 0);
  expectOnePage({"p*#*", "1", "0"}, kTitleAll, kHeading, {"p1#1", "p2#1", "pABCDEFGHIJK"}, kEnd);
}

TEST_F(OpenlistTest, MissingOrWrongArgumentsEndWithStatusOne) {
  makeFile("p1#1.dat");
  const std::string usage = "Usage: openlist [file pattern] [1, 2 or 3] [0 or name filter]";
  struct Case {
    std::vector<std::string> args;
    bool message;
  };
  const Case cases[] = {
      {{}, false},                  // nothing at all: at once, nothing shown
      {{kOrders}, true},            // no kind
      {{kOrders, "1"}, true},       // no filter
      {{kOrders, "0", "0"}, true},  // kinds outside 1-3
      {{kOrders, "4", "0"}, true},
      {{kOrders, "-1", "0"}, true},
      {{kOrders, "x", "0"}, true},
      {{kOrders, "", "0"}, true},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += "[" + a + "]";
    Outcome o = run(c.args, "x");
    EXPECT_EQ(o.status, 1) << label << o.err;
    EXPECT_EQ(o.shows(usage), c.message) << label << o.screen;
    EXPECT_FALSE(o.shows("LISTING")) << label;
  }
  // The kind is read as a decimal number; an empty filter lists every match.
  Outcome o = run({kOrders, "02", ""}, "x");
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(o.shows("LISTING OF OPEN SALES TRANSACTIONS"));
  EXPECT_TRUE(o.shows(" p1#1      Sat Dec 19"));
}

}  // namespace
