// The statistics screens of the item shown: the figures, then the plot of the sales points with
// the regression line carried forward over as many periods again. Page 0 is drawn on and shown.
#pragma once

#include "common/history_file.h"

namespace histgraf {

// Shows the screens, each waiting for a key.
void runStatistics(const common::HistoryRecord& record);

}  // namespace histgraf
