// The company file's limits as the status-code sort reads them: the layout setup and firminfo
// write, and files that hold no limits to code by.
#include "common/company_file.h"

#include <gtest/gtest.h>

namespace {

using common::company::Limits;

TEST(CompanyLimits, TheWrittenFileGivesItsLimits) {
  common::company::CompanyValues values = common::company::defaultValues(2026);
  Limits limits;
  ASSERT_TRUE(common::company::readLimits(common::company::formatCompanyFile(values), &limits));
  EXPECT_EQ(limits.a, 80);
  EXPECT_EQ(limits.b, 95);
  EXPECT_EQ(limits.c, 100);

  values[common::company::kLimitA] = 7;
  values[common::company::kLimitB] = 50;
  values[common::company::kLimitC] = 90;
  ASSERT_TRUE(common::company::readLimits(common::company::formatCompanyFile(values), &limits));
  EXPECT_EQ(limits.a, 7);
  EXPECT_EQ(limits.b, 50);
  EXPECT_EQ(limits.c, 90);
}

TEST(CompanyLimits, FieldsAreRunsOfNonBlanksCutAtTheirWidths) {
  struct Case {
    const char* text;
    int a, b, c;
  };
  const Case cases[] = {
      {"2026 12 1\n80 95 100 5\n", 80, 95, 100},     // the lines after the limits are not needed
      {"2026   12  1 80\t95\n\n100", 80, 95, 100},   // any white space between fields
      {"2026 12 1\n12345 95 100 5\n", 1234, 5, 95},  // a field is cut at its width of 4
      {"20261 2 1\n80 95 100 5", 1, 80, 95},         // "2026" then "1": the reads move on
  };
  for (const Case& c : cases) {
    Limits limits;
    ASSERT_TRUE(common::company::readLimits(c.text, &limits)) << c.text;
    EXPECT_EQ(limits.a, c.a) << c.text;
    EXPECT_EQ(limits.b, c.b) << c.text;
    EXPECT_EQ(limits.c, c.c) << c.text;
  }
}

TEST(CompanyLimits, AFileWithoutAllThreeLimitsHoldsNone) {
  for (const char* text :
       {"", "\n\n", "2026 12 1\n", "2026 12 1\n80 95\n", "2026 12 1\n80 x5 100\n",
        "2026 12 1\n80 95 -1\n", "2026 12 1\n80 95 1O0\n"}) {
    Limits limits{1, 2, 3};
    EXPECT_FALSE(common::company::readLimits(text, &limits)) << text;
    EXPECT_EQ(limits.a, 1) << text;
    EXPECT_EQ(limits.c, 3) << text;
  }
}

}  // namespace
