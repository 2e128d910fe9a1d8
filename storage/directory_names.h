// Names of the files of a vendor directory as the transaction layer takes and reports them:
// relative names made canonical, the folder a file lies in, a file's name put before an error.
// Shared by the journal, the page images and DataDirectory; nothing outside storage/ needs it.
#pragma once

#include <string>

#include "platform/files.h"

namespace storage {

// "a//b/./c" -> "a/b/c". False for empty, absolute and ".." names.
inline bool normalizeName(const std::string& name, std::string* out) {
  if (name.empty() || name[0] == '/') return false;
  out->clear();
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") {
      if (!out->empty()) *out += '/';
      *out += part;
    }
    start = end + 1;
  }
  return !out->empty();
}

inline std::string parentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

inline platform::Status withName(const std::string& name, const platform::Status& status) {
  return platform::Status::Error(name + ": " + status.message, status.code);
}

}  // namespace storage
