// ordentry end to end: making a manual order, adding lines by control and stock number, the
// status codes every way round, quantities, deleting, stepping, help, and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/orders/order_fixture.h"

namespace order_test {
namespace {

using common::OrderLine;
using corvasel_test::Outcome;

const common::OrderNames kOrder = common::orderNames("1001", 1);
constexpr int kMessageRow = 23, kStatusRow = 24;

// The text of field 1 (the control number) on a screen snapshot.
std::string controlShown(const std::string& row4) { return columns(row4, 26, 5); }

class OrdentryTest : public ::testing::Test {
 protected:
  void SetUp() override { shop_.writeItems({item("00012"), item("00034"), item("00056")}); }
  Outcome enter(const std::string& keys) {
    return shop_.run("ordentry", {"1"}, "1001<Enter>" + keys);
  }
  std::vector<OrderLine> lines() {
    std::vector<OrderLine> out;
    for (const auto& l : shop_.orderLines(kOrder)) out.push_back(l.line);
    return out;
  }

  Shop shop_;
};

TEST_F(OrdentryTest, AMissingOrderIsMadeOnlyWhenTheUserSaysYes) {
  Outcome declined = enter("n");
  EXPECT_EQ(declined.status, 0);
  EXPECT_FALSE(shop_.exists(kOrder.records));
  EXPECT_FALSE(shop_.exists(kOrder.index));
  const std::vector<corvasel_test::Snapshot> shots = corvasel_test::snapshots(declined.screenlog);
  ASSERT_FALSE(shots.empty());
  EXPECT_EQ(shots.back().rows[18].substr(6, 55),
            "      Warning P.O. file p1001#1 does not exist!!!...   ");
  EXPECT_EQ(shots.back().rows[20].substr(6, 61),
            "Press <Y>es to create Manual Purchase Order named p1001#1 [N]");

  Outcome made = enter("Y<Esc>");
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(corvasel_test::readFile(shop_.path(kOrder.records)).size(), 10u);
  EXPECT_TRUE(shop_.exists(kOrder.index));
  EXPECT_TRUE(lines().empty());
  // The form is shown with the order's name in field 2.
  EXPECT_NE(rowsOf(made, 2).back().find("Purchase Order  [p1001#1      ]"), std::string::npos);
}

// A refused order number is told on two rows broken between words, inside the menu's frame
// (the last column stays free); the next answer leaves nothing of it behind.
TEST_F(OrdentryTest, TheOrderNumberRuleIsBrokenBetweenWordsAndClearedAfter) {
  Outcome o = shop_.run("ordentry", {"1"}, "1/2<Enter>1001<Enter>n");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<corvasel_test::Snapshot> shots = corvasel_test::snapshots(o.screenlog);
  const corvasel_test::Snapshot* refused = nullptr;
  for (const corvasel_test::Snapshot& shot : shots) {
    if (shot.rows[17].find("A purchase order number") != std::string::npos) refused = &shot;
  }
  ASSERT_NE(refused, nullptr);
  const std::string first = refused->rows[17], second = refused->rows[18];
  EXPECT_EQ(first.substr(0, 6), "      ");
  EXPECT_EQ(second.substr(0, 6), "      ");
  EXPECT_EQ(first[79], ' ');
  EXPECT_EQ(second[79], ' ');
  // Each row ends and begins at a word's edge, and the two hold the whole rule.
  const std::string a = first.substr(6, first.find_last_not_of(' ') - 5);
  const std::string b = second.substr(6, second.find_last_not_of(' ') - 5);
  EXPECT_EQ(a + " " + b,
            "A purchase order number is 1 to 6 letters or digits (no blanks or other signs).");
  // Accepted: the rows of the refusal are blank but for what the program shows next.
  EXPECT_EQ(shots.back().rows[17], std::string(80, ' '));
  EXPECT_EQ(shots.back().rows[18].find("gns"), std::string::npos);
}

TEST_F(OrdentryTest, LinesAreAddedFromTheItemMasterByControlNumber) {
  shop_.writeOrder(kOrder, {});
  Outcome o = enter(
      "<Enter>"         // a blank control number is refused
      "99<Enter><F1>"   // not in the item master
      "12<Enter>5<F1>"  // a new line of 5
      "34<Enter><F1>"   // a new line without a quantity is dropped
      "56<Enter>0<F1>"  // and so is one of 0
      "12<Enter>"       // the line of item 12 is loaded, not added again
      "<Esc>");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(anyRowShows(o, kMessageRow, "Enter Control Number or Press Function Key"));
  EXPECT_TRUE(anyRowShows(o, kMessageRow, "Invalid Number"));
  EXPECT_TRUE(anyRowShows(o, kStatusRow, "New record written to file"));
  const std::vector<OrderLine> saved = lines();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], line("00012", 5, ""));
  EXPECT_EQ(saved[0].quantity.str(), "     5");
  EXPECT_EQ(saved[0].cost.str(), "   150");
  // The line loaded again shows its quantity and money fields.
  const std::string row10 = rowsOf(o, 10).back();
  EXPECT_EQ(columns(row10, 26, 6), "5     ") << row10;  // edited left-aligned
  EXPECT_NE(rowsOf(o, 8).back().find("[     1.50]"), std::string::npos) << rowsOf(o, 8).back();
}

