// histgraf end to end: a vendor directory with history files, a key script in, the graph log
// out, each item screen compared pixel for pixel with the graph's rules.
#include <gtest/gtest.h>

#include "tests/history/histgraf_fixture.h"

namespace histgraf_test {
namespace {

using corvasel_test::TempDir;

// Element of year slot k, month m.
constexpr int el(int k, int m) { return (k - 1) * 12 + (m - 1); }

std::string row(const GraphShot& s, int r) { return s.text.at(r); }

TEST(HistgrafScreens, EachEdgeCaseOfTheGraphPixelForPixel) {
  struct Case {
    const char* name;
    Item it;
    int first_year;
    std::vector<std::string> rows;  // text rows expected besides the legends (row, text)
  };
  const Case cases[] = {
      {"no sales", item("00001", "Nothing sold"), 2020, {}},
      {"max 3", item("00001", "Three at most", {{el(1, 1), 3}, {el(2, 5), 1}}), 2020, {}},
      {"min 0 max 100",
       item("00001", "Hundred", {{el(1, 1), 100}, {el(3, 6), 50}, {el(5, 12), 1}}),
       2020,
       {}},
      {"40000 reads negative",
       item("00001", "Big number", {{el(1, 2), 40000}, {el(2, 2), 10}}),
       2020,
       {}},
      {"first year 1991", item("00001", "Old", {{el(5, 12), 7}}), 1991, {}},
      {"first year 2026", item("00001", "New", {{el(1, 1), 7}}), 2026, {}},
      {"century turn", item("00001", "Turn", {{el(1, 1), 7}}), 1998, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vendor v(c.first_year, "1", {c.it});
    GraphRun r = runGraph(v, {"1", "Harbour Road"}, "X");
    EXPECT_EQ(r.outcome.status, 0) << r.outcome.err;
    ASSERT_EQ(r.shots.size(), 1u);
    EXPECT_EQ(r.shots[0].header, "@@ histgraf page 0 mode 13");
    EXPECT_EQ(firstDifference(expectedItemScreen(c.it, c.first_year, "Harbour Road"), r.shots[0]),
              "");
  }
}

TEST(HistgrafScreens, ScaleLabelsBarsAndYearLabelsReadAsThePartSays) {
  Vendor v(1991, "ALL",
           {item("00001", "Hundred", {{el(1, 1), 100}}), item("00002", "Three", {{el(1, 1), 3}}),
            item("00003", "None"), item("00004", "Neg", {{el(1, 3), 40000}, {el(1, 4), 5}})});
  GraphRun r = runGraph(v, {"ALL", "Combined"}, "NNNX");
  ASSERT_EQ(r.shots.size(), 4u);
  const GraphShot& hundred = r.shots[0];
  EXPECT_EQ(row(hundred, 0).substr(0, 3), "100");
  EXPECT_EQ(row(hundred, 4).substr(0, 2), "75");
  EXPECT_EQ(row(hundred, 9).substr(0, 2), "50");
  EXPECT_EQ(row(hundred, 14).substr(0, 2), "25");
  // 100 units: a bar of 180 pixels from the baseline, cut at the top edge.
  EXPECT_EQ(hundred.at(22, 167), 1);
  EXPECT_EQ(hundred.at(22, 8), 1);
  EXPECT_EQ(hundred.at(24, 0), 1);
  EXPECT_EQ(row(hundred, 22), " 91     92     93     94     95         ");
  EXPECT_EQ(row(hundred, 23), "Hundred Combined                        ");
  EXPECT_EQ(row(hundred, 24), " Stk#: STK-00001  Vendor: ACME          ");
  EXPECT_EQ(row(hundred, 4).substr(36), "   \u2191");

  const GraphShot& three = r.shots[1];
  EXPECT_EQ(three.header, "@@ histgraf page 1 mode 13");
  EXPECT_EQ(row(three, 0).substr(0, 2), "3 ");
  EXPECT_EQ(row(three, 4).substr(0, 4), "    ");
  EXPECT_EQ(row(three, 9).substr(0, 4), "    ");

  const GraphShot& none = r.shots[2];
  EXPECT_EQ(none.header, "@@ histgraf page 0 mode 13");
  EXPECT_EQ(row(none, 9).substr(4, 21), "No Sales Data of File");
  EXPECT_EQ(row(none, 0).substr(0, 4), "    ");

  // 40000 reads as -25536: the baseline stands for that value, the month of 5 units is at the
  // top, the month of 40000 units has no bar.
  const GraphShot& neg = r.shots[3];
  EXPECT_EQ(row(neg, 0).substr(0, 2), "5 ");
  EXPECT_EQ(row(neg, 14).substr(0, 6), "-19151");
  EXPECT_EQ(neg.at(20 + 23 * 3 + 1, 20), 1);   // April: 180 pixels
  EXPECT_EQ(neg.at(20 + 23 * 2 + 1, 167), 1);  // March: a bar of height 0, the baseline row
  EXPECT_EQ(neg.at(20 + 23 * 2 + 1, 166), 0);
}

TEST(HistgrafKeys, StepsBackAndForthAndTheEnds) {
  Vendor v(2020, "2",
           {item("00010", "First", {{0, 1}}), item("00020", "Second", {{0, 2}}),
            item("00030", "Third", {{0, 3}})});
  // Down, PgDn, n past the end: "End of File", a key, the last again; then PgUp, p, P past
  // the start: "Beginning of File", a key, the first again; upper-case X leaves.
  GraphRun r = runGraph(v, {"2", "North"}, "<Down><PgDn>n<Enter><PgUp>pP<Enter>X");
  EXPECT_EQ(r.outcome.status, 0);
  std::vector<std::string> shown;
  for (const GraphShot& s : r.shots) shown.push_back(row(s, 23).substr(0, 6));
  EXPECT_EQ(shown, (std::vector<std::string>{"First ", "Second", "Third ", "Third ", "Third ",
                                             "Second", "First ", "First ", "First "}));
  EXPECT_NE(r.shots[3].text[0].find("End of File"), std::string::npos);
  EXPECT_NE(r.shots[7].text[0].find("Beginning of File"), std::string::npos);
  // The message stands apart from the scale's top label ("3", "1") on the top row.
  EXPECT_EQ(row(r.shots[3], 0).substr(0, 19), "3      End of File ");
  EXPECT_EQ(row(r.shots[7], 0).substr(0, 25), "1      Beginning of File ");
  // The page toggle alternates with every graph drawn.
  EXPECT_EQ(r.shots[4].header, "@@ histgraf page 1 mode 13");
}

TEST(HistgrafKeys, TypedHOpensTheStatisticsWhileUpStepsBack) {
  Vendor v(2020, "1",
           {item("00001", "One", {{0, 5}, {1, 7}}), item("00002", "Two", {{0, 5}, {1, 7}})});
  GraphRun r = runGraph(v, {"1", "T"}, "N<Up>H<Enter><Enter>x");
  ASSERT_EQ(r.shots.size(), 6u);
  EXPECT_EQ(row(r.shots[1], 23).substr(0, 3), "Two");
  EXPECT_EQ(row(r.shots[2], 23).substr(0, 3), "One");                         // Up: previous
  EXPECT_EQ(row(r.shots[3], 0), "    ___Basic statistics____             ");  // H
  EXPECT_EQ(r.shots[3].header, "@@ histgraf page 0 mode 13");
  EXPECT_EQ(row(r.shots[5], 23).substr(0, 3), "Two");  // then next
}

TEST(HistgrafStatisticsScreens, FiguresThenThePlotOfPointsAndLine) {
  // Points 2, 4, 6 in positions 1 to 3: b = 2, a = 0, r = 1; the plot steps 280 / 6 = 46 pixels.
  Vendor v(2020, "1", {item("00001", "Rising", {{el(1, 1), 2}, {el(1, 4), 4}, {el(3, 2), 6}})});
  GraphRun r = runGraph(v, {"1", "T"}, "h<Enter><Enter>x");
  ASSERT_EQ(r.shots.size(), 5u);
  const GraphShot& figures = r.shots[1];
  EXPECT_EQ(figures.header, "@@ histgraf page 0 mode 13");
  const std::vector<std::string> expected = {"    ___Basic statistics____ ",
                                             "Average: 4.000000",
                                             "Std Dev: 1.632993",
                                             "Median:  4.000000",
                                             "Mode:    2.000000",
                                             "",
                                             "    ___Regression Line_____ ",
                                             "",
                                             "  ____Regression equation____",
                                             " Y = 0.000000 + 2.000000 * X",
                                             "",
                                             "Correlation Coefficient: 1.000000"};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(row(figures, static_cast<int>(i)),
              expected[i] + std::string(40 - expected[i].size(), ' '));
  }
  const GraphShot& plot = r.shots[2];
  EXPECT_EQ(row(plot, 0).substr(0, 3), "12 ");
  EXPECT_EQ(row(plot, 23), "0" + std::string(37, ' ') + "6 ");
  for (int line = 1; line <= 22; ++line) EXPECT_EQ(row(plot, line)[0], '-');
  // factor 200 / 12: the line at 2k lands on the points (drawn over them) and goes on upwards;
  // its sixth pixel, 200 above the baseline, is off the screen.
  const int ys[] = {156, 123, 89, 56, 23};
  int line_pixels = 0, point_pixels = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 8; x < 320; ++x) {
      if (y >= 184) continue;  // the bottom text row
      line_pixels += plot.at(x, y) == 2;
      point_pixels += plot.at(x, y) == 1;
    }
  }
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(plot.at(20 + 46 * (k - 1), ys[k - 1]), 2) << k;
  EXPECT_EQ(line_pixels, 5);
  EXPECT_EQ(point_pixels, 0);
  // Then next: the end of the file, told where the plot left the text position; then the item.
  EXPECT_EQ(row(r.shots[3], 0).substr(0, 16), "12   End of File");
  EXPECT_EQ(row(r.shots[4], 23).substr(0, 6), "Rising");
}

