/*
 * Converts money, dates and whole numbers between their values and the fixed-width texts of forms
 * and reports, with small helpers for blanks, digits and bytes. The buffer and string variants of
 * a format share one builder, appendMoney() for money and dateText() for dates, so their results
 * agree. Date work goes through calendarDate(), which splits without checking, so dateValid() has
 * to come before weekday() or a month name lookup. parseDate() and parseMoney() refuse doubtful
 * text, whereas decimalValue() reads what it can and clamps. The functions share only constant
 * tables.
 */
#include "toolkit/text_values.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/clock.h"

namespace toolkit {

namespace {

constexpr const char* kMonthNames[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
constexpr const char* kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};

// `month` must be 1..12, as it indexes the table. 1900 is not a leap year, 2000 is.
int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int year, int month, int day) {
  // January and February count as months of the year before, which puts the leap day at the end of
  // the counted year.
  year -= month <= 2;
  // The shift by 399 makes the division round down for negative years: -1 gives era -1 and year
  // 399 of it.
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yoe = year - era * 400;
  // Day of the year counted from 1 March. The fraction yields the days before each month: March 0,
  // April 31, May 61.
  int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01 the era is 4 and doe 135080, and 584388 +
  // 135080 - 719468 is 0.
  return era * 146097 + doe - 719468;
}

}  // namespace

void appendMoney(std::string* out, int32_t cents, int width, int style) {
  if (width < 1) return;
  // Widened first, because the lowest 32-bit value has no positive counterpart in 32 bits.
  int64_t amount = cents;
  const bool negative = amount < 0;
  if (negative) amount = -amount;
  // The whole units' digits, lowest first; then the text built in place (a report makes one
  // for every amount it prints).
  char digits[24];
  int count = 0;
  // The test on `count` yields one "0" for amounts below a whole unit, so 5 cents print as "0.05".
  for (int64_t whole = amount / 100; count == 0 || whole > 0; whole /= 10) {
    digits[count++] = static_cast<char>('0' + whole % 10);
  }
  const int fraction = static_cast<int>(amount % 100);
  char text[48];
  const auto build = [&](bool commas) {
    int length = 0;
    if (negative) text[length++] = '-';
    for (int i = count - 1; i >= 0; --i) {
      text[length++] = digits[i];
      // `i` is the number of digits still to come, so a comma falls wherever a multiple of three
      // remains.
      if (commas && i > 0 && i % 3 == 0) text[length++] = ',';
    }
    text[length++] = '.';
    text[length++] = static_cast<char>('0' + fraction / 10);
    text[length++] = static_cast<char>('0' + fraction % 10);
    return length;
  };
  // Grouped text is tried first, then plain. 123456 cents give "1,234.56" in width 8, "1234.56" in
  // width 7 and six "*" in width 6. The sign counts towards the width.
  for (const bool commas : {true, false}) {
    if (commas && style != kMoneyGrouped) continue;
    const int length = build(commas);
    if (length <= width) {
      out->append(static_cast<size_t>(width - length), ' ');
      out->append(text, static_cast<size_t>(length));
      return;
    }
  }
  out->append(static_cast<size_t>(width), '*');
}

std::string moneyText(int32_t cents, int width, int style) {
  std::string out;
  appendMoney(&out, cents, width, style);
  return out;
}

// The buffer needs width + 1 bytes. A width below 1 stores just the zero byte.
void formatMoney(char* buffer, int width, int32_t cents, int style) {
  std::string text = moneyText(cents, width, style);
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
}

