// The shell's load of the store titles file ../titles.nfo.
#pragma once

#include "common/store_titles.h"

namespace shell {

// Reads ../titles.nfo into *titles; when it cannot be opened, runs storenam first and reads it
// again (a second failure leaves *titles as it was). False when storenam cannot be started (the
// launch-failure box has been shown).
bool loadStoreTitles(common::StoreTitles* titles);

}  // namespace shell
