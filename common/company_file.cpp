/*
 * Turns the eleven company values into fixed-width text and back, and judges whether they may be
 * written. One table of rules in file order gives checking, formatting and parsing the width and
 * range of field i, so a position in the array means the same field in each. Both readers cut the
 * text with the same helper, but parseCompanyFile keeps the caller's old value for a bad field,
 * while readLimits gives up at the first bad limit. Formatting checks nothing, so values should
 * pass checkValues first.
 */
#include "common/company_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "toolkit/text_values.h"

namespace common::company {

namespace {

constexpr FieldRule kRules[kFieldCount] = {
    {"Fiscal year", 4, 1900, 9999}, {"Periods in a year", 4, 1, 53}, {"First month", 2, 1, 12},
    {"A limit", 4, 1, 100},         {"B limit", 4, 1, 100},          {"C limit", 4, 1, 100},
    {"Stores in use", 3, 1, 5},     {"Lead time", 3, 0, 999},        {"Review cycle", 3, 0, 999},
    {"Safety stock", 3, 0, 999},    {"Markup", 3, 0, 999},
};

bool isBlankChar(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next field of the formatted reads: a run of non-blank characters after white space, cut
// at `width`. False at the end of the text.
bool nextField(std::string_view text, size_t* pos, int width, std::string_view* field) {
  while (*pos < text.size() && isBlankChar(text[*pos])) ++*pos;
  if (*pos == text.size()) return false;
  size_t end = *pos;
  // With width 4, "12345" gives "1234" and leaves "5" as the next field, so one over-wide value
  // shifts all the fields after it.
  while (end < text.size() && !isBlankChar(text[end]) && end - *pos < static_cast<size_t>(width)) {
    ++end;
  }
  *field = text.substr(*pos, end - *pos);
  *pos = end;
  return true;
}

}  // namespace

const FieldRule& fieldRule(int i) { return kRules[i]; }

std::string rangeProblem(const FieldRule& rule) {
  return std::string(rule.label) + ": enter " + std::to_string(rule.min) + " to " +
         std::to_string(rule.max);
}

CompanyValues defaultValues(int this_year) {
  return {this_year, 12, 1, 80, 95, 100, 5, 14, 30, 20, 50};
}

platform::Status checkValues(const CompanyValues& values, int* field) {
  for (int i = 0; i < kFieldCount; ++i) {
    const FieldRule& rule = kRules[i];
    if (values[i] < rule.min || values[i] > rule.max) {
      *field = i;
      return platform::Status::Error(rangeProblem(rule), EINVAL);
    }
  }
  // Equal neighbours pass: 80, 95, 95 is accepted, while 96, 95, 100 sends the user back to A.
  if (values[kLimitA] > values[kLimitB] || values[kLimitB] > values[kLimitC]) {
    *field = values[kLimitA] > values[kLimitB] ? kLimitA : kLimitB;
    return platform::Status::Error("The limits must rise: A no more than B, B no more than C",
                                   EINVAL);
  }
  return platform::Status::Ok();
}

std::string formatCompanyFile(const CompanyValues& values) {
  std::string text;
  for (int i = 0; i < kFieldCount; ++i) {
    char field[16];
    // The width pads but never cuts: 80 becomes "  80", yet 12345 would still take five
    // characters.
    std::snprintf(field, sizeof field, "%*d", kRules[i].width, values[i]);
    text += field;
    // The end test comes first, so kLineOfField is not read past its last element.
    const bool last_of_line = i + 1 == kFieldCount || kLineOfField[i + 1] != kLineOfField[i];
    text += last_of_line ? "\n" : " ";
  }
  return text;
}

int parseCompanyFile(std::string_view text, CompanyValues* values) {
  size_t pos = 0;
  int i = 0;
  for (std::string_view field; i < kFieldCount; ++i) {
    if (!nextField(text, &pos, kRules[i].width, &field)) break;
    // A bad field still counts as reached, so the return value tells how far the text went, not
    // how many values were accepted.
    if (!toolkit::allDecimalDigits(field)) continue;
    const int value = toolkit::decimalValue(field);
    if (value >= kRules[i].min && value <= kRules[i].max) (*values)[i] = value;
  }
  return i;
}

bool readLimits(std::string_view text, Limits* limits) {
  size_t pos = 0;
  std::array<int, kLimitC + 1> read{};
  for (int i = 0; i <= kLimitC; ++i) {
    std::string_view field;
    if (!nextField(text, &pos, kRules[i].width, &field)) return false;
    // The fields before A must be present but may hold anything, even letters.
    if (i < kLimitA) continue;
    if (!toolkit::allDecimalDigits(field)) return false;
    read[i] = toolkit::decimalValue(field);
  }
  *limits = {read[kLimitA], read[kLimitB], read[kLimitC]};
  return true;
}

}  // namespace common::company