std::string dateText(int32_t date, DateForm form) {
  int width = form == DateForm::kShort ? kShortDateWidth : kLongDateWidth;
  // Tested before dateValid(), which rejects 0 and would turn "no date" into asterisks.
  if (date == 0) return std::string(width, ' ');
  if (!dateValid(date)) return std::string(width, '*');
  CalendarDate d = calendarDate(date);
  char text[64];
  if (form == DateForm::kShort) {
    // MM/DD/YY: every part two digits (a valid date's month, day and year % 100 all fit).
    const int parts[3] = {d.month, d.day, d.year % 100};
    // The string starts as all slashes; the digits overwrite all but positions 2 and 5. 20261220
    // becomes "12/20/26".
    std::string out(kShortDateWidth, '/');
    for (int i = 0; i < 3; ++i) {
      out[3 * i] = static_cast<char>('0' + parts[i] / 10);
      out[3 * i + 1] = static_cast<char>('0' + parts[i] % 10);
    }
    return out;
  }
  std::snprintf(text, sizeof text, "%s, %s %d, %d", kDayNames[weekday(date)],
                kMonthNames[d.month - 1], d.day, d.year);
  std::string out = text;
  // The longest form, such as "Wednesday, September 30, 2026", has 29 characters, so this pads and
  // does not cut.
  out.resize(width, ' ');
  return out;
}

void formatDate(char* buffer, int32_t date, DateForm form) {
  std::string text = dateText(date, form);
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
}

int32_t todayValue() { return dateValue(today()); }

CalendarDate today() {
  platform::DateTime now = platform::now();
  return {now.year, now.month, now.day};
}

// With the year in the highest digits, valid date values compare as numbers in calendar order.
int32_t dateValue(const CalendarDate& date) {
  return date.year * 10000 + date.month * 100 + date.day;
}

CalendarDate calendarDate(int32_t date) { return {date / 10000, date / 100 % 100, date % 100}; }

bool dateValid(int32_t date) {
  if (date <= 0) return false;
  CalendarDate d = calendarDate(date);
  // The order of the tests matters: the month is known to be 1..12 before daysInMonth() uses it as
  // an index.
  return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= daysInMonth(d.year, d.month);
}

