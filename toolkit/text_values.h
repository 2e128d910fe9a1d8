// Texts and values of the toolkit: money and date texts, today, decimal texts and byte helpers,
// and the parsing the item editor and imports need.
//
// Money is a signed 32-bit count of cents. Money text: "-" when negative, the whole units, "." and
// two digits, right-aligned in exactly the width given; style 13 groups the whole units with
// commas ("1,234.56"), style 11 does not ("1234.56"). A value too wide for its field drops the
// commas; if it still does not fit, the field is filled with "*".
//
// A date value is the number YYYYMMDD in 32 bits; 0 means no date. Short form (8 characters):
// "MM/DD/YY", 8 blanks for 0. Long form (30 characters): "Sunday, December 20, 2026",
// left-aligned and blank-padded, 30 blanks for 0. A value that is not a calendar date between
// the years 1 and 9999 fills either form with "*".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

constexpr int kMoneyGrouped = 13;  // style with commas
constexpr int kMoneyPlain = 11;    // style without

// The money text of `cents` in exactly `width` characters (width >= 1).
std::string moneyText(int32_t cents, int width, int style);
// The same appended to *out (a report line built piece by piece).
void appendMoney(std::string* out, int32_t cents, int width, int style);
// The same into buffer[0..width-1] with a zero byte at buffer[width].
void formatMoney(char* buffer, int width, int32_t cents, int style);

enum class DateForm { kShort, kLong };
constexpr int kShortDateWidth = 8;
constexpr int kLongDateWidth = 30;

std::string dateText(int32_t date, DateForm form);
// Into buffer: 8 or 30 characters and a zero byte.
void formatDate(char* buffer, int32_t date, DateForm form);

struct CalendarDate {
  int year = 0, month = 0, day = 0;
};

// Today's date (the platform clock; CORVASEL_TODAY in tests) as a date value and as numbers.
int32_t todayValue();
CalendarDate today();

int32_t dateValue(const CalendarDate& date);  // YYYYMMDD, no check
CalendarDate calendarDate(int32_t date);      // the three parts, no check
// True for a real calendar date in the years 1..9999 (29 February only in leap years).
bool dateValid(int32_t date);
// 0 = Sunday. REQUIRES: dateValid(date).
int weekday(int32_t date);

// A date typed as YYYY-MM-DD (blanks around it allowed); nothing for any other text or a date
// that does not exist.
std::optional<int32_t> parseDate(std::string_view text);

// Money typed as decimal text: optional blanks, an optional sign, whole units (optionally
// grouped by threes with commas, as the money text shows them) and at most two decimals
// ("-12.34", "12", "12.5", "1,234.56"). Nothing for more than two decimals, no digits, other
// characters, misplaced commas, or a value beyond 32 bits of cents.
std::optional<int32_t> parseMoney(std::string_view text);

// Decimal digits of `value`, "-" first when negative.
std::string numberText(int64_t value);

// Reads a decimal number the way the record texts are read: leading blanks skipped, an optional
// sign, digits up to the first other character; blank or empty text reads as 0. Values beyond 32
// bits are clamped.
int32_t decimalValue(std::string_view text);

// Puts `text` right-aligned in width - 1 characters of `field` and a zero byte at field[width-1].
// A text longer than width - 1 characters does not fit: the characters are filled with "*" (a
// text that no reader takes for a number) and the result is false.
bool rightJustify(std::string_view text, char* field, int width);

// The key form of control numbers: blanks dropped, then 1..width digits zero-filled on the left
// to `width` ("12" -> "00012", " 1 2" -> "00012"). Any other text (blank, letters, too long) is
// returned unchanged.
std::string zeroFilledKey(std::string_view text, int width);

// The text without the blanks around it.
std::string_view trimBlanks(std::string_view text);

bool isDecimalDigit(int c);
// True when the text is not empty and holds decimal digits only.
bool allDecimalDigits(std::string_view text);

// True when the text holds only blanks (also when it is empty).
bool isBlank(std::string_view text);

// Plain byte operations; the regions of copyBytes may overlap.
void fillBytes(void* buffer, size_t count, uint8_t byte);
void copyBytes(const void* source, void* destination, size_t count);

// The zero-terminated text of a fixed-size record field, never reading past `size` bytes.
std::string fieldText(const char* field, size_t size);

// The text printf would print for `format` and the values, whatever its length (report lines).
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Pieces of a report line appended as printf would print them, for lines printed by the
// thousand: `text` (at most `most` bytes of it) padded with blanks to `width`, on the right
// (`left`: %-W.Ps) or on the left (%W.Ps); a whole number as %Wd (and %Wu).
void appendPadded(std::string* out, std::string_view text, size_t width, bool left,
                  size_t most = std::string_view::npos);
void appendNumber(std::string* out, int64_t value, size_t width);

}  // namespace toolkit