TEST_F(OrdentryTest, EveryStoredStatusAgainstEveryTypedCode) {
  const std::string stored_codes[] = {"P", "B", "?", "D", "X"};
  const std::string typed_codes[] = {"P", "B", "?", "D", "X", "p", "d", " ", "Z"};
  struct Expected {
    std::string control, stored, typed, result, message;
  };
  std::vector<OrderLine> order;
  std::vector<Expected> expected;
  const std::map<std::string, std::string> refusals = {
      {"X", "Change not allowed "},
      {"", "change not allowed"},
      {"B", "Item not yet posted [P] or [?]"},
      {"?", "Item not on back-order [B]"},
      {"D", "not previously posted [P],[B] or [?]"},
      {"P", "Invalid Change"},
      {"Z", "Invalid Order Status Code - see table below"}};
  std::string keys = "<F10>";
  for (const std::string& stored : stored_codes) {
    for (const std::string& typed : typed_codes) {
      char control[6];
      std::snprintf(control, sizeof control, "%05zu", order.size() + 1);
      order.push_back(line(control, 1, stored));
      std::string folded = typed == " " ? "" : std::string(1, std::toupper(typed[0]));
      const auto from = common::orderStatus(stored);
      const auto to = common::orderStatus(folded);
      const bool taken = to && common::entryScreenAllows(*from, *to);
      expected.push_back(
          {control, stored, typed, taken ? folded : stored, taken ? "" : refusals.at(folded)});
      keys += typed + "<Tab><F10>";
    }
  }
  // Lines of blank status: the status field cannot be entered, the keys go to the quantity.
  for (const std::string blank : {"", " "}) {
    char control[6];
    std::snprintf(control, sizeof control, "%05zu", order.size() + 1);
    order.push_back(line(control, 1, blank));
    expected.push_back({control, blank, "P", blank, ""});
    keys += "P<Tab><F10>";
  }
  shop_.writeOrder(kOrder, order);
  Outcome o = enter(keys + "<Esc>");
  ASSERT_EQ(o.status, 0) << o.err;
  // The message each line left on the screen: the last one shown while it was on screen.
  std::map<std::string, std::string> message_of;
  for (const auto& shot : corvasel_test::snapshots(o.screenlog)) {
    message_of[controlShown(shot.rows[4])] = shot.rows[kMessageRow].substr(2);
  }
  const std::vector<OrderLine> after = lines();
  ASSERT_EQ(after.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    const std::string label = "stored [" + e.stored + "] typed [" + e.typed + "]";
    EXPECT_EQ(after[i].status.str(), e.result) << label;
    if (!e.stored.empty() && e.stored != " ") {
      const std::string shown = message_of[e.control];
      EXPECT_EQ(shown.substr(0, shown.find_last_not_of(' ') + 1),
                e.message.substr(0, e.message.find_last_not_of(' ') + 1))
          << label;
    }
    EXPECT_EQ(after[i].quantity.str(), "     1") << label;  // the quantity never changes here
  }
}

