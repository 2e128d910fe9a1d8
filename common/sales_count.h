// How a line of the sales transaction file is made and how a counted stock enters it, shared by
// sales entry's screen and its count-file loading (tillin --counts), so that a count loaded from
// a file gives the very bytes keying it would.
//
// A line starts from the item (lineForItem); when the store's file holds a line of that control
// number already, that stored line is the one the count goes into. A count k entered into a line
// of previous on hand p gives units sold s = p - k:
//   s < 0    the count is above the stock on hand: asked about (INVALID SALES) before it is taken;
//   s = 0    units sold blank, the count stays as typed;
//   s != 0   units sold s and new on hand k, both right-justified in 6 characters.
// A count outside 0..32767, or one that would leave units sold outside -32767..32767, is refused:
// the posting works in 16-bit figures.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/item_record.h"
#include "common/sales_file.h"

namespace common {

// The largest count, and the largest units sold either way, a line takes.
inline constexpr int32_t kMaxLineCount = 32767;

// The line of an item as entry starts it: control number, description and stock number copied,
// unit price the item's retail price, previous on hand store `store`'s stock on hand, new on
// hand and units sold blank. REQUIRES: store 1 to 5.
SalesLine lineForItem(const ItemRecord& item, int store);

enum class CountCheck {
  kTaken,            // may be entered as it is
  kAboveOnHand,      // may be entered once the user accepts it (units sold negative)
  kCountOutOfRange,  // refused: not 0..32767
  kUnitsOutOfRange,  // refused: units sold would leave -32767..32767
};
CountCheck checkCount(const SalesLine& line, int32_t count);

// Puts the count, as the user typed it, into the new-on-hand field the way the entry form's
// number field leaves it: right-justified in 6 characters and a zero byte. REQUIRES: at most 6
// characters.
void typeCount(SalesLine* line, std::string_view typed);

// Enters a count that checkCount did not refuse into the line (new on hand holding it as typed):
// the units sold and the new on hand as described at the top.
void enterCount(SalesLine* line, int32_t count);

// True when the line, as it now is, must be written: a new line (`stored` null) once its units
// sold are other than 0; a stored one when it differs from `*stored`, the line as last stored.
bool needsStoring(const SalesLine& line, const SalesLine* stored);

}  // namespace common
