// The graph settings file CORVASEL.GPH in the vendor directory: the first calendar year of the
// sales history (first_year), year slot 1 of every history file.
//
// A text file holding the year written with "%4d": at least four characters, right-aligned, no
// line end ("1991", " 991"). It is made once, by the first history transfer, and read by the
// transfer, the listing and the graph; nothing changes it afterwards.
#pragma once

#include <string>

#include "platform/files.h"
#include "storage/transaction.h"

namespace common {

inline constexpr const char* kGraphSettingsName = "CORVASEL.GPH";

enum class GraphSettings {
  kRead,        // *first_year holds the year
  kMissing,     // there is no graph settings file
  kUnreadable,  // the file exists but holds no year, or cannot be read, or another program
                // held the directory for longer than the wait (*status says why)
};

// Reads first_year as "%4d" reads it: leading blanks and line ends skipped, then at most four
// characters of an optional sign and digits, with at least one digit.
GraphSettings readFirstYear(storage::DataDirectory& dir, int* first_year, platform::Status* status);

// The file's whole text for `first_year`: "%4d", no line end.
std::string graphSettingsText(int first_year);

// Creates (or empties) the file and writes the year, as part of the caller's unit of work (or
// as a unit of its own outside one: the file is then there whole or not at all).
platform::Status writeFirstYear(storage::DataDirectory& dir, int first_year);

}  // namespace common
