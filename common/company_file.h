// The company file, company.nfo in the installation directory ("../company.nfo" from the vendor
// directory): eleven whole numbers on three lines, each field blank-separated and right-aligned
// in its width.
//
//   line  field  width  meaning                                   range     default
//   1     1      4      fiscal year: the year the current one began 1900-9999 this year
//   1     2      4      sales periods in a fiscal year            1-53      12
//   1     3      2      first month of the fiscal year            1-12      1
//   2     1      4      A limit, % of a store's current sales     1-100     80
//   2     2      4      B limit, %                                1-100     95
//   2     3      4      C limit, %                                1-100     100
//   2     4      3      stores in use                             1-5       5
//   3     1      3      order lead time in days                   0-999     14
//   3     2      3      order review cycle in days                0-999     30
//   3     3      3      safety stock, % of the stock level        0-999     20
//   3     4      3      standard markup, % of cost                0-999     50
//
// The status-code sort (rankcode) reads the file from its start as a run of formatted reads, each
// field being a run of non-blank characters after white space, cut at the field's width; it uses
// the A, B and C limits (line 2, fields 1-3) and nothing else. Every field is therefore always
// written, non-blank and no wider than its width, so the reads stay in step. The limits hold at
// most 3 digits ("100"). The other fields are kept for the shop's own tools.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace common::company {

// The file's name in the installation directory, and its path from the vendor directory.
inline constexpr char kCompanyFileName[] = "company.nfo";
inline constexpr char kCompanyFilePath[] = "../company.nfo";

inline constexpr int kFieldCount = 11;
inline constexpr int kLineOfField[kFieldCount] = {1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};

struct FieldRule {
  const char* label;  // for messages: "A limit"
  int width;          // characters in the file
  int min, max;
};

// The rules of field i (0-based, in file order).
const FieldRule& fieldRule(int i);

// What a value outside the rule's range is told with: "A limit: enter 1 to 100".
std::string rangeProblem(const FieldRule& rule);

// Field positions of the three limits, of the fiscal year's start and of the order policy.
inline constexpr int kLimitA = 3, kLimitB = 4, kLimitC = 5;
inline constexpr int kFiscalYear = 0, kFirstMonth = 2;
inline constexpr int kLeadTime = 7, kReviewCycle = 8, kSafetyStock = 9;

using CompanyValues = std::array<int, kFieldCount>;

// The defaults above, with `this_year` as the fiscal year.
CompanyValues defaultValues(int this_year);

// Ok when the values can be written; else the failure says why (a field outside its range, or
// limits that do not rise: A <= B <= C) and *field receives the field (0-based) to correct.
platform::Status checkValues(const CompanyValues& values, int* field);

// The text of the file: three lines, "\n" after each.
std::string formatCompanyFile(const CompanyValues& values);

// Reads the fields the way the status-code sort does. Fields the text does not reach, and fields
// that are not a whole number in their range, keep what *values held. Returns how many fields
// the text held.
int parseCompanyFile(std::string_view text, CompanyValues* values);

// The A, B and C limits as the status-code sort reads them: whole percentages of a store's
// current sales.
struct Limits {
  int a = 0, b = 0, c = 0;
};

// Reads the limits the way the status-code sort does (the fields before them only keep the
// reads in step). False, with *limits unchanged, when the text ends before the C limit or a
// limit field is not a whole number: such a file holds no limits to code by.
bool readLimits(std::string_view text, Limits* limits);

}  // namespace common::company
