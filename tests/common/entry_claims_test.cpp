// The file sets the entry programs claim, by the names of their files, with the words a refused
// program uses; and the record fields of the stale-save merge, each byte of a record in exactly
// one field.
#include "common/entry_claims.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/item_record.h"
#include "common/order_line.h"
#include "common/record_fields.h"
#include "tests/support/harness.h"

namespace {

// An empty set stands for a file that belongs to no claim, and a null holder skips the check of
// the wording. Upper and lower case in the prefix don't matter: "sltrx#5.NDX" gives "SLTRX#5" and
// "P7#3.DAT" gives "p7#3", while the letters of an order number such as ABC123 stay as they are.
TEST(EntryClaims, FilesBelongToTheSetAnEntryProgramClaims) {
  struct Case {
    const char* file;
    const char* set;
    const char* holder;
  };
  const Case cases[] = {
      {"SLTRX#1.dat", "SLTRX#1", "Sales entry for store 1"},
      {"sltrx#5.NDX", "SLTRX#5", "Sales entry for store 5"},
      {"p1001#2.dat", "p1001#2", "Order entry for p1001#2"},
      {"P7#3.DAT", "p7#3", "Order entry for p7#3"},
      {"pABC123#1.ndx", "pABC123#1", "Order entry for pABC123#1"},
      {"SLTRX#6.dat", "", nullptr},
      {"SLTRX#1.bak", "", nullptr},
      {"p1234567#1.dat", "", nullptr},  // seven characters: no order number
      {"p#1.dat", "", nullptr},
      {"p1#9.dat", "", nullptr},
      {"datafile.dat", "", nullptr},
      {"history/hist#1.dat", "", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common::claimNameOfFile(c.file), c.set) << c.file;
    if (c.holder != nullptr) {
      EXPECT_EQ(common::claimHolder(c.set), c.holder) << c.file;
    }
  }
  // A name built from its numbers must be spelled as the one taken from a file name: "p1001#2"
  // comes out of the table above and out of order 1001 here.
  EXPECT_EQ(common::salesClaimName(3), "SLTRX#3");
  EXPECT_EQ(common::orderClaimName(common::orderNames("1001", 2)), "p1001#2");
}

TEST(EntryClaims, ARefusalSaysWhatIsOpenAndWhenToTryAgain) {
  corvasel_test::TempDir dir;
  platform::Status status;
  auto data = storage::DataDirectory::open(dir.path(), &status);
  ASSERT_TRUE(data);
  auto entry = common::holdEntryClaim(*data, "p42#4", &status);
  ASSERT_TRUE(entry) << status.message;
  // One held claim refuses the whole list, although SLTRX#4 is free. P42#4 meets the held p42#4,
  // so claims match whatever their case, and the message shows the spelling that was asked for.
  EXPECT_FALSE(common::claimForReplacing(*data, {"SLTRX#4", "P42#4"}, "restore", &status));
  EXPECT_TRUE(storage::isClaimed(status));
  EXPECT_EQ(status.message,
            "Order entry for P42#4 is open on another terminal; restore when it has ended");
  // Letting go of the claim object ends the claim, and the same request then succeeds.
  entry.reset();
  EXPECT_TRUE(common::claimForReplacing(*data, {"SLTRX#4", "P42#4"}, "restore", &status));
}

TEST(RecordFields, EachByteOfARecordIsInExactlyOneField) {
  struct Case {
    const char* record;
    std::span<const storage::FieldSpan> fields;
    size_t size;
  };
  const Case cases[] = {
      {"item", common::itemFieldSpans(), common::item_record::kSize},
      {"order line", common::orderLineFieldSpans(), common::order_line::kSize},
      {"sales line", common::salesLineFieldSpans(), common::sales_line::kSize},
  };
  for (const Case& c : cases) {
    // Counts how many fields cover each byte: 0 would be a gap and 2 an overlap.
    std::vector<int> times(c.size, 0);
    for (const storage::FieldSpan& f : c.fields) {
      // The field's end is checked before the loop below, which would otherwise count past the end
      // of the vector.
      ASSERT_LE(f.offset + f.size, c.size) << c.record;
      for (size_t i = f.offset; i < f.offset + f.size; ++i) ++times[i];
    }
    for (size_t i = 0; i < c.size; ++i) EXPECT_EQ(times[i], 1) << c.record << " byte " << i;
  }
  // The merge tells apart a store's levels: two programs changing different ones both stay.
  common::ItemRecord base;
  base.store(2).reorder_point = 5;
  base.store(2).stock_level = 20;
  // Both copies start from base, so each differs from it in one field.
  common::ItemRecord mine = base, theirs = base;
  mine.store(2).reorder_point = 25;
  theirs.store(2).stock_level = 40;
  common::ItemBytes out;
  EXPECT_EQ(storage::mergeFields(common::encodeItem(base).data(), common::encodeItem(mine).data(),
                                 common::encodeItem(theirs).data(), common::item_record::kSize,
                                 common::itemFieldSpans(), out.data()),
            storage::MergeOutcome::kMerged);
  // The result has 25 from mine and 40 from theirs; taking either record whole would bring back
  // the other field's old value, 20 or 5.
  EXPECT_EQ(common::decodeItem(out.data()).store(2).reorder_point, 25);
  EXPECT_EQ(common::decodeItem(out.data()).store(2).stock_level, 40);
}

}  // namespace
