/*
 * Turns signed 16-bit sales figures into summary figures and a fitted straight line. The zero-free
 * list from dataPoints is what computeStatistics expects; it takes the mean first, because the
 * deviation is measured from it. Its early returns also guard the helpers, which index or divide
 * without checking for an empty span.
 */
#include "history/histgraf/statistics.h"

#include <algorithm>
#include <cmath>

namespace histgraf {
namespace {

// The population standard deviation of values around `mean`.
template <typename Value>
float deviationOf(std::span<const Value> values, float mean) {
  float squares = 0;
  for (Value v : values) {
    float d = static_cast<float>(v) - mean;
    squares = squares + d * d;
  }
  float n = static_cast<float>(values.size());
  return static_cast<float>(std::sqrt(static_cast<double>(squares / n)));
}

float median(std::span<const int16_t> points) {
  std::vector<int16_t> sorted(points.begin(), points.end());
  std::sort(sorted.begin(), sorted.end());
  // With an even count this is the upper of the two middle values, not their average: 1, 2, 3, 4
  // gives index 2, so 3.
  return sorted[sorted.size() / 2];
}

// The value occurring most often from its own place to the end; a later value wins only with a
// strictly higher count.
float mode(std::span<const int16_t> points) {
  int16_t best = points[0];
  size_t best_count = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    size_t count = static_cast<size_t>(std::count(points.begin() + i, points.end(), points[i]));
    if (count > best_count) {
      best = points[i];
      best_count = count;
    }
  }
  return best;
}

}  // namespace

std::vector<int16_t> dataPoints(std::span<const int16_t> elements) {
  std::vector<int16_t> points;
  for (int16_t e : elements) {
    if (e != 0) points.push_back(e);
  }
  return points;
}

std::optional<Statistics> computeStatistics(std::span<const int16_t> points) {
  if (points.size() < 2) return std::nullopt;
  const float n = static_cast<float>(points.size());
  Statistics s;
  float sum = 0;
  for (int16_t y : points) sum = sum + static_cast<float>(y);
  s.mean = sum / n;
  s.deviation = deviationOf(points, s.mean);
  // Equal points have deviation 0 and stop here, which keeps the divisor of the correlation below
  // from being zero.
  if (s.deviation < kSmallestDeviation) return std::nullopt;
  s.median = median(points);
  s.mode = mode(points);

  std::vector<float> positions;
  float position_sum = 0;
  for (size_t k = 1; k <= points.size(); ++k) {
    positions.push_back(static_cast<float>(k));
    position_sum = position_sum + static_cast<float>(k);
  }
  const float y_mean = sum / n;
  const float x_mean = position_sum / n;
  float sxy = 0, sxx = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    float dy = static_cast<float>(points[i]) - y_mean;
    float dx = positions[i] - x_mean;
    sxy = sxy + dy * dx;
    sxx = sxx + dx * dx;
  }
  // For the points 2 and 4, sxy is 1 and sxx 0.5, so the slope is 2 and the intercept 3 - 2 * 1.5
  // = 0; the correlation is 1 / (1 * 0.5 * 2) = 1.
  s.slope = sxy / sxx;
  s.intercept = y_mean - s.slope * x_mean;
  float x_deviation = deviationOf(std::span<const float>(positions), x_mean);
  s.correlation = sxy / (s.deviation * x_deviation * n);
  return s;
}

}  // namespace histgraf
