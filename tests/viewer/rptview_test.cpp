// rptview end to end: a report file in a temporary directory, a key script in, the screens out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

using corvasel_test::Outcome;
using corvasel_test::TempDir;

constexpr int kStatusRow = 24;  // row 25 of the screen
constexpr int kPageRows = 23;

std::string pad(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

std::string reportLine(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "L%03d  quantity on hand", n);
  return text;
}

// Lines "L001 ..." to "L<count> ...", each ending with a carriage return and a line feed.
std::string numberedReport(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += reportLine(i) + "\r\n";
  return text;
}

std::string statusLine(int line, int column, const std::string& name = "report.p") {
  return pad("Read Report: " + name + "   Line " + std::to_string(line) + "   Col " +
             std::to_string(column) + "   [Press F1 for valid Keys]");
}

const std::string kKeyList =
    pad("Arrows, Page Up, Page Down, Home, End, Ctrl+Left, Ctrl+Right, ESC = Quit");

// The 25 rows of each snapshot of a screen log, in order.
std::vector<std::vector<std::string>> snapshots(const std::string& log) {
  std::vector<std::vector<std::string>> out;
  for (auto& shot : corvasel_test::snapshots(log)) out.push_back(std::move(shot.rows));
  return out;
}

class RptviewTest : public ::testing::Test {
 protected:
  // Shows `contents` as report.prn with the arguments after the file name; the key script
  // normally ends without Escape, so the final screen is the last page shown.
  Outcome view(const std::string& contents, const std::string& keys,
               std::vector<std::string> more_args = {}) {
    corvasel_test::writeFile(dir_ / "report.prn", contents);
    std::vector<std::string> args = {"report.prn"};
    args.insert(args.end(), more_args.begin(), more_args.end());
    return run(args, keys);
  }
  Outcome run(std::vector<std::string> args, const std::string& keys) {
    corvasel_test::Run r;
    r.program = "rptview";
    r.args = std::move(args);
    r.keys = keys;
    r.cwd = dir_.path();
    return corvasel_test::runProgram(r);
  }
  // Rows 1 to 23 show these report lines (0 = blank row) from the top.
  static void expectPage(const Outcome& outcome, int first_line, int last_line) {
    for (int row = 0; row < kPageRows; ++row) {
      int line = first_line + row;
      std::string expected = line <= last_line ? pad(reportLine(line)) : pad("");
      EXPECT_EQ(outcome.line(row), expected) << "row " << row + 1;
    }
  }
  TempDir dir_;
};

TEST_F(RptviewTest, ShowsTheFirstPageAndLeavesWithEscape) {
  Outcome shown = view(numberedReport(30), "");
  EXPECT_EQ(shown.status, 99);  // waiting for a key when the script ran out
  expectPage(shown, 1, 23);
  EXPECT_EQ(shown.line(kStatusRow), statusLine(1, 1));

  Outcome left = view(numberedReport(30), "<Esc>");
  EXPECT_EQ(left.status, 0);
  for (int row = 0; row < 25; ++row) EXPECT_EQ(left.line(row), pad("")) << row;
}

TEST_F(RptviewTest, ThirtyLineFileHasBlocksAtLines1_8_15_22_29) {
  Outcome outcome = view(numberedReport(30), "<Down><Down><Down><Down><Down>");
  auto pages = snapshots(outcome.screenlog);
  ASSERT_GE(pages.size(), 6u);
  const int block_lines[] = {1, 8, 15, 22, 29, 29};  // the last Down does nothing
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(pages[k][kStatusRow], statusLine(block_lines[k], 1)) << "page " << k;
    EXPECT_EQ(pages[k][0], pad(reportLine(block_lines[k]))) << "page " << k;
  }
  expectPage(outcome, 29, 30);
}

TEST_F(RptviewTest, EndShowsTheLastBlockAndHomeTheFirst) {
  Outcome end = view(numberedReport(30), "<End>");
  expectPage(end, 29, 30);
  EXPECT_EQ(end.line(kStatusRow), statusLine(29, 1));

  Outcome home = view(numberedReport(30), "<End><Home>");
  expectPage(home, 1, 23);
  EXPECT_EQ(home.line(kStatusRow), statusLine(1, 1));
}

TEST_F(RptviewTest, FourteenLinesEndingWithLineFeedEndOnAnEmptyPage) {
  Outcome outcome = view(numberedReport(14), "<End>");
  expectPage(outcome, 15, 14);  // all blank
  EXPECT_EQ(outcome.line(kStatusRow), statusLine(15, 1));
}

