// cntform: the counting form of one store on the printer - a line per item with stock figures in
// that store and a box for the counted quantity - then a summary page with the store's sales and
// inventory at cost and at retail.
//
//   cntform STORE C|S      STORE 1-5; C: control-number order, S: stock-number order (either
//                          case); any other letter prints the summary page alone
//
// It asks no questions. Nothing is written to any file.
#include <cstdint>
#include <memory>
#include <string>

#include "common/exit_status.h"
#include "common/item_record.h"
#include "common/store_titles.h"
#include "platform/console.h"
#include "platform/program.h"
#include "reports/item_walk.h"
#include "reports/report_values.h"
#include "storage/transaction.h"
#include "toolkit/console_kit.h"
#include "toolkit/print_stream.h"
#include "toolkit/text_values.h"

namespace {

// The program's texts.
constexpr char kUsage[] = "\nUsage: cntform [store 1 thru 5] [C or S] ";
constexpr char kInvalidStore[] = "invalid store code -- use [store number 1 thru %2d]";

constexpr char kPageBreak[] = "\r\n\f";
constexpr char kPageHeader[] =
    "\r%-s       COUNTING FORM LISTING: %15s    Page %d"
    "\r\nControl   D e s c r i p t i o n     Stock#    Retail Price Count OnHnd MinSk/MaxSk "
    "OnOrd Rk  Vendor Name"
    "\r\n=======   =====================     ======    ============ ===== ===== ===== ===== "
    "===== ==  ===========";
// An item's line: "\r\n%5s %-29s%12s%11s [   ] %5u %5u/%5u %5u  %1s %12s" (itemLine builds it
// as printf would).
constexpr char kSummary[] =
    "\r\n\f  %-s               SUMMARY PAGE TOTALS:%15s \r\n\n"
    "    Current Sales - Cost       = %16s     Cost of Year to Date Sales    = %16s\r\n"
    "    Current Sales - Retail     = %16s     Retail  Year to Date Sales    = %16s\r\n\n"
    "    Inventory on Hand - Cost   = %16s        Inventory on Hand - Retail = %16s\r\n\n"
    "    Minimum Inventory - Cost   = %16s\r\n"
    "    Minimum Inventory - Retail = %16s\r\n\n"
    "    Maximum Inventory - Cost   = %16s\r\n"
    "    Maximum Inventory - Retail = %16s\r\n\n"
    "Open Purchase Orders at Cost   = %16s\r"
    "\r\n\f";

constexpr int kLastLine = 58;  // an item listed past this starts a page
using common::kStatusOk;
using common::kStatusFailed;

using common::ItemRecord;
using common::StoreBlock;

using reports::money;
using reports::plus32;

// A store quantity at one price, summed over the listed items in 32 bits.
struct Total {
  int32_t sum = 0;
  void add(uint16_t quantity, int32_t price) {
    sum = plus32(sum, reports::times32(quantity, price));
  }
  std::string text() const { return money(sum, 16); }
};

struct Totals {
  Total current_cost, ytd_cost, current_retail, ytd_retail;
  Total on_hand_cost, on_hand_retail, minimum_cost, minimum_retail;
  Total maximum_cost, maximum_retail, on_order_cost;
};

// The printed line of an item in store block `s` (a line an item of the store): built directly,
// not through a printf.
void itemLine(const ItemRecord& item, const StoreBlock& s, std::string* out) {
  out->assign("\r\n");
  toolkit::appendPadded(out, item.control_number.view(), 5, false);
  out->push_back(' ');
  toolkit::appendPadded(out, item.description.view(), 29, true);
  toolkit::appendPadded(out, item.stock_number.view(), 12, false);
  toolkit::appendPadded(out, money(item.retail_price, 11), 11, false);
  out->append(" [   ] ");
  toolkit::appendNumber(out, s.on_hand, 5);
  out->push_back(' ');
  toolkit::appendNumber(out, s.reorder_point, 5);
  out->push_back('/');
  toolkit::appendNumber(out, s.stock_level, 5);
  out->push_back(' ');
  toolkit::appendNumber(out, s.on_order, 5);
  out->append("  ");
  toolkit::appendPadded(out, s.sort_code.view(), 1, false);
  out->push_back(' ');
  toolkit::appendPadded(out, item.vendor_name.view(), 12, false);
}

class CountingForm {
 public:
  CountingForm(int store, std::string title, std::string date)
      : store_(store), title_(std::move(title)), date_(std::move(date)) {}

