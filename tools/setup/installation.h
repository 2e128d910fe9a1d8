// Making a new installation directory:
//
//   CORVASEL.INI    the installation directory's absolute path, no line end (written last)
//   titles.nfo      store titles ("Store 1" ... or the demo stores)
//   company.nfo     company information with its defaults (see common/company_file.h)
//   *.crt, *.hlp    screen templates and help files, as built into setup
//   bookend.bin     the file the menu shell hands to bookend (empty)
//   reports/        printed reports
//   INVNTORY/       the vendor directory: an empty item master (datafile.dat with its header,
//                   datafile.ndx, datafile.stx) or the demo items, and history/
#pragma once

#include <string>

#include "common/installation_file.h"
#include "platform/files.h"

namespace setup {

inline constexpr const char* kIniName = common::kInstallationFileName;
inline constexpr const char* kVendorName = common::kDefaultVendorName;

// The absolute, normalized form of `dir` (relative to the current directory), without a
// trailing "/".
std::string absoluteDir(const std::string& dir);

// The name of a file or directory that setup makes and that `dir` already holds (in any case:
// CORVASEL.INI, INVNTORY, titles.nfo, a template...), or "" when there is none. An existing
// installation, or the settings files of one copied from the old machine, is never overwritten.
std::string existingInstallationFile(const std::string& dir);

// Creates the installation in `dir` (an absolute path; the directory is made when missing, its
// parent must exist). On failure the status names the file that could not be written; what was
// written before stays.
platform::Status createInstallation(const std::string& dir, bool demo);

}  // namespace setup
