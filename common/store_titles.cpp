/*
 * Fills, reads, edits and writes the five 16-byte title slots as one 80-byte block. Defaults come
 * first; readStoreTitles then lays the file's bytes over them, so slots beyond the end of a short
 * file keep their default. Filling, reading and setting a slot each leave its last byte zero,
 * which keeps the title terminated.
 */
#include "common/store_titles.h"

#include <cerrno>
#include <cstring>

#include "platform/console.h"
#include "toolkit/console_kit.h"

namespace common {

namespace {

StoreTitles filledTitles(char byte) {
  StoreTitles titles;
  for (auto& slot : titles.slot) {
    std::memset(slot, byte, kStoreTitleMaxLength);
    slot[kStoreTitleMaxLength] = '\0';
  }
  return titles;
}

}  // namespace

StoreTitles emptyStoreTitles() { return filledTitles('\0'); }

StoreTitles blankStoreTitles() { return filledTitles(' '); }

StoreTitles numberedStoreTitles() {
  StoreTitles titles = emptyStoreTitles();
  for (int store = 1; store <= kStoreCount; ++store) {
    // The text is exactly 15 characters with its closing blank, so setStoreTitle cuts nothing.
    setStoreTitle(&titles, store, "Store Number " + std::to_string(store) + " ");
  }
  return titles;
}

bool readStoreTitles(const std::string& path, StoreTitles* titles) {
  platform::Status status;
  auto file = platform::fileSystem().open(path, platform::OpenMode::kRead, &status);
  if (!file) return false;
  char bytes[kStoreTitlesFileSize];
  size_t got = 0;
  // A failed read counts as zero bytes: the loop stops at once, the titles keep what they held and
  // the result is still true.
  if (!file->readAt(0, bytes, sizeof bytes, &got)) got = 0;
  for (int i = 0; i < kStoreCount; ++i) {
    size_t begin = static_cast<size_t>(i) * kStoreTitleSlotSize;
    if (got <= begin) break;
    // With 20 bytes read, slot 0 takes 16, slot 1 takes 4 followed by zeros, and the loop ends at
    // slot 2, which would start at byte 32.
    size_t count = std::min<size_t>(got - begin, kStoreTitleSlotSize);
    std::memset(titles->slot[i], 0, kStoreTitleSlotSize);
    std::memcpy(titles->slot[i], bytes + begin, count);
    titles->slot[i][kStoreTitleMaxLength] = '\0';  // never a text running past its slot
  }
  return true;
}

std::string storeTitle(const StoreTitles& titles, int store) {
  if (store < 1 || store > kStoreCount) return {};
  const char* slot = titles.slot[store - 1];
  return std::string(slot, strnlen(slot, kStoreTitleMaxLength));
}

platform::Result<std::string> requiredStoreTitle(int store) {
  StoreTitles titles = emptyStoreTitles();
  if (!readStoreTitles(kStoreTitlesPath, &titles)) {
    platform::conWrite("Missing file TITLES.NFO");
    toolkit::pause();
    return platform::Status::Error(std::string(kStoreTitlesPath) + ": cannot be read", ENOENT);
  }
  return storeTitle(titles, store);
}

void setStoreTitle(StoreTitles* titles, int store, std::string_view title) {
  if (store < 1 || store > kStoreCount) return;
  char* slot = titles->slot[store - 1];
  std::memset(slot, 0, kStoreTitleSlotSize);
  // At most 15 bytes are copied, so byte 15 keeps the zero from the memset.
  std::memcpy(slot, title.data(), std::min<size_t>(title.size(), kStoreTitleMaxLength));
}

platform::Status writeStoreTitles(const std::string& path, const StoreTitles& titles) {
  std::string bytes;
  for (const auto& slot : titles.slot) bytes.append(slot, kStoreTitleSlotSize);
  return platform::writeFileAtomic(path, bytes);
}

}  // namespace common