TEST_F(OrdentryTest, QuantitiesOfUnpostedLinesAndDeleting) {
  shop_.writeOrder(kOrder, {line("00012", 3, ""), line("00034", 4, "P"), line("00056", 6, " ")});
  Outcome o = enter(
      "<F10>0<Tab>"    // a loaded line cannot be emptied
      "7<F10>"         // its quantity changed
      "<F7><F7>"       // a posted line is not deleted
      "<F7>x"          // any other key cancels
      "<F10><F7><F7>"  // a line of blank status is deleted
      "<Esc>");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(anyRowShows(o, kMessageRow, "Use F7 to Delete record"));
  EXPECT_TRUE(anyRowShows(o, kMessageRow, "Verify delete with F7"));
  EXPECT_TRUE(anyRowShows(o, kStatusRow, "Item is Posted ... use [D]"));
  EXPECT_TRUE(anyRowShows(o, kStatusRow, "Delete cancelled     "));
  const std::vector<OrderLine> after = lines();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], line("00012", 7, ""));
  EXPECT_EQ(after[1], line("00034", 4, "P"));
  // The deleted line keeps its place in the record file with the deletion mark.
  const std::string bytes = corvasel_test::readFile(shop_.path(kOrder.records));
  ASSERT_EQ(bytes.size(), 10u + 3 * 83);
  EXPECT_EQ(bytes.substr(10 + 2 * 83, 2), "\xFF\xFF");
}

TEST_F(OrdentryTest, StepsThroughTheOrderInControlNumberOrder) {
  shop_.writeOrder(kOrder, {line("00034", 1, ""), line("00012", 2, ""), line("00056", 3, "")});
  Outcome o = enter("<F10><F10><F10><F10><F9><F9><F9><F9><Esc>");
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<std::string> shown;
  for (const auto& shot : corvasel_test::snapshots(o.screenlog)) {
    std::string message = shot.rows[kMessageRow].substr(2);
    message.erase(message.find_last_not_of(' ') + 1);
    shown.push_back(controlShown(shot.rows[4]) + (message.empty() ? "" : " " + message));
  }
  // The chooser's five keys come first, then the form starts empty.
  const std::vector<std::string> expected = {"     ",
                                             "00012",
                                             "00034",
                                             "00056",
                                             "00056 End of PO file",
                                             "00034",
                                             "00012",
                                             "00012 Beginning of PO file",
                                             "00012 Beginning of PO file"};
  ASSERT_GE(shown.size(), 5 + expected.size());
  EXPECT_EQ(std::vector<std::string>(shown.begin() + 5, shown.begin() + 5 + expected.size()),
            expected);
}

TEST_F(OrdentryTest, ItemsFoundByStockNumber) {
  shop_.writeOrder(kOrder, {line("00034", 1, "P")});
  Outcome o = enter(
      "<F4>S00056<Enter>2<F1>"     // a new line started from the item found
      "<F4>NOPE<Enter>"            // no such stock number
      "<F4>S00034<Enter>"          // the item's line on the order is loaded
      "<F4>S00012<F9>"             // a function key ends the input: the line keeps its stock number
      "<F1>12<Enter>3<F4><Esc>");  // saved before the lookup, once
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(anyRowShows(o, kStatusRow, "Enter Stock Number..."));
  EXPECT_TRUE(anyRowShows(o, kMessageRow, "Invalid Stock Number"));
  EXPECT_TRUE(anyRowShows(o, kMessageRow, "Press Function key again"));
  EXPECT_EQ(lines(), (std::vector<OrderLine>{line("00012", 3, ""), line("00034", 1, "P"),
                                             line("00056", 2, "")}));
}

