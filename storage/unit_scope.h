// Runs a change of several writes as one unit of work of a DataDirectory.
//
// Inside a unit the caller opened, the change joins it (units nest); outside one it is committed
// on its own. When the change fails part way, the unit is rolled back: the files are never left
// half-changed. Callers check the conditions that make a change fail before it writes (a missing
// record, an absent index entry) themselves, so that such a failure does not discard the
// caller's unit.
#pragma once

#include "platform/files.h"
#include "storage/transaction.h"

namespace storage {

template <typename Change>
platform::Status inUnit(DataDirectory& dir, Change change) {
  platform::Status status = dir.begin();
  if (!status) return status;
  status = change();
  if (!status) {
    dir.rollback();
    return status;
  }
  return dir.commit();
}

}  // namespace storage
