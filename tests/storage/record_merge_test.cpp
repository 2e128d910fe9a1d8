// The field-wise merge of a stale save: the user's fields onto the record as another program left
// it, a field both changed differently refused, bytes outside the fields as fields of their own.
#include "storage/record_merge.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using storage::FieldSpan;
using storage::MergeOutcome;

// A record of 8 bytes: fields "ab" (0-1), "cdef" (2-5); bytes 6 and 7 outside every field.
constexpr FieldSpan kFields[] = {{0, 2}, {2, 4}};

TEST(RecordMerge, UserFieldsGoOntoTheRecordAsItNowIs) {
  struct Case {
    const char* what;
    std::string base, mine, theirs;
    MergeOutcome outcome;
    std::string out;
  };
  const Case cases[] = {
      {"nobody else", "abcdefgh", "XXcdefgh", "abcdefgh", MergeOutcome::kUnchanged, "XXcdefgh"},
      {"other field", "abcdefgh", "XXcdefgh", "abYYYYgh", MergeOutcome::kMerged, "XXYYYYgh"},
      {"user changed nothing", "abcdefgh", "abcdefgh", "abYYYYgh", MergeOutcome::kMerged,
       "abYYYYgh"},
      {"same field, same value", "abcdefgh", "aXcdefgh", "aXcdefgh", MergeOutcome::kMerged,
       "aXcdefgh"},
      // One byte each of one field: the field was changed by both.
      {"same field", "abcdefgh", "Xbcdefgh", "aYcdefgh", MergeOutcome::kConflict, "aYcdefgh"},
      {"one conflict spoils all", "abcdefgh", "XXcdeZgh", "abcdeYgh", MergeOutcome::kConflict,
       "abcdeYgh"},
      // Bytes outside the fields stand alone: 6 and 7 merge one by one.
      {"outside bytes", "abcdefgh", "abcdefXh", "abcdefgY", MergeOutcome::kMerged, "abcdefXY"},
      {"outside byte both", "abcdefgh", "abcdefXh", "abcdefYh", MergeOutcome::kConflict,
       "abcdefYh"},
  };
  for (const Case& c : cases) {
    std::string out(8, '?');
    const MergeOutcome outcome = storage::mergeFields(
        reinterpret_cast<const uint8_t*>(c.base.data()),
        reinterpret_cast<const uint8_t*>(c.mine.data()),
        reinterpret_cast<const uint8_t*>(c.theirs.data()), 8, kFields,
        reinterpret_cast<uint8_t*>(out.data()));
    EXPECT_EQ(outcome, c.outcome) << c.what;
    EXPECT_EQ(out, c.out) << c.what;
  }
}

}  // namespace
