// The block index of a report file: the byte offset of every seventh line.
//
// Entry k (1-based) is the offset of line 7(k - 1) + 1 of the file; entry 1 is 0. A file with L
// line feeds has 1 + L / 7 entries, so when the file ends with a line feed that closes a multiple
// of seven lines the last entry points at the end of the file. The index is built in one
// streaming pass that never holds the file; all vertical movement of the viewer works in these
// blocks of seven lines.
//
// The offsets are kept in one flat array, so any entry is reached at once (Home, End and paging
// cost the same on the largest report as on the smallest).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

constexpr int kBlockLines = 7;

class LineIndex {
 public:
  // The index holds at most this many entries, so a file of up to 458,744 line feeds fits. A
  // file with more is refused as a whole (kTooManyBlocks) rather than shown in part, and so is
  // one with a block that starts beyond the 32-bit offsets (kBeyondOffsets).
  static constexpr size_t kMaxEntries = 65535;

  enum class BuildResult {
    kOk,
    kNameTooLong,    // the name is longer than a path may be
    kCannotOpen,     // missing, unreadable
    kTooManyBlocks,  // a 65,536th entry would be needed
    kBeyondOffsets,  // an entry would lie at 4 GiB or beyond
  };

  // Scans the file at `path` once and replaces the index with its blocks; on failure the index
  // is left empty. A read error ends the scan like the end of the file: the blocks read so far
  // stay.
  BuildResult build(const std::string& path);

  // Number of entries (0 before a successful build).
  size_t count() const { return entries_.size(); }
  // The entry whose block is on the screen, 1-based; 0 = none.
  size_t current() const { return current_; }
  // Number of the first line of the current block (7 x current - 6).
  int64_t currentLine() const { return int64_t{kBlockLines} * int64_t(current_) - 6; }

  // Makes entry n current and gives its offset; fails (and changes nothing) when n is 0 or
  // beyond count().
  std::optional<uint32_t> goTo(size_t n);

 private:
  std::vector<uint32_t> entries_;
  size_t current_ = 0;
};

}  // namespace viewer
