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

namespace storage {

// Holds the directory's lock shared for the life of the scope, so that several reads (an index
// search and the record it names, a listing of a whole file) see one committed state; other
// programs' commits wait meanwhile, so hold none across a wait for a key. Inside a unit it adds
// nothing (the unit holds the lock exclusively). status() is busy when another program held the
// lock for longer than the wait; nothing is held then.
//
//   storage::ReadScope scope(dir);
//   if (!scope.status()) return scope.status();
class ReadScope {
 public:
  explicit ReadScope(DataDirectory& dir) : dir_(dir), status_(dir.beginRead()) {}
  ~ReadScope() {
    if (status_) dir_.endRead();
  }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;

  const platform::Status& status() const { return status_; }

 private:
  DataDirectory& dir_;
  platform::Status status_;
};

}  // namespace storage
