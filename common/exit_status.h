// Exit statuses the suite's programs end with: 0 when the run did what it was asked (or the user
// chose to leave), 1 when it stopped on a failure it told the user about. A program with a status
// of its own besides these (the shell's 3, rankcode's 2, ordprint's 9) names it beside them.
#pragma once

namespace common {

inline constexpr int kStatusOk = 0;
inline constexpr int kStatusFailed = 1;

}  // namespace common
