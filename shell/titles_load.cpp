#include "shell/titles_load.h"

#include "shell/launch.h"

namespace shell {

bool loadStoreTitles(StoreTitles* titles) {
  if (readStoreTitles(kStoreTitlesPath, titles)) return true;
  if (!runProgram("storenam", {})) return false;
  readStoreTitles(kStoreTitlesPath, titles);
  return true;
}

}  // namespace shell
