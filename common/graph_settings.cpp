#include "common/graph_settings.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "storage/damaged_file.h"
#include "storage/directory_lock.h"
#include "storage/unit_scope.h"

namespace common {

namespace {

// "%4d" on the file's text: false when no number stands at its start.
bool scanYear(const std::string& text, int* year) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  const size_t end = std::min(text.size(), at + 4);
  bool negative = false;
  if (at < end && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  int value = 0;
  bool digits = false;
  for (; at < end && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    digits = true;
  }
  if (digits) *year = negative ? -value : value;
  return digits;
}

}  // namespace

GraphSettings readFirstYear(storage::DataDirectory& dir, int* first_year,
                            platform::Status* status) {
  auto file = dir.openFile(kGraphSettingsName, platform::OpenMode::kRead, status);
  if (!file) {
    // A busy directory is no missing file.
    if (storage::isDirectoryBusy(*status) || dir.exists(kGraphSettingsName)) {
      return GraphSettings::kUnreadable;
    }
    *status = platform::Status::Ok();
    return GraphSettings::kMissing;
  }
  // A year needs at most a few characters; blanks before it are allowed, so read a little more.
  char buffer[64];
  size_t got = 0;
  *status = file->readAt(0, buffer, sizeof buffer, &got);
  if (!*status) return GraphSettings::kUnreadable;
  if (!scanYear(std::string(buffer, got), first_year)) {
    // Named as it is on disk; the repair cannot make the year again, a back-up can.
    const std::string prefix = dir.path() + "/";
    std::string name = platform::resolveExisting(prefix + kGraphSettingsName);
    if (name.rfind(prefix, 0) == 0) name = name.substr(prefix.size());
    *status = platform::Status::Error(
        name + ": holds no year (the file is damaged; put it back from a back-up)",
        storage::kDamagedCode);
    return GraphSettings::kUnreadable;
  }
  return GraphSettings::kRead;
}

std::string graphSettingsText(int first_year) {
  char text[16];
  std::snprintf(text, sizeof text, "%4d", first_year);
  return text;
}

platform::Status writeFirstYear(storage::DataDirectory& dir, int first_year) {
  return storage::inUnit(dir, [&] {
    platform::Status status;
    auto file = dir.openFile(kGraphSettingsName, platform::OpenMode::kTruncate, &status);
    if (!file) return status;
    const std::string text = graphSettingsText(first_year);
    return file->writeAt(0, text.data(), text.size());
  });
}

}  // namespace common
