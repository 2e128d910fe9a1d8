#include "common/store_argument.h"

#include "common/store_titles.h"
#include "toolkit/text_values.h"

namespace common {

int storeFromArgument(std::string_view text) {
  text = toolkit::trimBlanks(text);
  if (text.size() != 1 || text[0] < '1' || text[0] > '0' + kStoreCount) return 0;
  return text[0] - '0';
}

}  // namespace common
