/*
 * Starts from the other program's record and lays over it the fields the user changed. Only after
 * all fields are compared does a clash turn the result back into the other program's record.
 */
#include "storage/record_merge.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace storage {

MergeOutcome mergeFields(const uint8_t* base, const uint8_t* mine, const uint8_t* theirs,
                         size_t size, std::span<const FieldSpan> fields, uint8_t* out) {
  if (std::memcmp(base, theirs, size) == 0) {
    std::memcpy(out, mine, size);
    return MergeOutcome::kUnchanged;
  }
  std::memcpy(out, theirs, size);
  // Each byte's field: the spans given, and one-byte fields for the bytes outside them.
  std::vector<FieldSpan> all(fields.begin(), fields.end());
  std::vector<bool> covered(size, false);
  for (const FieldSpan& f : fields) {
    for (size_t i = f.offset; i < f.offset + f.size && i < size; ++i) covered[i] = true;
  }
  for (size_t i = 0; i < size; ++i) {
    if (!covered[i]) all.push_back({i, 1});
  }
  bool conflict = false;
  for (const FieldSpan& f : all) {
    // A span is cut at the record's end: offset 8, size 4 in a 10-byte record compares 2 bytes.
    // With nothing left, n is 0 and the field counts as unchanged.
    const size_t n = f.offset < size ? std::min(f.size, size - f.offset) : 0;
    const bool user_changed = std::memcmp(mine + f.offset, base + f.offset, n) != 0;
    if (!user_changed) continue;
    const bool other_changed = std::memcmp(theirs + f.offset, base + f.offset, n) != 0;
    // Both sides reaching the same new value is no conflict.
    if (other_changed && std::memcmp(theirs + f.offset, mine + f.offset, n) != 0) {
      conflict = true;
      continue;
    }
    std::memcpy(out + f.offset, mine + f.offset, n);
  }
  if (conflict) {
    // Fields merged before or after the clash are already in out, so the whole record is restored.
    std::memcpy(out, theirs, size);
    return MergeOutcome::kConflict;
  }
  return MergeOutcome::kMerged;
}

}  // namespace storage
