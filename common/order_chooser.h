// The purchase-order selection dialog: asks for the number of one of a store's purchase orders
// and gives its three names (order_file.h).
//
// It draws on rows 14 to 17 from column 6 and leaves the rest of the screen as it was:
//
//   row 14  the store's purchase orders ("Purchase orders of store 3: 1001 A7"), or
//           "No purchase orders for store 3 yet"
//   row 16  "Purchase Order Number: " and the number as it is typed
//   row 17  why the last number typed was refused (stays until a number is accepted)
//
// Keys: characters type the number (Backspace takes the last one back), Enter ends it, Escape
// gives up. A number that is not 1 to 6 letters or digits is refused with kOrderNumberRule.
#pragma once

#include <string_view>

#include "common/order_file.h"

namespace common {

inline constexpr int kChooseAgain = -1;  // the caller asks again at once
inline constexpr int kChooseGaveUp = 0;  // the caller ends with status 0

// Obtains an order of the store `store_argument` names ("1" to "5") from the user. Returns the
// store number 1-5 with *names filled; kChooseAgain after a refused number; kChooseGaveUp after
// Escape. A store argument outside 1-5 (callers check it first) is told on row 17 and gives
// kChooseGaveUp after a key.
int choosePurchaseOrder(std::string_view store_argument, OrderNames* names);

}  // namespace common
