// Fixtures of the histgraf tests: a vendor directory with history files made through the
// history file layer, the graph log read back, and the item screen as drawn by the rules of
// the graph, to compare with what the program drew.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/history_file.h"
#include "tests/support/harness.h"

namespace histgraf_test {

struct Item {
  std::string control_number;  // key of the control-number index ("" = not in it)
  std::string description, stock_number, vendor_name;
  std::array<uint16_t, 60> sales{};  // as stored
};

// Item with the given (element, value) pairs of unit sales.
Item item(const std::string& control, const std::string& description,
          std::vector<std::pair<int, uint16_t>> sales = {});

// Writes CORVASEL.GPH (unless first_year is 0) and the history of `store` into the vendor
// directory `path`, one record and control-number index entry per item.
void writeHistory(const std::string& path, int first_year, const std::string& store,
                  const std::vector<Item>& items);

// A vendor directory with CORVASEL.GPH (unless first_year is 0) and the history of `store`.
class Vendor {
 public:
  Vendor(int first_year, const std::string& store, const std::vector<Item>& items);
  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& name) const { return dir_ / name; }
  // Adds an entry to the control-number index that points at record `n`.
  void indexEntry(const std::string& control, uint32_t n) const;

 private:
  corvasel_test::TempDir dir_;
  std::string store_;
};

// One snapshot of the graph log.
struct GraphShot {
  std::string header;               // "@@ histgraf page 0 mode 13"
  std::vector<std::string> pixels;  // 200 rows of 320 hex digits
  std::vector<std::string> text;    // 25 rows of 40 characters (UTF-8)
  int at(int x, int y) const;       // palette index
};
std::vector<GraphShot> graphShots(const std::string& log);

// Runs histgraf in the vendor directory with a key script, its graph log kept.
struct GraphRun {
  corvasel_test::Outcome outcome;
  std::vector<GraphShot> shots;
  std::vector<corvasel_test::Snapshot> screens;  // the text-mode screen log
};
GraphRun runGraph(const Vendor& vendor, const std::vector<std::string>& args,
                  const std::string& keys, const std::string& graphics = "16");

// The item screen of `it` as the rules of the graph draw it.
GraphShot expectedItemScreen(const Item& it, int first_year, const std::string& title);

// The first pixel (x, y) where two shots differ, as text; "" when they are the same.
std::string firstDifference(const GraphShot& expected, const GraphShot& actual);

}  // namespace histgraf_test
