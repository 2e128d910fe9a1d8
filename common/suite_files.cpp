/*
 * Recognises the suite's own files by the ending of a path alone, without looking at the disk.
 */
#include "common/suite_files.h"

#include <cctype>
#include <string_view>

namespace common {

namespace {

constexpr std::string_view kSuiteFileEndings[] = {".dat", ".ndx", ".stx", ".nfo", ".crt",
                                                  ".hlp", ".gph", ".jnl", ".ini"};

}  // namespace

bool isSuiteFileName(const std::string& path) {
  // Searching for both characters keeps a dot in a directory name from counting: "../report" stops
  // at the slash and has no ending.
  const size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return false;
  std::string ending = path.substr(dot);
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view e : kSuiteFileEndings) {
    if (ending == e) return true;
  }
  return false;
}

}  // namespace common