// The first character typed replaces the text shown, in the control number after a refusal and
// in the stock number of F4, as on the sales entry screen.
TEST_F(OrdentryTest, TypingReplacesTheNumberShown) {
  common::ItemRecord pb = item("00078"), ip = item("00090");
  pb.stock_number.set("PB-2");
  ip.stock_number.set("IP-GW");
  shop_.writeItems({item("00012"), item("00034"), pb, ip});
  struct Case {
    const char* what;
    std::string keys;
    OrderLine added;
  };
  const Case cases[] = {
      {"control number after Invalid Number", "777<Enter>34<Enter>3<F1><Esc>", line("00034", 3, "")},
      {"control number after two refusals", "777<Enter>778<Enter>34<Enter>3<F1><Esc>",
       line("00034", 3, "")},
      {"control number after a refusal and an invalid key", "777<Enter><F3>34<Enter>3<F1><Esc>",
       line("00034", 3, "")},
      {"control number after a refusal and the arrows", "777<Enter><Up><Down>34<Enter>3<F1><Esc>",
       line("00034", 3, "")},
      {"control number after a refusal and F1", "777<Enter><F1>34<Enter>3<F1><Esc>",
       line("00034", 3, "")},
      {"stock number over a longer one", "90<Enter><F4>PB-2<Enter>4<F1><Esc>", line("00078", 4, "")},
      {"stock number after a lookup", "<F4>IP-GW<Enter><F4>PB-2<Enter>5<F1><Esc>",
       line("00078", 5, "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : {kOrder.records, kOrder.index}) {
      std::filesystem::remove(shop_.path(name));
    }
    shop_.writeOrder(kOrder, {});
    Outcome o = enter(c.keys);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_FALSE(anyRowShows(o, kMessageRow, "Invalid Stock Number"));
    std::vector<OrderLine> saved = lines();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].controlKey(), c.added.controlKey());
    EXPECT_EQ(saved[0].quantity, c.added.quantity);
  }
}

TEST_F(OrdentryTest, HelpTopicsOfTheThreeFields) {
  shop_.writeOrder(kOrder, {line("00012", 1, ""), line("00034", 1, "P")});
  Outcome o = enter("<F2>x<F10><F2>x<F10><F2>x<Esc>");
  ASSERT_EQ(o.status, 0) << o.err;
  std::string topics;
  for (const auto& shot : corvasel_test::snapshots(o.screenlog)) {
    for (const char* title : {"PURCHASE ORDER ENTRY", "STATUS CODE", "QUANTITY"}) {
      for (const std::string& row : shot.rows) {
        if (row.find(title) != std::string::npos) {
          topics += std::string(title) + ";";
          break;
        }
      }
    }
  }
  EXPECT_NE(topics.find("PURCHASE ORDER ENTRY;QUANTITY;STATUS CODE;"), std::string::npos) << topics;
}

TEST_F(OrdentryTest, OtherKeysThatEndTheFormAreNotFunctions) {
  shop_.writeOrder(kOrder, {line("00012", 1, "")});
  Outcome o = enter("<F10><F3><Esc>");
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(anyRowShows(o, kMessageRow, "Invalid Function Key"));
}

TEST_F(OrdentryTest, RefusalsBeforeTheScreen) {
  // No argument, and a store that does not exist.
  EXPECT_EQ(shop_.run("ordentry", {}, "").status, 1);
  Outcome bad_store = shop_.run("ordentry", {"7"}, "<Enter>");
  EXPECT_EQ(bad_store.status, 1);
  EXPECT_TRUE(bad_store.shows("There is no store \"7\": stores are 1 to 5")) << bad_store.screen;

  // Order numbers that are not letters or digits are asked again; nothing is made anywhere.
  const std::filesystem::path installation = std::filesystem::path(shop_.vendor()).parent_path();
  auto everything = [&] {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(installation)) {
      names.insert(e.path().string());
    }
    return names;
  };
  const std::set<std::string> before = everything();
  Outcome refused = shop_.run("ordentry", {"1"}, "../x<Enter>/<Enter>a b<Enter>..<Enter><Esc>");
  EXPECT_EQ(refused.status, 0);
  EXPECT_TRUE(anyRowShows(refused, 17, "letters or digits"));
  EXPECT_EQ(everything(), before);

  // The item master is required.
  shop_.writeOrder(kOrder, {});
  std::filesystem::remove(shop_.path("datafile.dat"));
  Outcome no_master = enter("");
  EXPECT_NE(no_master.status, 0);
  EXPECT_NE(no_master.err.find("Error ts006: "), std::string::npos) << no_master.err;
}

}  // namespace
}  // namespace order_test
