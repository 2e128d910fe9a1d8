/*
 * Shows an item's statistics in two steps: the figures as console text, then a plot in pixels.
 * runStatistics derives the points from the record once and hands them to showPlot with the
 * computed results, so both screens describe the same data. When no statistics come back, a
 * message and one pause replace both.
 */
#include "history/histgraf/statistics_screen.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "history/histgraf/graph_screen.h"
#include "history/histgraf/statistics.h"
#include "history/histgraf/texts.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "toolkit/console_kit.h"

namespace histgraf {
namespace {

namespace gfx = platform::graphics;

constexpr int kPointColour = 1;
constexpr int kLineColour = 2;
constexpr float kPlotHeight = 200.0f;
constexpr int kPlotWidth = 280;
constexpr int kPlotLeft = 20;
constexpr int kPlotBaseline = 189;

// Text positions of the plot screen, counted from 0 (row, column).
constexpr int kBottomRow = 23, kLastMarkRow = 22, kCountColumn = 38, kCursorColumn = 5;

void textAt(int row, int column, const std::string& text) {
  gfx::setTextPosition(row + 1, column + 1);
  gfx::outText(text);
}

std::string number(int value) { return std::to_string(value); }

// A pixel of the plot at height `value` above lo; one that falls outside the screen (or beyond
// any number) is not drawn.
void plotPixel(int x, float value) {
  // Tested before the cast below, because converting a float that is not finite or does not fit an
  // int is undefined.
  if (!std::isfinite(value) || std::fabs(value) > 1.0e6f) return;
  gfx::setPixel(x, kPlotBaseline - static_cast<int>(value));
}

void showFigures(const Statistics& s) {
  platform::conPrintf(text::kAverage, s.mean);
  platform::conPrintf(text::kDeviation, s.deviation);
  platform::conPrintf(text::kMedian, s.median);
  platform::conPrintf(text::kMode, s.mode);
  platform::conWrite(text::kRegressionHeading);
  platform::conPrintf(text::kEquation, s.intercept, s.slope);
  platform::conPrintf(text::kCorrelation, s.correlation);
}

void showPlot(const std::vector<int16_t>& points, const Statistics& s) {
  gfx::clear();
  int smallest = points[0], largest = points[0];
  for (int16_t y : points) {
    smallest = std::min<int>(smallest, y);
    largest = std::max<int>(largest, y);
  }
  // The scale runs from 0, or twice a negative smallest point, to twice the largest. Points from
  // 10 to 50 give 0 to 100 and a factor of 2, so 50 lands on pixel row 189 - 100 = 89.
  int lo = 2 * smallest;
  if (lo > 0) lo = 0;
  int hi = 2 * largest;
  // Equal negative points would make hi - lo zero; computeStatistics has already refused them.
  float factor = kPlotHeight / static_cast<float>(hi - lo);
  int n = static_cast<int>(points.size());
  // Rounding down keeps all 2 * n columns within the plot width: 60 points give step 2 and a last
  // column of 20 + 2 * 119 = 258.
  int step = kPlotWidth / (2 * n);

  textAt(kBottomRow, 0, number(lo));
  textAt(0, 0, number(hi));
  textAt(kBottomRow, kCountColumn, number(2 * n));
  for (int row = 1; row <= kLastMarkRow; ++row) textAt(row, 0, text::kAxisMark);

  gfx::setColour(kPointColour);
  for (int k = 1; k <= n; ++k) {
    plotPixel(kPlotLeft + step * (k - 1), static_cast<float>(points[k - 1] - lo) * factor);
  }
  gfx::setColour(kLineColour);
  for (int k = 1; k <= 2 * n; ++k) {
    float y = s.intercept + s.slope * static_cast<float>(k);
    plotPixel(kPlotLeft + step * (k - 1), (y - static_cast<float>(lo)) * factor);
  }
  gfx::setTextPosition(1, kCursorColumn + 1);
  toolkit::pause();
}

}  // namespace

void runStatistics(const common::HistoryRecord& record) {
  gfx::setDrawPage(0);
  gfx::setShownPage(0);
  gfx::clear();
  Elements elements = signedElements(record);
  std::vector<int16_t> points = dataPoints(elements);
  std::optional<Statistics> s = computeStatistics(points);
  // Two or more equal points get this heading and then the too-few message, since
  // computeStatistics also refuses a zero deviation.
  if (points.size() >= 2) platform::conWrite(text::kBasicHeading);
  if (!s) {
    platform::conWrite(text::kTooFew);
    toolkit::pause();
    return;
  }
  showFigures(*s);
  toolkit::pause();
  showPlot(points, *s);
}

}  // namespace histgraf
