// shelflbl: the label sheet's layout and pages, and end to end the labels of an order in both
// orders, and a printer that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/order_file.h"
#include "storage/transaction.h"
#include "tests/support/shop.h"
#include "tools/shelflbl/label_sheet.h"

namespace {

using corvasel_test::Outcome;

// Moves on by one character after each match, so overlapping matches would count too.
size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(LabelSheet, ThreeAcrossSixLinesEachTenRowsAPage) {
  std::string printed;
  // The sheet hands its text to this function, and the result tells it whether the printer took
  // it.
  shelflbl::LabelSheet sheet([&](std::string_view text) {
    printed += text;
    return true;
  });
  // The description is longer than its column: 25 characters of it are printed and two blanks
  // follow, so the columns start at 0, 27 and 54. Prices are in hundredths and set right in 12
  // places, 123456 as 1,234.56 and -5 as -0.05.
  const shelflbl::Label hammer{"Claw Hammer Standard Size Extra Long", "HW-10000", "00101", 123456};
  const shelflbl::Label nail{"Nail", "N-1", "00102", -5};
  ASSERT_TRUE(sheet.add(hammer));
  ASSERT_TRUE(sheet.add(hammer));
  ASSERT_TRUE(sheet.add(nail));
  // The fourth label begins a second row, which is still incomplete when finish has to print it.
  ASSERT_TRUE(sheet.add(nail));
  ASSERT_TRUE(sheet.finish());
  EXPECT_EQ(printed,
            "Claw Hammer Standard Size  Claw Hammer Standard Size  Nail\r\n"
            "HW-10000                   HW-10000                   N-1\r\n"
            "00101                      00101                      00102\r\n"
            "    1,234.56                   1,234.56                      -0.05\r\n"
            "\r\n\r\n"
            "Nail\r\nN-1\r\n00102\r\n       -0.05\r\n\r\n\r\n");
  EXPECT_EQ(sheet.printed(), 4u);
  EXPECT_EQ(sheet.pages(), 1);

  // 31 labels: ten full rows on the first page, the 31st on a second.
  printed.clear();
  shelflbl::LabelSheet pages([&](std::string_view text) {
    printed += text;
    return true;
  });
  for (int i = 0; i < 31; ++i) ASSERT_TRUE(pages.add(nail));
  ASSERT_TRUE(pages.finish());
  EXPECT_EQ(pages.pages(), 2);
  // The form feed stands between pages, so two pages have one; another after the last page would
  // make it two.
  EXPECT_EQ(count(printed, "\f"), 1u);
  EXPECT_NE(printed.find("\r\n\fNail\r\n"), std::string::npos);
  EXPECT_EQ(count(printed.substr(0, printed.find('\f')), "\r\n"), 61u);  // 60 lines and "\r\n\f"
  EXPECT_NE(printed.substr(0, 1), "\f");

  // A printer that stops: the row it refused is not counted.
  int rows = 0;
  // Takes the first row and refuses the second.
  shelflbl::LabelSheet failing([&](std::string_view) { return ++rows < 2; });
  for (int i = 0; i < 5; ++i) failing.add(nail);
  // The third label completed the row that was accepted, and the fourth and fifth only wait. The
  // sixth completes the second row, so its add reports the refusal and the count stays at 3.
  EXPECT_FALSE(failing.add(nail));
  EXPECT_EQ(failing.printed(), 3u);
}

// GoogleTest builds a new fixture for each test, so the order and printer output of one test
// cannot reach another.
class ShelflblTest : public ::testing::Test {
 protected:
  // Order p4#2: lines in file order 00003 (B-2, 2 units), 00001 (C-1), a deleted line, 00002
  // 00005 with no units.
  void makeOrder() {
    // A failed ASSERT in here ends only makeOrder; the test that called it goes on.
    platform::Status status;
    auto dir = storage::DataDirectory::open(shop_.vendor(), &status);
    ASSERT_TRUE(dir) << status.message;
    auto order = common::OrderFile::create(*dir, common::orderNames("4", 2), &status);
    ASSERT_TRUE(order) << status.message;
    auto line = [](const char* control, const char* stock, const char* description, int units) {
      common::ItemRecord item = corvasel_test::item(control, stock, description);
      item.retail_price = 1999;
      common::OrderLine l = common::OrderLine::fromItem(item);
      l.setQuantity(units);
      return l;
    };
    uint32_t n = 0;
    ASSERT_TRUE(order->add(line("00003", "B-2", "Bolt", 2), &n));
    ASSERT_TRUE(order->add(line("00001", "C-1", "Clamp", 1), &n));
    ASSERT_TRUE(order->add(line("00004", "D-4", "Gone", 5), &n));
    // n holds the number of the line just added, so the removal must follow that add directly. The
    // line has five units, which would show up as "Gone" if deleted lines were printed.
    ASSERT_TRUE(order->remove(n));
    ASSERT_TRUE(order->add(line("00002", "A-3", "Anchor", 1), &n));
    ASSERT_TRUE(order->add(line("00005", "E-5", "None", 0), &n));
  }
  // The first lines of the labels printed, in print order.
  std::vector<std::string> descriptions() const {
    const std::string printed = corvasel_test::readFile(shop_.vendor() + "/printer.out");
    std::vector<std::string> found;
    // "Gone" and "None" are searched for as well, so that a label printed by mistake appears in
    // the result and fails the comparison.
    for (const char* d : {"Bolt", "Clamp", "Anchor", "Gone", "None"}) {
      for (size_t at = printed.find(d); at != std::string::npos; at = printed.find(d, at + 1)) {
        // The offset goes in front of the name because the search runs name by name, while the
        // caller wants the order on paper.
        found.push_back(std::to_string(at) + ":" + d);
      }
    }
    // Compares the offsets as numbers, with stoul stopping at the colon. As text, "100:Bolt" would
    // come before "27:Anchor".
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
      return std::stoul(a) < std::stoul(b);
    });
    for (std::string& f : found) f = f.substr(f.find(':') + 1);
    return found;
  }
  corvasel_test::Installation shop_;
};