  // Prints the item's line (and a page header before it); false at the first text the printer
  // stream refused.
  bool item(const ItemRecord& item) {
    const StoreBlock& s = item.store(store_);
    if (s.ytd_sold == 0 && s.on_hand == 0 && s.reorder_point == 0 && s.stock_level == 0 &&
        s.on_order == 0) {
      return true;
    }
    if (line_ > kLastLine) {
      line_ = 0;
      if (page_ > 0 && !toolkit::printText(kPageBreak)) return false;
      ++page_;
      if (!toolkit::printFormatted(kPageHeader, date_.c_str(), title_.c_str(), page_)) {
        return false;
      }
    }
    ++line_;
    itemLine(item, s, &text_);
    if (!toolkit::printText(text_)) return false;
    totals_.current_cost.add(s.period_sales, item.cost);
    totals_.ytd_cost.add(s.ytd_sold, item.cost);
    totals_.current_retail.add(s.period_sales, item.retail_price);
    totals_.ytd_retail.add(s.ytd_sold, item.retail_price);
    totals_.on_hand_cost.add(s.on_hand, item.cost);
    totals_.on_hand_retail.add(s.on_hand, item.retail_price);
    totals_.minimum_cost.add(s.reorder_point, item.cost);
    totals_.minimum_retail.add(s.reorder_point, item.retail_price);
    totals_.maximum_cost.add(s.stock_level, item.cost);
    totals_.maximum_retail.add(s.stock_level, item.retail_price);
    totals_.on_order_cost.add(s.on_order, item.cost);
    return true;
  }

  // Always printed, without line counting; false when the printer stream refused it.
  bool summaryPage() const {
    const Totals& t = totals_;
    return toolkit::printFormatted(
        kSummary, date_.c_str(), title_.c_str(), t.current_cost.text().c_str(),
        t.ytd_cost.text().c_str(), t.current_retail.text().c_str(), t.ytd_retail.text().c_str(),
        t.on_hand_cost.text().c_str(), t.on_hand_retail.text().c_str(),
        t.minimum_cost.text().c_str(), t.minimum_retail.text().c_str(),
        t.maximum_cost.text().c_str(), t.maximum_retail.text().c_str(),
        t.on_order_cost.text().c_str());
  }

 private:
  int store_;
  std::string title_;
  std::string date_;
  int line_ = kLastLine + 1;  // the first item listed starts page 1
  int page_ = 0;
  Totals totals_;
  std::string text_;  // the line being printed (its room kept from line to line)
};

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("cntform");
  if (argc < 2) return kStatusFailed;
  // A store without an order letter: the letter is not there to be read.
  if (argc < 3) {
    platform::conWrite(kUsage);
    toolkit::pause();
    return kStatusFailed;
  }
  const int32_t store = toolkit::decimalValue(argv[1]);
  const platform::Result<std::string> title = common::requiredStoreTitle(static_cast<int>(store));
  if (!title) return kStatusFailed;
  if (store < 1 || store > common::kStoreCount) {
    platform::conPrintf(kInvalidStore, common::kStoreCount);
    return kStatusFailed;
  }
  const std::string date = toolkit::dateText(toolkit::todayValue(), toolkit::DateForm::kLong);
  CountingForm form(store, *title, date);
  const reports::ItemOrder order = reports::itemOrder(argv[2]);
  if (order != reports::ItemOrder::kNone) {
    platform::Status status;
    std::unique_ptr<reports::ItemWalk> walk =
        reports::ItemWalk::open(storage::currentDataDirectory(), order, &status);
    if (!walk) reports::itemMasterUnreadable(status);
    ItemRecord item;
    for (bool done = false;;) {
      status = walk->next(&item, &done);
      if (!status) reports::itemMasterUnreadable(status);
      if (done) break;
      if (!form.item(item)) return toolkit::printFailed();
    }
  }
  if (!form.summaryPage()) return toolkit::printFailed();
  return kStatusOk;
}
