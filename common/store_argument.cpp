/*
 * Turns a store argument into a store number, with 0 standing for any text that names no store.
 * requiredStore adds the message, the wait for a key and an EINVAL error for callers that cannot
 * go on without one.
 */
#include "common/store_argument.h"

#include <cerrno>
#include <string>

#include "common/store_titles.h"
#include "platform/console.h"
#include "toolkit/console_kit.h"
#include "toolkit/text_values.h"

namespace common {

namespace {
constexpr char kNoSuchStore[] =
    "\a\nThere is no store \"%.*s\": stores are 1 to 5. Press any key...";
}  // namespace

int storeFromArgument(std::string_view text) {
  text = toolkit::trimBlanks(text);
  // The length is tested first, so text[0] is never read from empty text; "12" and "03" are
  // refused whole.
  if (text.size() != 1 || text[0] < '1' || text[0] > '0' + kStoreCount) return 0;
  return text[0] - '0';
}

void tellNoSuchStore(std::string_view text) {
  // The length is passed along because a string_view need not end in a zero byte.
  platform::errPrintf(kNoSuchStore, static_cast<int>(text.size()), text.data());
  toolkit::pause();
}

platform::Result<int> requiredStore(std::string_view text) {
  const int store = storeFromArgument(text);
  if (store != 0) return store;
  tellNoSuchStore(text);
  return platform::Status::Error("no such store: " + std::string(text), EINVAL);
}

}  // namespace common
