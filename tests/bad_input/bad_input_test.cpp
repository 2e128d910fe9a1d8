// Bad input, program by program: every refusal is told (with the limit or the reason it breaks)
// and leaves every file of the installation as it was, none made and none removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/orders/order_fixture.h"

namespace bad_input_test {
namespace {

namespace fs = std::filesystem;
using corvasel_test::Outcome;

const common::OrderNames kOrder = common::orderNames("1001", 1);

// Every file under `root` with its bytes.
std::map<std::string, std::string> filesUnder(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    files[name] = e.is_regular_file() ? corvasel_test::readFile(e.path().string()) : "<folder>";
  }
  return files;
}

// The names of the files that differ between two such maps (made, removed or changed).
std::string changed(const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after) {
  std::string names;
  for (const auto& [name, bytes] : before) {
    const auto found = after.find(name);
    if (found == after.end()) names += " removed " + name;
    else if (found->second != bytes) names += " changed " + name;
  }
  for (const auto& [name, bytes] : after) {
    if (!before.contains(name)) names += " made " + name;
  }
  return names;
}

struct Case {
  const char* label;
  std::string program;
  std::vector<std::string> args;
  std::string keys;      // key script; empty: no key script (console output on stdout)
  bool in_installation;  // run in the installation directory, else in the vendor directory
  std::string message;   // told on the screen or the standard streams
};

TEST(BadInput, EachIsRefusedWithItsReasonAndNothingIsStored) {
  order_test::Shop shop;
  common::ItemRecord costly = order_test::item("00090");
  costly.cost = 1000000;  // 10,000.00: more than the order line's 6 digits hold
  common::ItemRecord dear = order_test::item("00091");
  dear.retail_price = 1234567;
  shop.writeItems({order_test::item("00012"), costly, dear});
  shop.writeOrder(kOrder, {order_test::line("00012", 40000, "")});  // a damaged quantity
  const std::string root = fs::canonical(shop.vendor() + "/..").string();
  const auto csv = [&](const std::string& name, const std::string& text) {
    corvasel_test::writeFile(root + "/" + name, text);
    return "../" + name;
  };
  const std::string control_path = csv("path.csv", "control_number,description\r\n../x,Path\r\n");
  const std::string letters = csv("letters.csv", "control_number\r\n12a\r\n");
  const std::string twice =
      csv("twice.csv", "control_number,description\r\n7,First\r\n8,Other\r\n00007,Second\r\n");
  const std::string big = csv("big.csv", "control_number,cost,s3_on_hand\r\n7,1.00,40000\r\n");
  const std::string order_prompt = "1001<Enter>";
  const std::string kQuantity = "Quantity must be 1 to 32767";
  const std::string kPrice = "Item's price is too large for an order line";
  const std::string kVendor = "Invalid vendor directory: ";

  const Case cases[] = {
      {"import: a path for a control number", "itemedit", {"--import", control_path}, "", false,
       "line 2: control_number: a control number is 1 to 5 digits (\"../x\")"},
      {"import: letters in a control number", "itemedit", {"--import", letters}, "", false,
       "line 2: control_number: a control number is 1 to 5 digits (\"12a\")"},
      {"import: one item on two rows", "itemedit", {"--import", twice}, "", false,
       "line 4: control_number: 00007 is on line 2 already"},
      {"import: a count beyond 16 signed bits", "itemedit", {"--import", big}, "", false,
       "line 2: s3_on_hand: a count cannot be above 32767 (\"40000\")"},
      {"ordentry: a negative quantity", "ordentry", {"1"},
       order_prompt + "12<Enter>-5<F1><Esc><Esc>", false, kQuantity},
      {"ordentry: a quantity beyond 32767", "ordentry", {"1"},
       order_prompt + "12<Enter>70000<F10><Esc><Esc>", false, kQuantity},
      {"ordentry: a quantity left with Escape", "ordentry", {"1"},
       order_prompt + "12<Enter>32768<Esc><Esc>", false,
       "Not saved: Quantity must be 1 to 32767 - Esc again leaves without it"},
      {"ordentry: a cost too large for the line", "ordentry", {"1"},
       order_prompt + "90<Enter>3<F1><Esc>", false, kPrice},
      {"ordentry: a retail price too large for the line", "ordentry", {"1"},
       order_prompt + "<F4>S00091<Enter>3<F1><Esc>", false, kPrice},
      {"frontdsk: a vendor directory outside", "frontdsk", {"../x"}, "<Enter><Esc>", true,
       kVendor + "\"../x\""},
      {"frontdsk: no vendor directory name", "frontdsk", {""}, "<Enter><Esc>", true,
       kVendor + "\"\""},
      {"frontdsk: an absolute vendor directory", "frontdsk", {root + "/INVNTORY"}, "<Enter><Esc>",
       true, kVendor + "\"" + root},
      {"frontdsk: a vendor directory below another", "frontdsk", {"INVNTORY/history"},
       "<Enter><Esc>", true, kVendor + "\"INVNTORY/history\""},
      {"frontdsk: the installation itself", "frontdsk", {".."}, "<Enter><Esc>", true,
       kVendor + "\"..\""},
      {"ordprint: an index that is not there", "ordprint",
       {"C", "1", kOrder.display, "stray.ndx", kOrder.records}, "<Enter>", false,
       "The index stray.ndx of the purchase order is missing"},
      {"ordprint: a record file that is not there", "ordprint",
       {"C", "1", kOrder.display, kOrder.index, "stray.dat"}, "<Enter>", false,
       "Can't find P.O. File named: " + kOrder.display},
      {"shelflbl: a line beyond 32767 units", "shelflbl", {"C", "1"}, order_prompt + "<Enter>",
       false, "Item 00012 orders 40000 units, more than 32767 labels for one line"},
      {"histxfer: an empty store", "histxfer", {"", "r"}, "2026<Enter><Enter>", false,
       "There is no store \"\": the store is 1 to 5 or ALL"},
      {"histxfer: store 0", "histxfer", {"0", "r"}, "2026<Enter><Enter>", false,
       "There is no store \"0\""},
      {"histxfer: store -1", "histxfer", {"-1", "r"}, "2026<Enter><Enter>", false,
       "There is no store \"-1\""},
      {"histxfer: all in small letters", "histxfer", {"all", "r"}, "2026<Enter><Enter>", false,
       "There is no store \"all\""},
  };
  // The folder that holds the installation is watched too: a name that leads out of the
  // installation makes its files there. Printing goes there, so a refusal that printed shows.
  const std::string outside = fs::path(root).parent_path().string();
  const std::string printer = outside + "/printer.out";
  for (const Case& c : cases) {
    fs::remove(printer);
    const std::map<std::string, std::string> before = filesUnder(outside);
    const Outcome o = corvasel_test::runProgram(
        {.program = c.program,
         .args = c.args,
         .keys = c.keys,
         .use_keys = !c.keys.empty(),
         .cwd = c.in_installation ? root : shop.vendor(),
         .env = {{"CORVASEL_PRINTER", printer}}});
    EXPECT_NE(o.status, 99) << c.label << ": the key script ran out\n" << o.screen;
    const std::string told = o.out + o.err + o.screen + o.screenlog;
    EXPECT_NE(told.find(c.message), std::string::npos)
        << c.label << ": status " << o.status << "\n"
        << o.out << o.err << o.screen;
    EXPECT_EQ(changed(before, filesUnder(outside)), "") << c.label;
  }
  // The order still holds its one line, the item master its three items.
  EXPECT_EQ(shop.orderLines(kOrder).size(), 1u);
  EXPECT_EQ(shop.items().size(), 3u);
}

}  // namespace
}  // namespace bad_input_test
