/*
 * Tries the titles file and, failing that, runs storenam before a second read whose result is
 * ignored.
 */
#include "shell/titles_load.h"

#include "shell/launch.h"

namespace shell {

bool loadStoreTitles(common::StoreTitles* titles) {
  if (common::readStoreTitles(common::kStoreTitlesPath, titles)) return true;
  if (!runProgram("storenam", {})) return false;
  common::readStoreTitles(common::kStoreTitlesPath, titles);
  return true;
}

}  // namespace shell
