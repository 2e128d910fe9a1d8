// rcvorder: posts a purchase order's suggested lines on order, or receives its posted,
// back-ordered or missing lines into stock, or purges its deleted lines.
//
//   rcvorder letter store      letter P, R, B, ? or D (either case); store 1 to 5
//
// A line whose item is no longer in the item master becomes X whatever the letter. The whole
// run is one unit of work (see order_receiving.h).
#include <cctype>
#include <vector>

#include "batch/order_receiving.h"
#include "common/counts.h"
#include "platform/program.h"
#include "toolkit/console_kit.h"
#include "toolkit/text_values.h"

namespace {

using common::OrderStatus;

// What a letter does to the lines of one status and to store block n of their item.
enum class Effect { kPostOnOrder, kReceive, kPurge };
struct Mode {
  char letter;
  OrderStatus acts_on;
  Effect effect;
};
constexpr Mode kModes[] = {
    {'P', OrderStatus::kSuggested, Effect::kPostOnOrder},
    {'R', OrderStatus::kPosted, Effect::kReceive},
    {'B', OrderStatus::kBackOrder, Effect::kReceive},
    {'?', OrderStatus::kMissingBackOrder, Effect::kReceive},
    {'D', OrderStatus::kDeleted, Effect::kPurge},
};

// The mode of the letter's first character; none for any other letter (which only marks the
// lines whose item is gone).
const Mode* modeOf(const std::string& letter) {
  if (letter.empty()) return nullptr;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
  for (const Mode& m : kModes) {
    if (m.letter == c) return &m;
  }
  return nullptr;
}

// Step 6 for line n: true when the item record was changed (it is written when the run finishes).
bool processLine(receiving::ReceivingRun& run, const Mode* mode, int32_t today, uint32_t n,
                 common::OrderLine& line, common::ItemRecord& item) {
  if (mode == nullptr || line.statusValue() != mode->acts_on) return false;
  const int32_t q = line.quantityValue();
  common::StoreBlock& block = item.store(run.store);
  platform::Status status;
  switch (mode->effect) {
    case Effect::kPostOnOrder:
      line.setStatus(OrderStatus::kPosted);
      block.on_order = common::countAdd(block.on_order, q);
      block.orders_placed = common::countAdd(block.orders_placed, 1);
      status = run.order->write(n, line);
      block.last_order_date = today;
      break;
    case Effect::kReceive:
      block.on_order = common::countSub(block.on_order, q);
      block.on_hand = common::countAdd(block.on_hand, q);
      status = run.order->remove(n);
      break;
    case Effect::kPurge:
      block.on_order = common::countSub(block.on_order, q);
      block.orders_placed = common::countSub(block.orders_placed, 1);
      status = run.order->remove(n);
      break;
  }
  if (!status) receiving::failRun(run, status);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("rcvorder");
  const int32_t today = toolkit::todayValue();
  std::unique_ptr<receiving::ReceivingRun> run = receiving::openRun(argc, argv);
  const Mode* mode = modeOf(run->letter);
  {
    // Every live line's item is looked up, whatever the letter: a line whose item is gone is
    // marked.
    receiving::OrderWalk walk(*run, receiving::OrderWalk::Key::kControl,
                              [](const common::OrderLine&) { return true; });
    for (size_t k = 0; k < walk.size(); ++k) {
      const uint32_t n = walk.number(k);
      common::OrderLine line;
      if (!walk.line(k, &line)) continue;
      common::ItemRecord item;
      bool looked_up = false;
      const uint32_t item_number = walk.item(k, line, &item, &looked_up);
      if (item_number == 0) {
        line.setStatus(OrderStatus::kNotCurrent);
        if (platform::Status status = run->order->write(n, line); !status) {
          receiving::failRun(*run, status);
        }
        continue;
      }
      if (processLine(*run, mode, today, n, line, item)) run->changed[item_number] = item;
    }
  }  // the walk's lines and items go before the items changed are written
  receiving::finishRun(*run);
}
