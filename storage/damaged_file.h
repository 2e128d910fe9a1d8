// How the storage layer tells a damaged file: a file whose header, size, index or records do not
// agree with one another. Such a file is told, never acted on: the message names the file as it
// is on disk and says to run REPAIR, and the program ends without writing anything.
#pragma once

#include <cerrno>
#include <string>

#include "platform/files.h"

namespace storage {

// The error number a damaged file's status carries ("structure needs cleaning").
inline constexpr int kDamagedCode = EUCLEAN;

// What every damage message ends with.
inline constexpr char kRunRepair[] = "run REPAIR (Maint menu; fixfiles)";

// "<file>: <what>; run REPAIR (Maint menu; fixfiles)".
inline platform::Status damagedFile(const std::string& file, const std::string& what) {
  return platform::Status::Error(file + ": " + what + "; " + kRunRepair, kDamagedCode);
}

inline bool isDamaged(const platform::Status& status) {
  return !status.ok && status.code == kDamagedCode;
}

}  // namespace storage
