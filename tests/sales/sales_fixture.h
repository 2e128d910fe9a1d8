// Fixtures of the sales program tests: an installation made by setup, its item master and sales
// transaction files written and read back through the suite's own file classes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/item_record.h"
#include "common/sales_file.h"
#include "tests/support/shop.h"

namespace sales_test {

// "00042" for 42.
std::string controlNumber(int n);

// A stocked item: control number, stock number, retail price; store `store` holds `on_hand`.
common::ItemRecord stockedItem(const std::string& control, const std::string& stock, int32_t retail,
                               int store = 1, uint16_t on_hand = 0);

// A sales line of an item as tillin stores it: previous on hand, new on hand, units sold.
common::SalesLine saleOf(const common::ItemRecord& item, int store, int32_t units);

class Shop {
 public:
  Shop() = default;
  const std::string& vendor() const { return vendor_; }
  std::string file(const std::string& name) const { return vendor_ + "/" + name; }

  // Makes the item master anew with these records (deleted ones too), indexes and all.
  void writeItems(const std::vector<common::ItemRecord>& items) const;
  std::vector<common::ItemRecord> items() const { return corvasel_test::readItems(vendor_); }
  // Makes store `store`'s sales file anew with these lines, in this order.
  void writeSales(int store, const std::vector<common::SalesLine>& lines) const;
  // The lines of the store's record file in record order.
  std::vector<common::SalesLine> sales(int store) const;
  bool hasSalesFiles(int store) const;
  // What the programs printed (CORVASEL_PRINTER of the harness).
  std::string printed() const;

  corvasel_test::Outcome run(const std::string& program, const std::vector<std::string>& args,
                             const std::string& keys = "<Enter>") const;
  // Runs it without a key script (its console output passes through to the standard output),
  // killed after `kill_after_ms` when that is above 0.
  corvasel_test::Outcome batch(const std::string& program, const std::vector<std::string>& args,
                               int kill_after_ms = 0) const;

  // The bytes of these files of the vendor directory by name; absent files left out.
  using Files = std::map<std::string, std::string>;
  Files snapshot(const std::vector<std::string>& names) const;
  // Puts the files of `names` back as `files` has them (removing those it leaves out).
  void restore(const std::vector<std::string>& names, const Files& files) const;

 private:
  corvasel_test::Installation installation_;
  std::string vendor_ = installation_.vendor();
};

}  // namespace sales_test
