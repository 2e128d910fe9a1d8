// The store argument of a command line: the decimal text "1" to "5".
#pragma once

#include <string_view>

namespace common {

// The store number 1-5 the text names ("3", also " 3 "); 0 for any other text ("", "0", "6",
// "ALL", "3x").
int storeFromArgument(std::string_view text);

}  // namespace common
