// The statistics of one item's sales history: mean, standard deviation, median and mode of its
// monthly unit sales, and the least-squares line through them.
//
// The data points are the unit sales elements that are not 0, read as signed 16-bit numbers, in
// storage order (year slot 1 January ... December, then slot 2, ... slot 5); a point's position
// is its place 1 ... n in that sequence, not its month. Every figure is single precision: each
// sum is a float brought back to single precision after every addition, and the square roots are
// taken in double precision and stored as floats.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace histgraf {

// The smallest standard deviation the statistics accept (2 to the power -23).
inline constexpr float kSmallestDeviation = 1.1920929e-07f;

struct Statistics {
  float mean = 0;
  float deviation = 0;  // population form (divided by n)
  float median = 0;     // the element at index n / 2 of the sorted points
  float mode = 0;       // ties go to the value that occurs first
  float intercept = 0;  // a of Y = a + b * X
  float slope = 0;      // b
  float correlation = 0;
};

// The data points of 60 unit sales elements.
std::vector<int16_t> dataPoints(std::span<const int16_t> elements);

// Nothing when there are fewer than 2 points or their deviation is below kSmallestDeviation
// ("Too Few Data Points").
std::optional<Statistics> computeStatistics(std::span<const int16_t> points);

}  // namespace histgraf
