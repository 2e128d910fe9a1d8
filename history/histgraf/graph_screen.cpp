/*
 * Builds each picture on the draw page and switches the shown page last, so a caller that
 * alternates pages shows no half-drawn screen. For an item, the stored figures become signed
 * elements and their extremes set the range; bars and scale labels are both computed from that
 * range, which keeps them in agreement. Colours and the text position carry over from one drawing
 * step to the next, so the order of calls matters.
 */
#include "history/histgraf/graph_screen.h"

#include <algorithm>
#include <cstdio>

#include "history/histgraf/texts.h"
#include "platform/graphics.h"
#include "toolkit/text_values.h"

namespace histgraf {
namespace {

namespace gfx = platform::graphics;
using common::history_record::kMonths;
using common::history_record::kYearSlots;

// Colours of the default palette.
constexpr int kGridColour = 3;
constexpr int kMonthColour = 11;
constexpr int kYearColour = 8;
constexpr int kItemColour = 12;
constexpr int kStockColour = 9;
constexpr int kScaleColour = 14;

// Geometry of the graph, in pixels.
constexpr int kGridLeft = 10, kGridRight = 295, kGridStepX = 5;
constexpr int kGridTop = 9, kGridBottom = 171, kGridStepY = 9;
constexpr int kBarLeft = 20, kMonthWidth = 280 / 12, kSlotShift = 3, kBarWidth = 4;
constexpr int kBaseline = 167;
constexpr double kBarRange = 180.0;
constexpr int kYearMarkLeft = 28, kYearMarkWidth = 12, kYearMarkStep = 56;
constexpr int kYearMarkTop = 176, kYearMarkBottom = 182;

// The key legend at the right edge: arrow up, arrow down, arrow left and "F".
struct LegendMark {
  int row;
  char mark;
};
constexpr LegendMark kKeyLegend[] = {{5, 24}, {10, 25}, {15, 27}, {20, 'F'}};
constexpr int kRightEdge = 79;
// A message shown over the item screen (the end of the file) starts here: on the top row, clear
// of the scale's top label (at most 5 digits) and of any other text.
constexpr int kMessageRow = 0, kMessageColumn = 8;

void textAt(int row, int column, const std::string& text) {
  gfx::setTextPosition(row, column);
  gfx::outText(text);
}

void drawGrid() {
  gfx::setColour(kGridColour);
  for (int y = kGridTop; y <= kGridBottom; y += kGridStepY) {
    for (int x = kGridLeft; x <= kGridRight; x += kGridStepX) gfx::setPixel(x, y);
  }
}

void drawBars(const Elements& e, const Extremes& ext) {
  // No element is above zero here. Returning also protects the division below: from here on max is
  // at least 1 and min at most 0.
  if (ext.max == 0) {
    textAt(10, 5, text::kNoSales);
    return;
  }
  for (int k = 1; k <= kYearSlots; ++k) {
    gfx::setColour(k);
    for (int m = 1; m <= kMonths; ++m) {
      int value = e[common::history_record::element(k, m)];
      // Heights count from the smallest value, not from zero: with min -100 and max 300, a value
      // of 100 gives 200 * 180 / 400 = 90 pixels, and a month of 0 still gives 45.
      int h = static_cast<int>((value - ext.min) * kBarRange / (ext.max - ext.min));
      // Month 12 of slot 5 starts at 20 + 23 * 11 + 3 * 4 = 285. The shift of 3 is less than the
      // bar width of 4, so a later year covers the edge of the one before.
      int x1 = kBarLeft + kMonthWidth * (m - 1) + kSlotShift * (k - 1);
      gfx::fillRectangle(x1, kBaseline - h, x1 + kBarWidth, kBaseline);
    }
  }
}

void drawLegend(int first_year) {
  gfx::setTextColour(kMonthColour);
  textAt(22, 0, text::kMonths);
  gfx::setTextColour(kYearColour);
  textAt(23, 0,
         toolkit::formatText(text::kYears, yearLabel(first_year), yearLabel(first_year + 1),
                             yearLabel(first_year + 2), yearLabel(first_year + 3),
                             yearLabel(first_year + 4)));
  for (int k = 1; k <= kYearSlots; ++k) {
    // The slot number is the colour in drawBars too; the marks explain the bars only while both
    // agree.
    gfx::setColour(k);
    int left = kYearMarkLeft + kYearMarkStep * (k - 1);
    gfx::fillRectangle(left, kYearMarkTop, left + kYearMarkWidth, kYearMarkBottom);
  }
}

// Sets no text colour of its own: the marks take the one the caller set last.
void drawKeyLegend() {
  for (const LegendMark& l : kKeyLegend) textAt(l.row, kRightEdge, std::string(1, l.mark));
}

void drawScale(const Extremes& ext) {
  gfx::setTextColour(kScaleColour);
  int q = (ext.max - ext.min) / 4;
  // With max 3 and min 0 the quarter would be 0 and the labels 0, 1 and 3, the last repeating the
  // top one. With max 10 they are 2, 5 and 8.
  if (ext.max >= 4) {
    textAt(15, 0, toolkit::formatText(text::kNumber, ext.min + q));
    textAt(10, 0, toolkit::formatText(text::kNumber, ext.min + (ext.max - ext.min) / 2));
    textAt(5, 0, toolkit::formatText(text::kNumber, ext.max - q));
  }
  if (ext.max != 0) textAt(0, 0, toolkit::formatText(text::kNumber, ext.max));
}

void showPage(int page) {
  gfx::setDrawPage(page);
  gfx::clear();
}

}  // namespace

Elements signedElements(const common::HistoryRecord& record) {
  Elements e;
  // A stored 65535 becomes -1 here.
  for (size_t i = 0; i < e.size(); ++i) e[i] = static_cast<int16_t>(record.unit_sales[i]);
  return e;
}

Extremes graphExtremes(const Elements& elements) {
  Extremes ext;
  for (int16_t v : elements) {
    ext.max = std::max<int>(ext.max, v);
    ext.min = std::min<int>(ext.min, v);
  }
  return ext;
}

int yearLabel(int year) { return ((year % 100) + 100) % 100; }

void drawItemScreen(const common::HistoryRecord& record, int first_year, const std::string& title,
                    int page) {
  showPage(page);
  Elements e = signedElements(record);
  Extremes ext = graphExtremes(e);
  drawGrid();
  drawBars(e, ext);
  drawLegend(first_year);
  gfx::setTextColour(kItemColour);
  textAt(24, 0,
         toolkit::formatText(text::kItemLine, record.description.str().c_str(), title.c_str()));
  gfx::setTextColour(kStockColour);
  textAt(25, 0,
         toolkit::formatText(text::kStockLine, record.stock_number.str().c_str(),
                             record.vendor_name.str().c_str()));
  drawKeyLegend();
  drawScale(ext);
  // Must follow the last textAt, which moves the position.
  gfx::setTextPosition(kMessageRow, kMessageColumn);
  gfx::setShownPage(page);
}

void drawNotice(const std::string& message, int page) {
  showPage(page);
  gfx::setTextColour(kItemColour);
  textAt(10, 5, message);
  gfx::setTextColour(kStockColour);
  drawKeyLegend();
  gfx::setShownPage(page);
}

}  // namespace histgraf