TEST(HistgrafStatisticsScreens, TooFewDataPoints) {
  Vendor v(2020, "1",
           {item("00001", "One month", {{el(2, 2), 9}}),
            item("00002", "All the same", {{el(1, 1), 4}, {el(2, 1), 4}, {el(3, 1), 4}})});
  GraphRun r = runGraph(v, {"1", "T"}, "h<Enter>h<Enter>x");
  ASSERT_GE(r.shots.size(), 4u);
  EXPECT_EQ(row(r.shots[1], 0), "Too Few Data Points" + std::string(21, ' '));
  EXPECT_EQ(row(r.shots[3], 0), "    ___Basic statistics____             ");
  EXPECT_EQ(row(r.shots[3], 1), "Too Few Data Points" + std::string(21, ' '));
}

TEST(HistgrafKeys, FindZeroFillsAndStaysUntilAnExistingNumber) {
  Vendor v(2020, "1",
           {item("00007", "Seven", {{0, 1}}), item("00123", "OneTwoThree", {{0, 2}}),
            item("00500", "FiveHundred", {{0, 3}})});
  // "9" is not current: the prompt again; "123" is found; then n goes on from there; F with
  // five digits needs no Enter; Backspace takes a digit back.
  GraphRun r = runGraph(v, {"1", "T"}, "f9<Enter>123<Enter>nF0<Backspace>00007X");
  EXPECT_EQ(r.outcome.status, 0) << r.outcome.err;
  std::vector<std::string> items;
  for (const GraphShot& s : r.shots) items.push_back(row(s, 23).substr(0, 11));
  ASSERT_GE(items.size(), 6u);
  EXPECT_EQ(items.back(), "Seven T    ");
  // The prompt on the item screen, then "Number not Current" and the prompt again.
  const GraphShot& retry = r.shots[3];
  std::string all;
  for (const std::string& t : retry.text) all += t + "\n";
  EXPECT_NE(all.find("Enter Control Number to locate: 9____"), std::string::npos) << all;
  EXPECT_NE(all.find("Number not Current"), std::string::npos);
  EXPECT_NE(all.find("Enter Control Number to locate: _____"), std::string::npos);
  bool found_123 = false, then_500 = false;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].rfind("OneTwoThree", 0) == 0) found_123 = true;
    if (found_123 && items[i].rfind("FiveHundred", 0) == 0) then_500 = true;
  }
  EXPECT_TRUE(found_123 && then_500);
}

