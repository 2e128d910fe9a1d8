// The field-wise merge of an editor's stale save.
//
// An editor keeps the bytes of the record it shows (base) beside the record the user changed
// (mine). At the save, inside its unit of work, it reads the record again (theirs): when another
// program changed it meanwhile, each field the user changed (mine differs from base) is written
// onto the record as it now is, and every other field keeps what the other program wrote. A
// field both changed, to different values, cannot be merged: nothing is written then.
//
// Fields are byte ranges of the record; bytes outside every range count as fields of one byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace storage {

struct FieldSpan {
  size_t offset;
  size_t size;
};

enum class MergeOutcome {
  kUnchanged,  // theirs is base: nobody else changed the record; *out is mine
  kMerged,     // *out is theirs with the user's fields on it
  kConflict,   // a field both changed differently; *out is theirs
};

// base, mine, theirs and out are records of `size` bytes; `fields` lie inside them.
MergeOutcome mergeFields(const uint8_t* base, const uint8_t* mine, const uint8_t* theirs,
                         size_t size, std::span<const FieldSpan> fields, uint8_t* out);

}  // namespace storage
