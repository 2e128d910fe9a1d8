// The graph log of headless runs and demos. Internal to the platform.
//
// CORVASEL_GRAPHLOG=FILE: while a graphics mode is set, before every blocking key read the page
// shown is appended: a line "@@ <program> page <p> mode <m>" (m 13 for 16 colours, 4 for 4
// colours), 200 lines of 320 lower-case hex digits (the palette index of each pixel), then 25
// lines of 40 characters, the text grid of that page (code page 437 as Unicode, blank where
// nothing was placed). CORVASEL_GRAPHPNG=DIR also writes each such page as DIR/<program>-<n>.png,
// n counting from 1 in each program run.
#pragma once

#include <string>

#include "platform/graphics.h"

namespace platform::graphics {

// The snapshot text of page `number` as the graph log holds it.
std::string snapshotText(const std::string& program, int number);

// Writes page `number` as an indexed-colour PNG in the current palette; false when it cannot.
bool writePng(const std::string& path, int number);

// Appends the page shown to the graph log and the PNG folder, where they are set.
void logSnapshot();

}  // namespace platform::graphics
