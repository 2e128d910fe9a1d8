// The installation file, CORVASEL.INI, in the folder the suite is started from: its first line
// is the path of the installation directory (which holds the programs, the settings files and
// the vendor directories). setup writes it; the menu shell reads it at start-up.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace common {

inline constexpr char kInstallationFileName[] = "CORVASEL.INI";
// The vendor directory setup makes and the shell enters when none is named.
inline constexpr char kDefaultVendorName[] = "INVNTORY";
// The file the shell hands to bookend, in the installation directory, and its path from the
// vendor directory.
inline constexpr char kBookendFileName[] = "bookend.bin";
inline constexpr char kBookendPath[] = "../bookend.bin";

// The file's text for the installation directory `dir`: the path alone, no line end.
inline std::string formatInstallationFile(const std::string& dir) { return dir; }

// The installation directory the file's text names: its first line, line end included, as the
// shell has always taken it; the text ends at a zero byte as in the line buffer it was read
// into, so bytes after one never make it some other directory.
inline std::string installationDirOf(std::string_view text) {
  const size_t line_end = text.find('\n');
  if (line_end != std::string_view::npos) text = text.substr(0, line_end + 1);
  return std::string(text.substr(0, std::min(text.size(), text.find('\0'))));
}

}  // namespace common
