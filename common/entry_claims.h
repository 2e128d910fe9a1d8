// Which file sets of a vendor directory the entry programs hold open, and the claims
// (storage/file_set_claim.h) that keep the programs that replace them away meanwhile.
//
//   file set                  claim name   held shared by        tried exclusively by
//   SLTRX#n.dat, SLTRX#n.ndx  "SLTRX#n"    tillin n              tillpost n P, a restore
//   p<number>#n.dat and .ndx  "p<number>#n" ordentry on the order rcvorder, rcvitem, a restore
//
// Readers (edit lists, printing, reports) take no claim.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/order_file.h"
#include "common/sales_file.h"
#include "storage/file_set_claim.h"
#include "storage/transaction.h"

namespace common {

std::string salesClaimName(int store);
std::string orderClaimName(const OrderNames& names);

// The claim name of a file of the vendor directory that belongs to such a set ("SLTRX#2.ndx" ->
// "SLTRX#2", "P77#3.DAT" -> "p77#3"); "" for any other file.
std::string claimNameOfFile(std::string_view file_name);

// What holds a claim, in the user's words: "Sales entry for store 1", "Order entry for p77#3".
std::string claimHolder(std::string_view claim_name);

// The entry program's claim on its set, for its whole run (see FileSetClaim::holdShared).
std::unique_ptr<storage::FileSetClaim> holdEntryClaim(storage::DataDirectory& dir,
                                                      const std::string& claim_name,
                                                      platform::Status* status);

// The claims of a program that would replace the sets `claim_names`, tried without waiting.
// When an entry program holds one: nullptr and a status for which storage::isClaimed() is true,
// with the message "<holder> is open on another terminal; <action> when it has ended" (action
// "post", "receive", "restore"...).
std::unique_ptr<storage::FileSetClaim> claimForReplacing(storage::DataDirectory& dir,
                                                         const std::vector<std::string>& claim_names,
                                                         std::string_view action,
                                                         platform::Status* status);

}  // namespace common