TEST(HistgrafKeys, EscapeInTheFindPromptGoesBackToTheItemShown) {
  Vendor v(2020, "1", {item("00001", "One", {{0, 1}}), item("00002", "Two", {{0, 2}})});
  GraphRun r = runGraph(v, {"1", "T"}, "f4<Esc>nx");
  ASSERT_EQ(r.shots.size(), 5u);
  EXPECT_EQ(row(r.shots[3], 23).substr(0, 3), "One");
  EXPECT_EQ(row(r.shots[4], 23).substr(0, 3), "Two");
}

TEST(HistgrafFaults, AnEmptyIndexShowsThatThereIsNoItemAndLetsTheUserLeave) {
  Vendor v(2020, "3", {item("", "Gone from the item master", {{0, 4}})});
  GraphRun r = runGraph(v, {"3", "South"}, "NPH<Esc>");
  EXPECT_EQ(r.outcome.status, 0) << r.outcome.err;
  ASSERT_EQ(r.shots.size(), 4u);
  EXPECT_EQ(row(r.shots[0], 9).substr(4, 24), "No items in this history");
  EXPECT_EQ(r.shots[3].text, r.shots[0].text);
}

TEST(HistgrafFaults, WithoutATitleTheItemLineShowsTheStoreArgument) {
  Vendor v(2020, "4", {item("00001", "Widget", {{0, 4}})});
  GraphRun r = runGraph(v, {"4"}, "X");
  ASSERT_EQ(r.shots.size(), 1u);
  EXPECT_EQ(
      firstDifference(expectedItemScreen(item("00001", "Widget", {{0, 4}}), 2020, "4"), r.shots[0]),
      "");
}

