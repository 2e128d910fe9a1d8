// The store argument of a command line: the decimal text "1" to "5".
#pragma once

#include <string_view>

#include "platform/status.h"

namespace common {

// The store number 1-5 the text names ("3", also " 3 "); 0 for any other text ("", "0", "6",
// "ALL", "3x").
int storeFromArgument(std::string_view text);

// Shows "\a\nThere is no store "<text>": stores are 1 to 5. Press any key..." at the cursor (and
// on the standard error) and waits for a key.
void tellNoSuchStore(std::string_view text);

// The store number the argument names; for any other text tells so (tellNoSuchStore) and fails
// (the program then ends with status 1).
platform::Result<int> requiredStore(std::string_view text);

}  // namespace common
