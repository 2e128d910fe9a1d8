/*
 * Writes history files into a temporary vendor directory, runs histgraf there on a key script, and
 * turns the graph log it leaves into shots of pixels and text. Beside that, expectedItemScreen
 * draws the same screen on a Canvas from the Item alone, without the program. Both ways end in a
 * GraphShot with one hex digit a pixel, so firstDifference can compare them character by
 * character. The history must be committed before the program starts, which the Vendor constructor
 * sees to.
 */
#include "tests/history/histgraf_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "common/graph_settings.h"
#include "platform/cp437.h"
#include "platform/graphics_font.h"
#include "storage/transaction.h"

namespace histgraf_test {
namespace {

std::unique_ptr<storage::DataDirectory> openDirectory(const std::string& path) {
  platform::Status status;
  auto dir = storage::DataDirectory::open(path, &status);
  EXPECT_TRUE(dir) << status.message;
  return dir;
}

// A page drawn by the rules of the graph: palette indices and the characters placed.
struct Canvas {
  uint8_t px[200][320] = {};
  uint8_t chars[25][40] = {};

  // Both corners are inside the rectangle, and what lies off the screen is cut. A bar of 180
  // pixels on the baseline 167 starts at row -13 and is drawn from row 0.
  void rect(int x1, int y1, int x2, int y2, int colour) {
    for (int y = std::max(y1, 0); y <= std::min(y2, 199); ++y)
      for (int x = std::max(x1, 0); x <= std::min(x2, 319); ++x) px[y][x] = colour;
  }
  // Text at a graphics text position: rows and columns from 1, outside ones at the edge.
  void text(int row, int column, const std::string& s, int colour) {
    // Positions outside the screen move to its edge: row 0 becomes the top row and column 79 the
    // last column, where text is then cut after one character.
    int line = std::clamp(row, 1, 25) - 1;
    int c = std::clamp(column, 1, 40) - 1;
    for (char ch : s) {
      if (c >= 40) break;
      chars[line][c] = static_cast<uint8_t>(ch);
      const auto& g = platform::graphics::glyph(static_cast<uint8_t>(ch));
      // Clear bits of the glyph are written as colour 0, so a text cell wipes what was drawn under
      // it and the order of drawing counts.
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) px[line * 8 + y][c * 8 + x] = (g[y] & (0x80 >> x)) ? colour : 0;
      ++c;
    }
  }
  GraphShot shot() const {
    static const char kHex[] = "0123456789abcdef";
    GraphShot s;
    for (auto& row : px) {
      std::string line;
      for (uint8_t v : row) line += kHex[v];
      s.pixels.push_back(line);
    }
    for (auto& row : chars) {
      std::string line;
      for (uint8_t ch : row) platform::appendUtf8(line, platform::cp437ToUnicode(ch));
      s.text.push_back(line);
    }
    return s;
  }
};

std::string printf2(const char* format, int a, int b, int c, int d, int e) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a, b, c, d, e);
  return buffer;
}

}  // namespace

Item item(const std::string& control, const std::string& description,
          std::vector<std::pair<int, uint16_t>> sales) {
  Item it;
  it.control_number = control;
  it.description = description;
  it.stock_number = "STK-" + control;
  it.vendor_name = "ACME";
  // Elements count from 0 with twelve to a year slot: 13 is February of slot 2.
  for (auto [element, value] : sales) it.sales[element] = value;
  return it;
}

// The ASSERT macros return from the function they stand in, which gtest does not allow in a
// constructor, so the writing is done in a function of its own.
Vendor::Vendor(int first_year, const std::string& store, const std::vector<Item>& items)
    : store_(store) {
  writeHistory(dir_.path(), first_year, store, items);
}

void writeHistory(const std::string& path, int first_year, const std::string& store,
                  const std::vector<Item>& items) {
  auto dir = openDirectory(path);
  ASSERT_TRUE(dir->begin());
  if (first_year != 0) {
    ASSERT_TRUE(common::writeFirstYear(*dir, first_year));
  }
  platform::Status status;
  auto history = common::HistoryFile::openForTransfer(*dir, store, &status);
  ASSERT_TRUE(history) << status.message;
  for (const Item& it : items) {
    common::HistoryRecord r;
    r.description.set(it.description);
    r.stock_number.set(it.stock_number);
    r.vendor_name.set(it.vendor_name);
    r.unit_sales = it.sales;
    uint32_t n = 0;
    ASSERT_TRUE(history->append(r, &n));
    // An item without a control number still takes up a record, but no index entry leads to it.
    if (!it.control_number.empty()) {
      ASSERT_TRUE(history->byControl().insert(it.control_number, n));
    }
  }
  history.reset();
  ASSERT_TRUE(dir->commit());
}

// The record number is not checked against the data file, so a test can make an entry that points
// past the last record.
void Vendor::indexEntry(const std::string& control, uint32_t n) const {
  auto dir = openDirectory(dir_.path());
  platform::Status status;
  auto index =
      storage::BtreeIndex::open(dir->openFile(common::historyNames(store_).control_index,
                                              platform::OpenMode::kReadWrite, &status),
                                "ndx", common::history_record::kControlKeyLength, nullptr, &status);
  ASSERT_TRUE(index) << status.message;
  ASSERT_TRUE(index->insert(control, n));
}

int GraphShot::at(int x, int y) const {
  char c = pixels.at(y).at(x);
  return c <= '9' ? c - '0' : c - 'a' + 10;
}

