/*
 * Builds the made-up contents of a demo shop: the store titles and a list of stocked items with
 * prices and sales. demoItems seeds one Generator and hands it to demoItem for each index in turn.
 * The index alone fixes an item's department, product, variant and numbers, while the generator
 * supplies its vendor, prices, dates and quantities. The draws form one sequence, so adding or
 * removing one changes the values drawn after it.
 */
#include "tools/setup/demo_data.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace setup {

namespace {

// splitmix64: small, fast and the same on every machine.
class Generator {
 public:
  explicit Generator(uint64_t seed) : state_(seed) {}
  // Steps the state by an odd constant, wrapping at 64 bits, and returns a scrambled copy. The
  // state itself stays a plain counter, so it cannot fall into a short cycle.
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A whole number from low to high, both included.
  int between(int low, int high) {
    // between(2, 12) takes the remainder by 11, 0 to 10, and adds 2. low must not exceed high:
    // with high one below low the divisor would be zero.
    return low + static_cast<int>(next() % static_cast<uint64_t>(high - low + 1));
  }
  bool chance(int percent) { return between(1, 100) <= percent; }

 private:
  uint64_t state_;
};

// demoItem's index ranges (0 to 2, % 8, % 5) match these array sizes. An entry with fewer texts
// would still compile, leaving null pointers there.
struct Department {
  const char* code;    // item code, at most 3 characters
  const char* prefix;  // stock number prefix
  const char* vendors[3];
  int cost_low, cost_high;  // cents
  int case_quantities[3];
  const char* products[8];
  const char* variants[5];
};

constexpr Department kDepartments[] = {
    {"HW",
     "HW",
     {"ACME TOOL", "HANDYCO", "IRONSIDE"},
     350,
     4500,
     {1, 6, 12},
     {"Claw Hammer", "Tape Measure", "Utility Knife", "Screwdriver Set", "Adjustable Wrench",
      "Hand Saw", "Pliers", "Level"},
     {"Standard", "Pro", "Compact", "Heavy Duty", "Deluxe"}},
    {"FS",
     "FS",
     {"SUREFAST", "BOLTWORKS", "HANDYCO"},
     79,
     1299,
     {10, 25, 50},
     {"Wood Screws", "Drywall Screws", "Hex Bolts", "Wing Nuts", "Flat Washers", "Anchors",
      "Finish Nails", "Hooks"},
     {"1 in", "1-1/2 in", "2 in", "3 in", "Assorted"}},
    {"PL",
     "PL",
     {"PLUMBRITE", "AQUAFLOW", "NORTHWIND"},
     199,
     8900,
     {1, 4, 12},
     {"Faucet Washer Kit", "PVC Elbow", "Copper Tee", "Drain Plunger", "Shower Head", "Pipe Wrench",
      "Teflon Tape", "Sink Trap"},
     {"1/2 in", "3/4 in", "1 in", "Chrome", "White"}},
    {"EL",
     "EL",
     {"BRIGHTLITE", "VOLTEX", "NORTHWIND"},
     129,
     6500,
     {1, 10, 24},
     {"Light Bulb", "Extension Cord", "Wall Switch", "Outlet Cover", "Wire Nuts", "Flashlight",
      "Batteries AA", "Power Strip"},
     {"White", "Ivory", "6 ft", "12 ft", "4 Pack"}},
    {"PT",
     "PT",
     {"PAINTPRO", "COLORMAX", "BRUSHCO"},
     249,
     5200,
     {1, 4, 6},
     {"Interior Paint", "Exterior Paint", "Paint Roller", "Brush", "Drop Cloth", "Masking Tape",
      "Primer", "Wood Stain"},
     {"Quart", "Gallon", "2 in", "3 in", "Satin"}},
    {"GD",
     "GD",
     {"GREENLEAF", "AQUAFLOW", "FIELDSTONE"},
     199,
     12900,
     {1, 6, 12},
     {"Garden Hose", "Hose Nozzle", "Pruning Shears", "Potting Soil", "Lawn Seed", "Rake", "Trowel",
      "Planter"},
     {"25 ft", "50 ft", "Small", "Large", "Premium"}},
};

// Six departments of 8 products in 5 variants give the 240 of kDemoItemCount; a seventh would need
// 280.
constexpr int kDepartmentCount = static_cast<int>(std::size(kDepartments));

int32_t dateOf(int year, int month, int day) { return year * 10000 + month * 100 + day; }

// A price ending in .x9, as shops mark them.
int32_t shelfPrice(int32_t cents) {
  // Only the last digit changes, to 9, so the result is never below the input: 455 becomes 459.
  const int32_t rounded = (cents / 10) * 10 + 9;
  return rounded < 99 ? 99 : rounded;
}

// The department changes with every index, the product every 6 and the variant every 48. Index 100
// gives PT, its first product and its third variant: item 00201, "Interior Paint 2 in".
common::ItemRecord demoItem(Generator& g, int index) {
  const Department& d = kDepartments[index % kDepartmentCount];
  const int product = (index / kDepartmentCount) % 8;
  const int variant = (index / (kDepartmentCount * 8)) % 5;
  common::ItemRecord item;
  char text[32];
  std::snprintf(text, sizeof text, "%05d", 101 + index);
  item.control_number.set(text);
  item.description.set(std::string(d.products[product]) + " " + d.variants[variant]);
  // 37 and 90000 share no factor, so the numbers stay distinct for 90000 indexes, with five digits
  // each; index 100 gives 13700.
  std::snprintf(text, sizeof text, "%s-%05d", d.prefix, 10000 + index * 37 % 90000);
  item.stock_number.set(text);
  item.vendor_name.set(d.vendors[g.between(0, 2)]);
  item.code.set(d.code);
  item.case_quantity = static_cast<uint16_t>(d.case_quantities[g.between(0, 2)]);
  item.first_day = dateOf(g.between(2018, 2025), g.between(1, 12), g.between(1, 28));
  item.cost = g.between(d.cost_low, d.cost_high);
  item.retail_price = shelfPrice(item.cost * g.between(130, 210) / 100);

  const int popularity = g.between(1, 10);  // how well the item sells everywhere
  for (common::StoreBlock& s : item.stores) {
    s.stock_level = static_cast<uint16_t>(g.between(2, 12) * 5);
    s.reorder_point = static_cast<uint16_t>(s.stock_level / 4);
    s.on_hand = static_cast<uint16_t>(g.between(0, s.stock_level));
    // The stock fields are already set, so a skipped store still holds stock but adds nothing to
    // the item's totals.
    if (g.chance(15)) continue;  // not sold in this store this year
    s.period_sales = static_cast<uint16_t>(g.between(0, popularity * 4));
    // Built on the period's units, so it cannot be below them; at most 40 + 400, well within 16
    // bits.
    s.ytd_sold = static_cast<uint16_t>(s.period_sales + g.between(0, popularity * 40));
    s.current_sales = s.period_sales * item.retail_price;
    s.ytd_sales = s.ytd_sold * item.retail_price;
    if (g.chance(60)) s.last_order_date = dateOf(2026, g.between(1, 11), g.between(1, 28));
    item.current_sales += s.current_sales;
    item.ytd_sales += s.ytd_sales;
  }
  return item;
}

}  // namespace

common::StoreTitles demoStoreTitles() {
  common::StoreTitles titles = common::emptyStoreTitles();
  const char* names[common::kStoreCount] = {"Main Street", "Riverside", "Northgate Mall",
                                            "Harbor Point", "Westfield"};
  for (int store = 1; store <= common::kStoreCount; ++store) {
    common::setStoreTitle(&titles, store, names[store - 1]);
  }
  return titles;
}

std::vector<common::ItemRecord> demoItems() {
  Generator g(0xC0A5E1);
  std::vector<common::ItemRecord> items;
  items.reserve(kDemoItemCount);
  for (int i = 0; i < kDemoItemCount; ++i) items.push_back(demoItem(g, i));
  return items;
}

}  // namespace setup