TEST(HistgrafFaults, ARecordBeyondTheDataFileIsNotGraphed) {
  Vendor v(2020, "1", {item("00001", "One", {{0, 1}})});
  v.indexEntry("00002", 9);
  GraphRun r = runGraph(v, {"1", "T"}, "NNxx");
  EXPECT_EQ(r.outcome.status, 0) << r.outcome.err;
  ASSERT_GE(r.shots.size(), 2u);
  EXPECT_EQ(row(r.shots[1], 9).substr(4, 31), "History record 9 cannot be read");
}

TEST(HistgrafStart, RefusalsAndTheirStatus) {
  TempDir empty;
  corvasel_test::Run run;
  run.program = "histgraf";
  run.cwd = empty.path();
  EXPECT_EQ(corvasel_test::runProgram(run).status, 1);  // no arguments, no message

  run.args = {"1", "T"};
  run.keys = "x";
  corvasel_test::Outcome no_settings = corvasel_test::runProgram(run);
  EXPECT_EQ(no_settings.status, 1);
  EXPECT_EQ(no_settings.line(3).substr(0, 24), "Extract Sales data first");

  Vendor other(2020, "2", {item("00001", "x", {{0, 1}})});
  for (const char* store : {"5", "../2", "all"}) {
    GraphRun r = runGraph(other, {store, "T"}, "x");
    EXPECT_EQ(r.outcome.status, 1) << store;
    EXPECT_TRUE(r.shots.empty());
    // Shown until a key, on rows of its own: the key read sees it.
    ASSERT_EQ(r.screens.size(), 1u) << store;
    EXPECT_EQ(r.screens[0].rows[3].substr(0, 45), "Sorry, no data in file...Transfer data first ")
        << store;
    EXPECT_EQ(r.screens[0].rows[4].substr(0, 14), "Press any key ") << store;
  }
}

TEST(HistgrafStart, TheGraphicsSettingChoosesTheMode) {
  Vendor v(2020, "1", {item("00001", "One", {{0, 1}})});
  GraphRun none = runGraph(v, {"1", "T"}, "x", "none");
  EXPECT_EQ(none.outcome.status, 1);
  EXPECT_TRUE(none.shots.empty());
  ASSERT_FALSE(none.screens.empty());
  // On rows of its own (the frame's top row stays clear), saying what the wait is for.
  EXPECT_EQ(none.screens.back().rows[0], std::string(80, ' '));
  EXPECT_EQ(none.screens.back().rows[3].substr(0, 50),
            "Sorry, graphics requires CGA/EGA/VGA color Monitor");
  EXPECT_EQ(none.screens.back().rows[4].substr(0, 14), "Press any key ");

  GraphRun four = runGraph(v, {"1", "T"}, "x", "4");
  EXPECT_EQ(four.outcome.status, 0);
  ASSERT_EQ(four.shots.size(), 1u);
  EXPECT_EQ(four.shots[0].header, "@@ histgraf page 0 mode 4");
  EXPECT_EQ(four.shots[0].at(22, 167), 1);  // slot 1 keeps colour 1 of 4
  // Leaving the graph gives back the text screen the program started on: no graph text there.
  EXPECT_FALSE(four.outcome.shows("Stk#"));
}

}  // namespace
}  // namespace histgraf_test