std::vector<GraphShot> graphShots(const std::string& log) {
  std::vector<GraphShot> shots;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    EXPECT_EQ(line.rfind("@@ ", 0), 0u) << line.substr(0, 40);
    GraphShot s;
    s.header = line;
    // The count is tested before getline, so the loop does not swallow the first text row. A log
    // cut short gives a shot with fewer rows, which the size check below reports.
    for (int y = 0; y < 200 && std::getline(in, line); ++y) s.pixels.push_back(line);
    for (int r = 0; r < 25 && std::getline(in, line); ++r) s.text.push_back(line);
    EXPECT_EQ(s.text.size(), 25u);
    shots.push_back(std::move(s));
  }
  return shots;
}

GraphRun runGraph(const Vendor& vendor, const std::vector<std::string>& args,
                  const std::string& keys, const std::string& graphics) {
  // The logs go away with this directory at the end of the function, so they are read into the
  // result first.
  corvasel_test::TempDir logs;
  corvasel_test::Run run;
  run.program = "histgraf";
  run.args = args;
  run.keys = keys;
  run.cwd = vendor.path();
  run.env["CORVASEL_GRAPHLOG"] = logs / "graph.log";
  run.env["CORVASEL_SCREENLOG"] = logs / "screen.log";
  run.env["CORVASEL_GRAPHICS"] = graphics;
  GraphRun result;
  result.outcome = corvasel_test::runProgram(run);
  if (corvasel_test::fileExists(logs / "graph.log")) {
    result.shots = graphShots(corvasel_test::readFile(logs / "graph.log"));
  }
  if (corvasel_test::fileExists(logs / "screen.log")) {
    result.screens = corvasel_test::snapshots(corvasel_test::readFile(logs / "screen.log"));
  }
  return result;
}

GraphShot expectedItemScreen(const Item& it, int first_year, const std::string& title) {
  Canvas c;
  // Starting both at 0 keeps zero on the scale. Values are read as signed 16 bits: 40000 counts as
  // -25536 and can lower min but not raise max.
  int max = 0, min = 0;
  for (uint16_t v : it.sales) {
    max = std::max<int>(max, static_cast<int16_t>(v));
    min = std::min<int>(min, static_cast<int16_t>(v));
  }
  for (int y = 9; y <= 171; y += 9)
    for (int x = 10; x <= 295; x += 5) c.px[y][x] = 3;
  if (max == 0) {
    c.text(10, 5, "No Sales Data of File", 15);  // the text colour the mode starts with
  } else {
    for (int k = 1; k <= 5; ++k) {
      for (int m = 1; m <= 12; ++m) {
        int value = static_cast<int16_t>(it.sales[(k - 1) * 12 + (m - 1)]);
        // Here max is above 0 and min at most 0, so the divisor is positive. With min 0 and max
        // 100, 50 units give 90 pixels.
        int h = static_cast<int>((value - min) * 180.0 / (max - min));
        // Months are 23 pixels apart and slots 3, but bars are 5 wide, so a later slot covers the
        // last two columns of the one before it.
        int x1 = 20 + 23 * (m - 1) + 3 * (k - 1);
        c.rect(x1, 167 - h, x1 + 4, 167, k);
      }
    }
  }
  c.text(22, 0, "  JanFebMarAprMyJunJulAugSepOctNovDec", 11);
  int y = first_year % 100;
  c.text(23, 0,
         printf2(" %2.2d     %2.2d     %2.2d     %2.2d     %2.2d ", y, (y + 1) % 100, (y + 2) % 100,
                 (y + 3) % 100, (y + 4) % 100),
         8);
  // These boxes lie in text row 23 (pixel rows 176 to 183), so they must follow the year labels,
  // whose cells would wipe them.
  for (int k = 1; k <= 5; ++k) c.rect(28 + 56 * (k - 1), 176, 40 + 56 * (k - 1), 182, k);
  c.text(24, 0, it.description + " " + title, 12);
  c.text(25, 0, " Stk#: " + it.stock_number + "  Vendor: " + it.vendor_name, 9);
  c.text(5, 79, "\x18", 9);
  c.text(10, 79, "\x19", 9);
  c.text(15, 79, "\x1b", 9);
  c.text(20, 79, "F", 9);
  // Whole-number division: for max 5 and min -25536, q is 25541 / 4 = 6385 and the lowest label
  // -19151. Below a max of 4 the three inner labels are left out.
  int q = (max - min) / 4;
  if (max >= 4) {
    c.text(15, 0, std::to_string(min + q), 14);
    c.text(10, 0, std::to_string(min + (max - min) / 2), 14);
    c.text(5, 0, std::to_string(max - q), 14);
  }
  if (max != 0) c.text(0, 0, std::to_string(max), 14);
  return c.shot();
}

std::string firstDifference(const GraphShot& expected, const GraphShot& actual) {
  if (actual.pixels.size() != 200) return "no page of 200 rows";
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (expected.pixels[y][x] != actual.pixels[y][x]) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): expected " +
               expected.pixels[y][x] + ", drawn " + actual.pixels[y][x];
      }
    }
  }
  for (int r = 0; r < 25; ++r) {
    if (expected.text[r] != actual.text[r]) {
      return "text row " + std::to_string(r) + ": expected \"" + expected.text[r] + "\", drawn \"" +
             actual.text[r] + "\"";
    }
  }
  return "";
}

}  // namespace histgraf_test
