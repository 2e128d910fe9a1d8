/*
 * Checks the conversions between stored values and the fixed-width text of forms and reports:
 * money in cents, dates as yyyymmdd numbers, counts, keys and raw byte fields. Most tests are
 * tables run through every variant of a function, so the forms that return, append or fill a
 * buffer must agree on the same text. Output that does not fit or is not valid turns into
 * asterisks of the full width, which keeps report columns aligned. Strict parsers return nullopt
 * for bad input, while decimalValue takes what it can read.
 */
#include "toolkit/text_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace toolkit {
namespace {

// The text is right justified in exactly width characters. If the grouped form is too wide the
// commas go first, and only then do asterisks appear: in width 8, 1000000 cents would be
// "10,000.00" with 9 characters and becomes "10000.00", while 10000000 cents needs 9 even without
// a comma. The minus sign counts as a character, so INT32_MIN needs width 12.
struct MoneyCase {
  int32_t cents;
  int width;
  int style;
  const char *text;
};

// The widths the reports use (8, 10, 11, 12, 16): the widest value that fits,
// the first that drops its commas, overflow, negatives and zero.
const MoneyCase kMoneyCases[] = {
    {0, 8, kMoneyGrouped, "    0.00"},
    {5, 8, kMoneyGrouped, "    0.05"},
    {-5, 8, kMoneyGrouped, "   -0.05"},
    {123456, 8, kMoneyPlain, " 1234.56"},
    {999999, 8, kMoneyGrouped, "9,999.99"},
    {1000000, 8, kMoneyGrouped, "10000.00"},
    {9999999, 8, kMoneyGrouped, "99999.99"},
    {10000000, 8, kMoneyGrouped, "********"},
    {-99999, 8, kMoneyGrouped, " -999.99"},
    {-999999, 8, kMoneyGrouped, "-9999.99"},
    {-1000000, 8, kMoneyGrouped, "********"},
    {99999999, 10, kMoneyGrouped, "999,999.99"},
    {100000000, 10, kMoneyGrouped, "1000000.00"},
    {999999999, 10, kMoneyGrouped, "9999999.99"},
    {1000000000, 10, kMoneyGrouped, "**********"},
    {-99999999, 10, kMoneyGrouped, "-999999.99"},
    {INT32_MAX, 11, kMoneyGrouped, "21474836.47"},
    {INT32_MIN, 11, kMoneyGrouped, "***********"},
    {INT32_MIN, 12, kMoneyGrouped, "-21474836.48"},
    {123456789, 12, kMoneyGrouped, "1,234,567.89"},
    {123456789, 12, kMoneyPlain, "  1234567.89"},
    {INT32_MAX, 16, kMoneyGrouped, "   21,474,836.47"},
    {INT32_MIN, 16, kMoneyGrouped, "  -21,474,836.48"},
    {-100, 16, kMoneyPlain, "           -1.00"},
};

TEST(MoneyText, ExactWidthCommasAndOverflow) {
  for (const MoneyCase &c : kMoneyCases) {
    SCOPED_TRACE(c.cents);
    EXPECT_EQ(moneyText(c.cents, c.width, c.style), c.text) << "width " << c.width;
    std::string appended = "line:";
    // Text already in the string must stay in front of the amount.
    appendMoney(&appended, c.cents, c.width, c.style);
    EXPECT_EQ(appended, "line:" + std::string(c.text));
    char buffer[32];
    // With the buffer full of x, the comparison holds only if formatMoney writes its own zero byte
    // right after the text.
    std::memset(buffer, 'x', sizeof buffer);
    formatMoney(buffer, c.width, c.cents, c.style);
    EXPECT_STREQ(buffer, c.text);
  }
}

// The pieces a report line is built of give what printf's directives give: a text shorter,
// as long as and longer than its width, cut to a precision, left or right; numbers of every
// length, zero, negative ones and the largest a count holds.
TEST(LinePieces, AppendPaddedAndAppendNumberPrintAsPrintf) {
  // The text is cut to most characters first and padded to width afterwards. Width alone never
  // cuts: "ABCDEFG" in width 5 keeps its 7 characters.
  struct Case {
    const char *text;
    size_t width;
    bool left;
    size_t most;  // npos: no precision
    const char *format;
  };
  constexpr size_t kAll = std::string_view::npos;
  const Case cases[] = {
      {"", 5, false, kAll, "%5s"},           {"AB", 5, false, kAll, "%5s"},
      {"ABCDE", 5, false, kAll, "%5s"},      {"ABCDEFG", 5, false, kAll, "%5s"},
      {"", 3, true, kAll, "%-3s"},           {"Hammer", 29, true, kAll, "%-29s"},
      {"X", 1, false, 1, "%1.1s"},           {"", 1, false, 1, "%1.1s"},
      {"XY", 1, false, 1, "%1.1s"},          {"1234.56789", 10, true, 10, "%-10.10s"},
      {"12345678901", 10, true, 10, "%-10.10s"}, {"ab", 10, true, 10, "%-10.10s"},
  };
  for (const Case &c : cases) {
    char wanted[64];
    // The expected text comes from snprintf itself, so each format has to say the same as the
    // width, left and most beside it.
    std::snprintf(wanted, sizeof wanted, c.format, c.text);
    std::string out = "<";
    appendPadded(&out, c.text, c.width, c.left, c.most);
    EXPECT_EQ(out, std::string("<") + wanted) << c.format << " of \"" << c.text << "\"";
  }
  // INT64_MIN has no positive counterpart in 64 bits, so a conversion that simply negates its
  // value would fail here.
  for (const long long value : {0LL, 7LL, 12345LL, 32767LL, 65535LL, 123456LL, -1LL, -32768LL,
                                 static_cast<long long>(INT64_MIN)}) {
    for (const size_t width : {size_t{0}, size_t{1}, size_t{5}, size_t{8}}) {
      char wanted[32];
      // The star in the format takes an int, hence the cast from size_t.
      std::snprintf(wanted, sizeof wanted, "%*lld", static_cast<int>(width), value);
      std::string out;
      appendNumber(&out, value, width);
      EXPECT_EQ(out, wanted) << value << " in " << width;
    }
  }
}

// The date is year * 10000 + month * 100 + day, so 10105 is January 5 of year 1. Zero stands for
// no date and gives blanks. The short text is 8 characters and the long one 30, one more than the
// longest sample, "Wednesday, September 30, 2026".
struct DateCase {
  int32_t date;
  const char *short_text;
  const char *long_text;
};

// 2000 is a leap year and 1900 is not, because a century year counts only when 400 divides it. The
// short form keeps two digits of the year, so 9999 shows as 99.
const DateCase kDateCases[] = {
    {0, "        ", "                              "},
    {20261220, "12/20/26", "Sunday, December 20, 2026     "},
    {20260930, "09/30/26", "Wednesday, September 30, 2026 "},
    {20240229, "02/29/24", "Thursday, February 29, 2024   "},
    {20000229, "02/29/00", "Tuesday, February 29, 2000    "},
    {99991231, "12/31/99", "Friday, December 31, 9999     "},
    {10105, "01/05/01", "Friday, January 5, 1          "},
    {20230229, "********", "******************************"},
    {19000229, "********", "******************************"},
    {20261301, "********", "******************************"},
    {-20261220, "********", "******************************"},
};

TEST(DateText, ShortAndLongForms) {
  for (const DateCase &c : kDateCases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(dateText(c.date, DateForm::kShort), c.short_text);
    EXPECT_EQ(dateText(c.date, DateForm::kLong), c.long_text);
    // The long form needs 30 characters and a zero byte.
    char buffer[40];
    formatDate(buffer, c.date, DateForm::kLong);
    EXPECT_STREQ(buffer, c.long_text);
  }
}

TEST(DateText, TodayFollowsTheClockSetting) {
  // The last argument replaces a value that may already be set. The checks are EXPECT and not
  // ASSERT, so unsetenv is reached even when one fails and later tests do not inherit this date.
  setenv("CORVASEL_TODAY", "2026-07-04", 1);
  EXPECT_EQ(todayValue(), 20260704);
  CalendarDate d = today();
  EXPECT_EQ(d.month, 7);
  EXPECT_EQ(d.day, 4);
  EXPECT_EQ(d.year, 2026);
  unsetenv("CORVASEL_TODAY");
}

TEST(ParseDate, OnlyRealDatesInIsoForm) {
  EXPECT_EQ(parseDate("2026-12-20"), 20261220);
  EXPECT_EQ(parseDate(" 2024-02-29 "), 20240229);
  // Month and day need two digits, the separator must be a hyphen, and year 0 is refused. An empty
  // text gives nullopt and not the 0 that dateText shows as blanks.
  for (const char *bad : {"2026-02-30", "2023-02-29", "2026-13-01", "2026-00-10", "2026-1-20",
                          "20261220", "2026/12/20", "", "0000-01-01", "2026-12-2x"}) {
    EXPECT_EQ(parseDate(bad), std::nullopt) << bad;
  }
}

// A single decimal digit means tens of cents, so "12.5" is 1250. Commas may be left out, but where
// they are used every group after the first needs exactly three digits. The limits are those of
// int32_t, one cent further out on the negative side; the row of twenty nines would not fit 64
// bits either.
TEST(ParseMoney, DecimalTextToCents) {
  struct {
    const char *text;
    std::optional<int32_t> cents;
  } cases[] = {
      {"-12.34", -1234},
      {"12", 1200},
      {"12.5", 1250},
      {"0.05", 5},
      {".5", 50},
      {" +7 ", 700},
      {"1,234.56", 123456},
      {"1,234,567", 123456700},
      {"21474836.47", INT32_MAX},
      {"-21474836.48", INT32_MIN},
      {"21474836.48", std::nullopt},
      {"-21474836.49", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"12.345", std::nullopt},
      {"1,23", std::nullopt},
      {",123", std::nullopt},
      {"1234,567", std::nullopt},
      {"1,2345", std::nullopt},
      {"12a", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"1 2", std::nullopt},
      {"--1", std::nullopt},
  };
  for (const auto &c : cases) EXPECT_EQ(parseMoney(c.text), c.cents) << c.text;
}

// Unlike parseMoney, decimalValue never refuses: it skips leading blanks, takes a sign, stops at
// the first character that is no digit, and returns 0 when there is none. Values out of range are
// held at the nearest int32_t limit.
TEST(DecimalText, ReadAndWrite) {
  EXPECT_EQ(numberText(0), "0");
  EXPECT_EQ(numberText(-32768), "-32768");
  EXPECT_EQ(decimalValue("   -12x"), -12);
  EXPECT_EQ(decimalValue("     7"), 7);
  EXPECT_EQ(decimalValue("+7"), 7);
  EXPECT_EQ(decimalValue(""), 0);
  EXPECT_EQ(decimalValue("      "), 0);
  EXPECT_EQ(decimalValue("99999999999999"), INT32_MAX);
  EXPECT_EQ(decimalValue("-99999999999999"), INT32_MIN);
}

TEST(RightJustify, FieldOfWidthMinusOneAndZeroByte) {
  char field[8];
  std::memset(field, 'x', sizeof field);
  // The size counts the zero byte, so 7 leaves six characters: five blanks and the digit. The
  // eighth byte of the array stays outside as a guard.
  EXPECT_TRUE(rightJustify("7", field, 7));
  EXPECT_STREQ(field, "     7");
  EXPECT_EQ(field[7], 'x');  // nothing written past the field
  EXPECT_TRUE(rightJustify("-32768", field, 7));
  EXPECT_STREQ(field, "-32768");
  EXPECT_TRUE(rightJustify("", field, 3));
  EXPECT_STREQ(field, "  ");
  // Seven characters do not fit in six. The field is still filled, with asterisks, so a caller
  // that ignores the result does not show a shortened number.
  EXPECT_FALSE(rightJustify("1234567", field, 7));
  EXPECT_STREQ(field, "******");
}

// Blanks are removed wherever they stand, so " 1 2 " becomes "12" and then "00012". A key that is
// already longer is not cut, one with a letter comes back unchanged, and an all-blank key stays
// blank and does not turn into 00000.
TEST(KeyForm, ZeroFillsDigitsOnly) {
  EXPECT_EQ(zeroFilledKey("12", 5), "00012");
  EXPECT_EQ(zeroFilledKey(" 1 2 ", 5), "00012");
  EXPECT_EQ(zeroFilledKey("00012", 5), "00012");
  EXPECT_EQ(zeroFilledKey("123456", 5), "123456");
  EXPECT_EQ(zeroFilledKey("12A", 5), "12A");
  EXPECT_EQ(zeroFilledKey("     ", 5), "     ");
}

TEST(ByteHelpers, BlankFillCopyAndFieldText) {
  EXPECT_TRUE(isBlank(""));
  EXPECT_TRUE(isBlank("   "));
  EXPECT_FALSE(isBlank("  a"));
  // The length is given because a view made from the literal alone would end at the zero byte and
  // be empty, which counts as blank.
  EXPECT_FALSE(isBlank(std::string_view("\0", 1)));
  char buffer[6] = "abcde";
  // The source comes first and the target second. Copying forward byte by byte would spread the
  // first a and give "aaaae".
  copyBytes(buffer, buffer + 1, 3);  // overlapping
  EXPECT_STREQ(buffer, "aabce");
  fillBytes(buffer, 2, ' ');
  EXPECT_STREQ(buffer, "  bce");
  const char unterminated[3] = {'a', 'b', 'c'};
  // A full field has no zero byte, so the size has to end the reading; in a shorter text the first
  // zero byte does.
  EXPECT_EQ(fieldText(unterminated, sizeof unterminated), "abc");
  EXPECT_EQ(fieldText("ab\0cd", 5), "ab");
}

TEST(FormatText, AnyLengthAndNothingForAnEmptyFormat) {
  // A width is only a minimum: -25536 takes six characters in "%5d".
  EXPECT_EQ(formatText("%5u/%-3s|%5d", 7u, "ab", -25536), "    7/ab |-25536");
  EXPECT_EQ(formatText("%s", std::string(1000, 'x').c_str()), std::string(1000, 'x'));
  EXPECT_EQ(formatText("%s", ""), "");
}

}  // namespace
}  // namespace toolkit