TEST_F(ShelflblTest, OneLabelPerUnitInControlOrStockNumberOrder) {
  makeOrder();
  Outcome by_control = shop_.run("shelflbl", {"C", "2"}, "4<Enter>");
  ASSERT_EQ(by_control.status, 0) << by_control.screen << by_control.err;
  EXPECT_TRUE(by_control.shows("4 price labels printed for purchase order p4#2 (1 page)."))
      << by_control.screen;
  // The control numbers run 00001, 00002, 00003, and the quantities 1, 1 and 2 make the four
  // labels.
  EXPECT_EQ(descriptions(), (std::vector<std::string>{"Clamp", "Anchor", "Bolt", "Bolt"}));
  const std::string printed = corvasel_test::readFile(shop_.vendor() + "/printer.out");
  EXPECT_NE(printed.find("       19.99                      19.99"), std::string::npos);

  // Removed so that descriptions reads the labels of the second run alone.
  std::filesystem::remove(shop_.vendor() + "/printer.out");
  Outcome by_stock = shop_.run("shelflbl", {"s", "2"}, "4<Enter>");
  ASSERT_EQ(by_stock.status, 0) << by_stock.screen << by_stock.err;
  EXPECT_EQ(descriptions(), (std::vector<std::string>{"Anchor", "Bolt", "Bolt", "Clamp"}));
  EXPECT_FALSE(std::filesystem::exists(shop_.vendor() + "/sortwork.001"));
}

TEST_F(ShelflblTest, APrinterThatCannotBeWrittenIsTold) {
  makeOrder();
  // Calls runProgram directly to point the printer at a folder that does not exist, so that the
  // output file cannot be created.
  Outcome o = corvasel_test::runProgram(
      {.program = "shelflbl",
       .args = {"C", "2"},
       .keys = "4<Enter>",
       .cwd = shop_.vendor(),
       .env = {{"CORVASEL_PRINTER", shop_.path("no-such-folder/printer.out")}}});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.shows("The printer could not be written: 0 labels printed before it stopped."))
      << o.screen;
}

TEST_F(ShelflblTest, WrongArgumentsOrAMissingOrder) {
  EXPECT_EQ(shop_.run("shelflbl", {}).status, 1);
  EXPECT_EQ(shop_.run("shelflbl", {"X", "2"}).status, 1);
  Outcome missing = shop_.run("shelflbl", {"C", "2"}, "9<Enter>");
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.shows("Purchase order p9#2 does not exist.")) << missing.screen;
  // Looking for a missing order must not create its data file on the way.
  EXPECT_FALSE(std::filesystem::exists(shop_.vendor() + "/p9#2.dat"));
}

}  // namespace
