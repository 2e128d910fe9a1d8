/*
 * Maps the files of a sales or order set to one claim name, and takes that claim either shared,
 * for an entry program, or exclusively, for a program that replaces the set. Both sides must
 * arrive at the same spelling of the name to meet on the same claim, which is why names are
 * rebuilt from their parts instead of being copied from the file name. A refused exclusive claim
 * is turned into a message that names the holder.
 */
#include "common/entry_claims.h"

#include <cerrno>

namespace common {

namespace {

constexpr char kSalesPrefix[] = "SLTRX#";
// Leaves out the terminating zero that sizeof counts.
constexpr size_t kSalesPrefixLength = sizeof kSalesPrefix - 1;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// The store of "SLTRX#n" (any case); 0 for another name.
int salesStoreOf(std::string_view name) {
  if (name.size() != kSalesPrefixLength + 1 || !sameText(name.substr(0, kSalesPrefixLength), kSalesPrefix)) {
    return 0;
  }
  const char digit = name.back();
  return digit >= '1' && digit <= '5' ? digit - '0' : 0;
}

}  // namespace

std::string salesClaimName(int store) { return kSalesPrefix + std::to_string(store); }

std::string orderClaimName(const OrderNames& names) { return names.display; }

std::string claimNameOfFile(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return "";
  const std::string_view ending = file_name.substr(dot);
  if (!sameText(ending, ".dat") && !sameText(ending, ".ndx")) return "";
  const std::string_view stem = file_name.substr(0, dot);
  // Sales names are tried first because "SLTRX#2" also has the "#n" ending that the order test
  // below looks for.
  if (const int store = salesStoreOf(stem); store != 0) return salesClaimName(store);
  // An order's name ends in "#n"; orderNumberOf knows the rest of its form.
  if (stem.size() < 3 || stem[stem.size() - 2] != '#') return "";
  const char digit = stem.back();
  if (digit < '1' || digit > '5') return "";
  // The stem always gets ".dat" here, so the .ndx file of an order leads to the same claim as its
  // data file.
  const std::string number = orderNumberOf(std::string(stem) + ".dat", digit - '0');
  return number.empty() ? "" : orderClaimName(orderNames(number, digit - '0'));
}

std::string claimHolder(std::string_view claim_name) {
  // Any name that is not a sales claim is taken for an order, so pass only names made by the
  // functions above.
  if (const int store = salesStoreOf(claim_name); store != 0) {
    return "Sales entry for store " + std::to_string(store);
  }
  return "Order entry for " + std::string(claim_name);
}

std::unique_ptr<storage::FileSetClaim> holdEntryClaim(storage::DataDirectory& dir,
                                                      const std::string& claim_name,
                                                      platform::Status* status) {
  return storage::FileSetClaim::holdShared(dir.path(), claim_name, status);
}

std::unique_ptr<storage::FileSetClaim> claimForReplacing(storage::DataDirectory& dir,
                                                         const std::vector<std::string>& claim_names,
                                                         std::string_view action,
                                                         platform::Status* status) {
  std::string held;
  auto claim = storage::FileSetClaim::tryExclusive(dir.path(), claim_names, &held, status);
  // Only a claim held elsewhere is reworded, and it keeps its code so that storage::isClaimed()
  // still recognises it; other failures reach the caller as they came.
  if (!claim && storage::isClaimed(*status)) {
    *status = platform::Status::Error(claimHolder(held) + " is open on another terminal; " +
                                          std::string(action) + " when it has ended",
                                      status->code);
  }
  return claim;
}

}  // namespace common
