// The report viewer program: rptview report-file [start-line]
#pragma once

#include <string>
#include <vector>

namespace viewer {

// Runs the viewer with the arguments after the program name and gives the exit status:
// 0 when the user leaves with Escape; 1 for a usage error (no file name, more than two
// arguments) or when the index cannot be built; 2 when the file cannot be opened again for
// display.
int run(const std::vector<std::string>& args);

}  // namespace viewer