int weekday(int32_t date) {
  CalendarDate d = calendarDate(date);
  int64_t days = daysFromCivil(d.year, d.month, d.day);
  // Day 0 gives 4, Thursday. The second remainder serves dates before 1970: day -5 gives -1, then
  // 6, Saturday.
  return static_cast<int>(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
}

std::optional<int32_t> parseDate(std::string_view text) {
  text = trimBlanks(text);
  // The fixed length leaves exactly eight digits, so the value below cannot overflow 32 bits.
  // Single-digit months or days need their leading zero.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int32_t value = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7) continue;
    if (!isDecimalDigit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  if (!dateValid(value)) return std::nullopt;
  return value;
}

std::optional<int32_t> parseMoney(std::string_view text) {
  text = trimBlanks(text);
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t whole = 0;
  int whole_digits = 0;
  bool seen_comma = false;
  constexpr int64_t kLimit = int64_t{1} << 32;  // stops the sum long before it could overflow
  for (; i < text.size() && text[i] != '.'; ++i) {
    if (text[i] == ',') {
      // Commas group the whole units by threes: "1,234,567".
      bool first_group_ok = seen_comma || (whole_digits >= 1 && whole_digits <= 3);
      seen_comma = true;
      // Looks ahead for exactly three digits followed by a comma, the point or the end.
      // "1,234,567" passes; "1234,567" fails on its four leading digits and "1,2345" on the fourth
      // digit after the comma. The digits themselves are added by the next turns of the loop.
      bool group = first_group_ok && i + 3 < text.size() && isDecimalDigit(text[i + 1]) &&
                   isDecimalDigit(text[i + 2]) && isDecimalDigit(text[i + 3]) &&
                   (i + 4 == text.size() || text[i + 4] == ',' || text[i + 4] == '.');
      if (!group) return std::nullopt;
      continue;
    }
    if (!isDecimalDigit(text[i])) return std::nullopt;
    whole = whole * 10 + (text[i] - '0');
    ++whole_digits;
    if (whole > kLimit) return std::nullopt;
  }
  int64_t fraction = 0;
  int fraction_digits = 0;
  if (i < text.size()) {  // text[i] == '.'
    for (++i; i < text.size(); ++i) {
      // Refuses a third decimal and also a second point.
      if (!isDecimalDigit(text[i]) || fraction_digits == 2) return std::nullopt;
      fraction = fraction * 10 + (text[i] - '0');
      ++fraction_digits;
    }
  }
  // Refuses empty text, a lone sign and a lone point, while ".5" gives 50 and "12." gives 1200.
  if (whole_digits + fraction_digits == 0) return std::nullopt;
  if (fraction_digits == 1) fraction *= 10;
  int64_t cents = whole * 100 + fraction;
  if (negative) cents = -cents;
  // Checked after the sign is applied, so "-21474836.48" is accepted although its positive twin is
  // not.
  if (cents < std::numeric_limits<int32_t>::min() || cents > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(cents);
}

std::string numberText(int64_t value) { return std::to_string(value); }

// `most` cuts the text before padding; `width` is a minimum and cuts nothing. `text` must not be a
// view into *out, because the resize may move that storage.
void appendPadded(std::string* out, std::string_view text, size_t width, bool left, size_t most) {
  text = text.substr(0, most);
  const size_t blanks = text.size() < width ? width - text.size() : 0;
  // One growth of the line, blanks and all, then the text over its place.
  const size_t at = out->size();
  out->resize(at + blanks + text.size(), ' ');
  if (!text.empty()) std::memcpy(out->data() + at + (left ? 0 : blanks), text.data(), text.size());
}

void appendNumber(std::string* out, int64_t value, size_t width) {
  char digits[24];
  size_t count = 0;
  // The magnitude as unsigned, so the most negative value has one too.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    // Digits are written from the end of the buffer backwards, so they need no reversing. The
    // longest result, 19 digits and a sign, fits in the 24 bytes.
    digits[sizeof digits - ++count] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) digits[sizeof digits - ++count] = '-';
  appendPadded(out, std::string_view(digits + sizeof digits - count, count), width, false);
}

int32_t decimalValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && isDecimalDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    // Stopping early loses nothing: the sum is already out of range and the clamps below settle
    // the result, so "99999999999" reads as 2147483647.
    if (value > int64_t{1} << 32) break;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

// With width 6, "42" becomes three blanks, "42" and the zero byte. A width below 1 leaves the
// field untouched.
bool rightJustify(std::string_view text, char* field, int width) {
  if (width < 1) return false;
  size_t room = width - 1;
  field[room] = '\0';
  if (text.size() > room) {
    std::memset(field, '*', room);
    return false;
  }
  size_t pad = room - text.size();
  std::memset(field, ' ', pad);
  std::memcpy(field + pad, text.data(), text.size());
  return true;
}

std::string zeroFilledKey(std::string_view text, int width) {
  std::string digits;
  for (char c : text) {
    if (c == ' ') continue;
    if (!isDecimalDigit(c)) return std::string(text);
    digits += c;
  }
  // The length test also guards the subtraction below, which is unsigned and would wrap to a huge
  // count.
  if (digits.empty() || static_cast<int>(digits.size()) > width) return std::string(text);
  return std::string(width - digits.size(), '0') + digits;
}

// The result is a view into the caller's text and lives no longer than that. Only the space
// character counts as blank; tabs stay.
std::string_view trimBlanks(std::string_view text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

bool isDecimalDigit(int c) { return c >= '0' && c <= '9'; }

bool allDecimalDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), isDecimalDigit);
}

bool isBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

void fillBytes(void* buffer, size_t count, uint8_t byte) { std::memset(buffer, byte, count); }

// The source comes first, the reverse of memmove's order.
void copyBytes(const void* source, void* destination, size_t count) {
  std::memmove(destination, source, count);
}

std::string fieldText(const char* field, size_t size) {
  const void* end = std::memchr(field, '\0', size);
  // Without a zero byte in the field, all `size` bytes are the text.
  return std::string(field, end ? static_cast<const char*>(end) - field : size);
}

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring pass uses up its argument list, so it gets the copy and `args` is left for the
  // real one.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // One byte more than the text, for the terminator vsnprintf writes; pop_back() drops it again. A
  // failed or empty format gives an empty string.
  std::string text(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  text.pop_back();
  return text;
}

}  // namespace toolkit