TEST_F(RptviewTest, StartLineChoosesTheBlock) {
  struct Case {
    const char* start_line;
    int block_line;
  };
  const Case cases[] = {
      {"10", 8},  {"1000", 1}, {"7", 1},
      {"8", 8},   {"29", 29},  {"0", 1},
      {"-20", 1}, {"abc", 1},  {"99999999999999999999999", 1},
  };
  for (const Case& c : cases) {
    Outcome outcome = view(numberedReport(30), "", {c.start_line});
    expectPage(outcome, c.block_line, 30);
    EXPECT_EQ(outcome.line(kStatusRow), statusLine(c.block_line, 1)) << c.start_line;
  }
}

TEST_F(RptviewTest, PageKeysMoveThreeBlocks) {
  Outcome outcome = view(numberedReport(100), "<PgDn><PgDn><PgUp><PgUp><PgUp><End><PgDn>");
  auto pages = snapshots(outcome.screenlog);
  ASSERT_GE(pages.size(), 8u);
  // 100 lines: 15 blocks. PgDn 1 -> 4 -> 7, PgUp 7 -> 4 -> 1 -> 1, End 15, PgDn stays.
  const int block_lines[] = {1, 22, 43, 22, 1, 1, 99, 99};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(pages[k][kStatusRow], statusLine(block_lines[k], 1)) << "page " << k;
  }
  // From block 14 Page Down goes to the last block, not past it.
  Outcome near_end = view(numberedReport(100), "<PgDn>", {"92"});
  EXPECT_EQ(near_end.line(kStatusRow), statusLine(99, 1));
  // From block 3 Page Up goes to block 1.
  Outcome near_top = view(numberedReport(100), "<PgUp>", {"15"});
  EXPECT_EQ(near_top.line(kStatusRow), statusLine(1, 1));
}

TEST_F(RptviewTest, PageUpOnTheFirstPageAndDownOnTheLastEntryDoNothing) {
  auto pages = snapshots(view(numberedReport(30), "<PgUp><Up>").screenlog);
  ASSERT_GE(pages.size(), 3u);
  EXPECT_EQ(pages[1], pages[0]);
  EXPECT_EQ(pages[2], pages[0]);

  pages = snapshots(view(numberedReport(30), "<End><Down><PgDn>").screenlog);
  ASSERT_GE(pages.size(), 4u);
  EXPECT_EQ(pages[2], pages[1]);
  EXPECT_EQ(pages[3], pages[1]);
}

TEST_F(RptviewTest, HorizontalMoves) {
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += char('!' + i % 90);
  const std::string report = wide + "\r\n" + numberedReport(3);
  struct Case {
    const char* keys;
    int column;
  };
  const Case cases[] = {
      {"<Right><Right><Right><Left>", 17},
      {"<Right><Right><Right><Left><Ctrl+Left>", 1},
      {"<Left><Ctrl+Left>", 1},
      {"<Ctrl+Right>", 51},
      {"<Ctrl+Right><Ctrl+Right><Left>", 93},
      {"<Ctrl+Right><Right><Ctrl+Left>", 9},
      {"<Ctrl+Right><Ctrl+Right><Ctrl+Right><Ctrl+Right><Ctrl+Right><Ctrl+Right>", 301},
  };
  for (const Case& c : cases) {
    Outcome outcome = view(report, c.keys);
    EXPECT_EQ(outcome.line(kStatusRow), statusLine(1, c.column)) << c.keys;
    std::string shown = c.column <= 300 ? wide.substr(c.column - 1, 79) : "";
    EXPECT_EQ(outcome.line(0), pad(shown)) << c.keys;
  }
}

// Each screen row is one line of the file, laid out from column 1.
TEST_F(RptviewTest, RowsShowTheLinesOfTheFile) {
  struct Case {
    const char* what;
    std::string contents;
    std::vector<std::string> rows;  // the first rows of the page; the rest are blank
  };
  const Case cases[] = {
      {"a tab as first character puts the next in column 9",
       "\tTotal\r\nNext line\r\n",
       {"        Total", "Next line"}},
      {"control characters are not shown and take no column",
       "Page 1\r\n\fPage\x01 2\x1A\r\n",
       {"Page 1", "Page 2"}},
      {"a line longer than any buffer is still one row",
       "A" + std::string(5000, 'x') + "Z\r\nsecond\r\n",
       {"A" + std::string(78, 'x'), "second"}},
      {"a last line without a line end is shown", "first\r\nlast", {"first", "last"}},
  };
  for (const Case& c : cases) {
    Outcome outcome = view(c.contents, "");
    for (int row = 0; row < kPageRows; ++row) {
      std::string expected = size_t(row) < c.rows.size() ? c.rows[row] : "";
      EXPECT_EQ(outcome.line(row), pad(expected)) << c.what << ", row " << row + 1;
    }
  }
}

