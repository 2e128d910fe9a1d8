// The statistics of the history graph on the examples of their rules.
#include "history/histgraf/statistics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace histgraf {
namespace {

TEST(HistgrafStatistics, ExamplesOfTheRules) {
  struct Case {
    std::vector<int16_t> points;
    float mean, deviation, median, mode;
  };
  const Case cases[] = {
      {{5, 7, 9, 7}, 7, std::sqrt(2.0f), 7, 7},
      {{3, 8, 8, 3}, 5.5f, 2.5f, 8, 3},           // mode: the first of the tied values
      {{2, 4, 6}, 4, std::sqrt(8.0f / 3), 4, 2},  // all different: the first point
      {{-3, 5}, 1, 4, 5, -3},                     // even count: the upper middle value
  };
  for (const Case& c : cases) {
    auto s = computeStatistics(c.points);
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s->mean, c.mean);
    EXPECT_FLOAT_EQ(s->deviation, c.deviation);
    EXPECT_EQ(s->median, c.median);
    EXPECT_EQ(s->mode, c.mode);
  }
}

TEST(HistgrafStatistics, RegressionOnThePositionsOfThePoints) {
  auto s = computeStatistics(std::vector<int16_t>{2, 4, 6});
  ASSERT_TRUE(s);
  EXPECT_FLOAT_EQ(s->slope, 2);
  EXPECT_NEAR(s->intercept, 0, 1e-6);
  EXPECT_FLOAT_EQ(s->correlation, 1);

  // A falling line: 9, 6, 3 has slope -3 and correlation -1.
  s = computeStatistics(std::vector<int16_t>{9, 6, 3});
  ASSERT_TRUE(s);
  EXPECT_FLOAT_EQ(s->slope, -3);
  EXPECT_FLOAT_EQ(s->intercept, 12);
  EXPECT_FLOAT_EQ(s->correlation, -1);
}

TEST(HistgrafStatistics, TooFewDataPoints) {
  EXPECT_FALSE(computeStatistics(std::vector<int16_t>{}));
  EXPECT_FALSE(computeStatistics(std::vector<int16_t>{12}));
  EXPECT_FALSE(computeStatistics(std::vector<int16_t>{4, 4, 4}));
}

TEST(HistgrafStatistics, PointsAreTheNonZeroElementsInStorageOrder) {
  std::vector<int16_t> elements(60, 0);
  elements[2] = 3;    // slot 1 March
  elements[9] = 4;    // slot 1 October
  elements[12] = -1;  // slot 2 January (40000 units read as signed would be negative too)
  elements[59] = 8;
  EXPECT_EQ(dataPoints(elements), (std::vector<int16_t>{3, 4, -1, 8}));
}

TEST(HistgrafStatistics, SumsStayInSinglePrecision) {
  // 16,777,217 is not a float: the running sum of single precision loses the 1 that a double
  // sum would keep, so the mean of these points comes out 0.5 lower.
  std::vector<int16_t> points(512, 32767);
  points.push_back(1);
  points.push_back(-32767);
  auto s = computeStatistics(points);
  ASSERT_TRUE(s);
  float sum = 0;
  for (int16_t p : points) sum = sum + static_cast<float>(p);
  EXPECT_EQ(s->mean, sum / static_cast<float>(points.size()));
}

}  // namespace
}  // namespace histgraf
