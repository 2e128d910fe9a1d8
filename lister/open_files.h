// The open purchase orders or sales transaction files of the vendor directory, as the open-file
// lister shows them: the command line, the files found, and the text of each listed line.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

namespace openlist {

// What the command line asks for: openlist PATTERN KIND FILTER.
struct ListingRequest {
  std::string pattern;  // wildcard pattern searched in the current directory
  int kind = 0;         // 1-3: the title of the listing
  std::string filter;   // first character "0": every match; else names containing it
};

enum class ParseOutcome {
  kNoArguments,  // ends at once, status 1, nothing shown
  kUsage,        // a missing kind or filter, or a kind outside 1-3: usage message, status 1
  kOk,
};

// Reads the arguments after the program name; the kind is read as a decimal number.
ParseOutcome parseArguments(const std::vector<std::string>& args, ListingRequest* request);

// The title of kind 1-3 (35 characters).
const char* listingTitle(int kind);

// The ordinary files of the current directory matching `pattern` (case-insensitive, as DOS
// matches), in ascending byte order of their names; directories and other entries are left out.
std::vector<platform::DirEntry> findFiles(const std::string& pattern);

// True when the file goes into the listing under `filter`.
bool passesFilter(const std::string& name, const std::string& filter);

// A name as its 12-character directory slot holds it: cut after 12 characters.
inline constexpr size_t kNameSlot = 12;

// The file identification shown: the part of the (slot-cut) name before its first ".".
std::string fileId(const std::string& name);

// The last-write time as "Sun Dec 20 08:20:56 2026\n" (25 characters), in local time.
std::string dateText(const platform::DirEntry& entry);

}  // namespace openlist