TEST_F(RptviewTest, F1ShowsTheKeyListUntilTheNextKey) {
  Outcome listed = view(numberedReport(30), "<F1>");
  EXPECT_EQ(listed.line(kStatusRow), kKeyList);
  expectPage(listed, 1, 23);

  Outcome next = view(numberedReport(30), "<F1><Down>");
  EXPECT_EQ(next.line(kStatusRow), statusLine(8, 1));

  // A key that does nothing leaves the page, key list and all, as it stands.
  for (const char* keys : {"<F1><Up>", "<F1><Left>", "<F1><Ctrl+Left>", "<End><F1><Down>"}) {
    EXPECT_EQ(view(numberedReport(30), keys).line(kStatusRow), kKeyList) << keys;
  }
}

// The viewer reads one code per key: a typed character's own code, or an extended key's scan
// code. Typed characters with the codes of the keys in the table act as those keys.
TEST_F(RptviewTest, TypedCharactersWithTheCodesOfKeysActAsThoseKeys) {
  struct Case {
    const char* keys;
    int line;
    int column;
  };
  const Case cases[] = {
      {"O", 99, 1},             // 4Fh End
      {"<End>G", 1, 1},         // 47h Home
      {"P", 8, 1},              // 50h Down
      {"PPH", 8, 1},            // 48h Up
      {"Q", 22, 1},             // 51h Page Down
      {"QI", 1, 1},             // 49h Page Up
      {"M", 1, 9},              // 4Dh Right
      {"MMK", 1, 9},            // 4Bh Left
      {"t", 1, 51},             // 74h Ctrl+Right
      {"tMs", 1, 9},            // 73h Ctrl+Left
      {"<Enter><F2>xg", 1, 1},  // any other key is ignored
  };
  for (const Case& c : cases) {
    Outcome outcome = view(numberedReport(100), c.keys);
    EXPECT_EQ(outcome.line(kStatusRow), statusLine(c.line, c.column)) << c.keys;
  }
  EXPECT_EQ(view(numberedReport(100), ";").line(kStatusRow), kKeyList);  // 3Bh F1
}

TEST_F(RptviewTest, NamesLongerThanDosAllowedAreShown) {
  const std::string name = std::string(70, 'r') + ".prn";
  corvasel_test::writeFile(dir_ / name, numberedReport(3));
  Outcome outcome = run({name}, "");
  EXPECT_EQ(outcome.status, 99);
  EXPECT_EQ(outcome.line(0), pad(reportLine(1)));
  EXPECT_EQ(outcome.line(kStatusRow), statusLine(1, 1, "rrrrrrrr"));

  // A shorter name stands right-aligned in its eight places.
  corvasel_test::writeFile(dir_ / "t.prn", numberedReport(3));
  EXPECT_EQ(run({"t.prn"}, "").line(kStatusRow), statusLine(1, 1, "   t.prn"));
}

TEST_F(RptviewTest, LargestReportTheIndexHolds) {
  // 458,744 line feeds fill the 65,535 entries; one more refuses the file.
  Outcome largest = view(std::string(65534 * 7 + 6, '\n'), "<End>");
  EXPECT_EQ(largest.line(kStatusRow), statusLine(65534 * 7 + 1, 1));

  Outcome beyond = view(std::string(65535 * 7, '\n'), "");
  EXPECT_EQ(beyond.status, 1);
  for (int row = 0; row < 25; ++row) EXPECT_EQ(beyond.line(row), pad("")) << row;
}

TEST_F(RptviewTest, UsageErrorsEndWithStatus1) {
  const std::vector<std::vector<std::string>> cases = {{}, {"report.prn", "10", "extra"}};
  for (const auto& args : cases) {
    Outcome outcome = run(args, "");
    EXPECT_EQ(outcome.status, 1) << args.size();
    EXPECT_TRUE(outcome.shows("usage:  rptview filename  ")) << args.size();
  }
}

TEST_F(RptviewTest, MissingReportEndsWithStatus1AndAClearScreen) {
  Outcome outcome = run({"missing.prn"}, "");
  EXPECT_EQ(outcome.status, 1);
  for (int row = 0; row < 25; ++row) EXPECT_EQ(outcome.line(row), pad("")) << row;
}

}  // namespace
