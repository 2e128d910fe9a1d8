// Store titles file (titles.nfo in the installation directory; readers open "../titles.nfo").
//
// StoreTitles is the whole file, 80 bytes, no header, no line ends:
//
//   offset  size  field
//   0       16    title of store 1
//   16      16    title of store 2
//   32      16    title of store 3
//   48      16    title of store 4
//   64      16    title of store 5
//
// Each slot holds a text of at most 15 characters ended by a zero byte; bytes after the zero byte
// have no meaning. A slot without any zero byte is not a valid title: the readers here never read
// past the slot and take its first 15 characters (readStoreTitles() puts a zero byte in byte 15 of
// every slot it fills, so a slot in memory is always a terminated text).
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace common {

struct StoreTitles {
  char slot[5][16];
};
static_assert(sizeof(StoreTitles) == 80);

constexpr int kStoreCount = 5;
constexpr int kStoreTitleSlotSize = 16;
constexpr int kStoreTitleMaxLength = 15;
constexpr int kStoreTitlesFileSize = kStoreCount * kStoreTitleSlotSize;
static_assert(kStoreTitlesFileSize == 80);

// The file's name in the installation directory, and where every program of the suite finds it,
// relative to the vendor directory.
inline constexpr char kStoreTitlesName[] = "titles.nfo";
inline constexpr char kStoreTitlesPath[] = "../titles.nfo";

// Reader defaults, held before the file is read.
StoreTitles emptyStoreTitles();     // zero bytes (ordprint, cntform, tillpost)
StoreTitles blankStoreTitles();     // 15 blanks each (the menu shell)
StoreTitles numberedStoreTitles();  // "Store Number 1 " .. "Store Number 5 " (invsumm)

// Tolerant read: reads up to 80 bytes of `path` over the leading slots; slots the file does not
// reach keep what *titles held. False when the file cannot be opened (nothing changed). A slot
// only partly present in a short file holds the bytes read and zeros (no default bytes after
// them); every slot filled is terminated at byte 15.
bool readStoreTitles(const std::string& path, StoreTitles* titles);

// The safe text of store `store` (1..5): the slot up to its zero byte, at most 15 characters.
// Empty for a store number out of range.
std::string storeTitle(const StoreTitles& titles, int store);

// Required read returning one title: when "../titles.nfo" does not exist (the test creates
// nothing) or cannot be read, prints "Missing file TITLES.NFO", waits for a key and fails (the
// program then ends with status 1). Otherwise reads the file over empty slots and returns
// storeTitle(store).
platform::Result<std::string> requiredStoreTitle(int store);

// Puts `title` (cut to 15 characters) into the slot of `store` (1..5), zero-filling the rest of
// the slot. Out-of-range stores are ignored.
void setStoreTitle(StoreTitles* titles, int store, std::string_view title);

// Writes the 80-byte file atomically (storenam): a reader sees the old file or the new one whole.
platform::Status writeStoreTitles(const std::string& path, const StoreTitles& titles);

}  // namespace common
