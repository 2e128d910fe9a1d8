/*
 * Turns the command line into a listing request, finds and sorts the matching files, and makes the
 * text of each listed line. No function keeps state: parseArguments fills the request, whose
 * pattern then goes to findFiles, its filter to passesFilter and its kind to listingTitle. The
 * kind has to pass the range check first, because listingTitle indexes its table with it
 * unchecked.
 */
#include "lister/open_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "toolkit/text_values.h"

namespace openlist {

namespace {

// 35 characters each (37-byte slots on the old machine).
constexpr const char* kTitles[] = {
    "LISTING OF ALL OPEN PURCHASE ORDERS",
    "LISTING OF OPEN SALES TRANSACTIONS ",
    "LIST - ONE STORE'S PURCHASE ORDERS ",
};
// Counted from the table, so a title added there also widens the range of kinds parseArguments
// takes.
constexpr int kKinds = sizeof kTitles / sizeof kTitles[0];

// Three letters a name with no separators, Sunday first to match c_encoding(), which gives Sunday
// as 0.
constexpr char kWeekdays[] = "SunMonTueWedThuFriSat";
constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

}  // namespace

ParseOutcome parseArguments(const std::vector<std::string>& args, ListingRequest* request) {
  if (args.empty()) return ParseOutcome::kNoArguments;
  // Arguments after the third are ignored, and the request stays untouched until all checks have
  // passed.
  if (args.size() < 3) return ParseOutcome::kUsage;
  const int32_t kind = toolkit::decimalValue(args[1]);
  if (kind < 1 || kind > kKinds) return ParseOutcome::kUsage;
  request->pattern = args[0];
  request->kind = kind;
  request->filter = args[2];
  return ParseOutcome::kOk;
}

const char* listingTitle(int kind) { return kTitles[kind - 1]; }

std::vector<platform::DirEntry> findFiles(const std::string& pattern) {
  std::vector<platform::DirEntry> files = platform::fileSystem().list(".", pattern);
  std::erase_if(files, [](const platform::DirEntry& e) { return !e.is_file; });
  // The file system lists names without regard to case; the listing is in byte order
  // ("P9#1.dat" before "p1#1.dat"), which std::string's comparison of unsigned bytes gives.
  std::sort(
      files.begin(), files.end(),
      [](const platform::DirEntry& a, const platform::DirEntry& b) { return a.name < b.name; });
  return files;
}

bool passesFilter(const std::string& name, const std::string& filter) {
  // One leading "0" is enough: "0ab" lists everything too. An empty filter also passes every name,
  // since find() matches it at position 0.
  if (!filter.empty() && filter[0] == '0') return true;
  return name.find(filter) != std::string::npos;
}

std::string fileId(const std::string& name) {
  const std::string slot = name.substr(0, kNameSlot);
  // Without a "." find() gives npos, and the whole cut name is kept.
  return slot.substr(0, slot.find('.'));
}

std::string dateText(const platform::DirEntry& e) {
  const std::chrono::year_month_day date{std::chrono::year(e.year),
                                         std::chrono::month(static_cast<unsigned>(e.month)),
                                         std::chrono::day(static_cast<unsigned>(e.day))};
  const unsigned weekday = std::chrono::weekday(std::chrono::sys_days(date)).c_encoding();
  // The clamp keeps the table index within 0 to 11; December gives 11, thus offset 33.
  const int month = std::clamp(e.month, 1, 12) - 1;
  char text[64];
  std::snprintf(text, sizeof text, "%.3s %.3s %02d %02d:%02d:%02d %04d\n", kWeekdays + 3 * weekday,
                kMonths + 3 * month, e.day, e.hour, e.minute, e.second, e.year);
  return text;
}

}  // namespace openlist
