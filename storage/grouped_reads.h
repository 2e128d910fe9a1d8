// Reads held together. A File from DataDirectory::openFile lets a structure on it hold the
// directory's lock shared across one operation of several reads (a header and the records it
// counts, the pages of a descent through an index), so that the operation sees one committed
// state while other programs commit between operations. RecordFile and BtreeIndex hold one
// across each of their operations; on any other File it does nothing.
#pragma once

#include "platform/files.h"

namespace storage {

class GroupedReads {
 public:
  virtual ~GroupedReads() = default;
  // Busy when another program held the lock for longer than the wait.
  virtual platform::Status beginRead() = 0;
  virtual void endRead() = 0;
};

// Holds the reads of `file` together for the life of the object, when the file offers that.
class HeldReads {
 public:
  explicit HeldReads(platform::File& file) : HeldReads(groupOf(file)) {}
  // The group of a file found once (groupOf), for a structure that holds its reads together at
  // every operation; null holds nothing.
  explicit HeldReads(GroupedReads* group)
      : group_(group), status_(group_ ? group_->beginRead() : platform::Status::Ok()) {}
  static GroupedReads* groupOf(platform::File& file) { return dynamic_cast<GroupedReads*>(&file); }
  ~HeldReads() {
    if (group_ && status_) group_->endRead();
  }
  HeldReads(const HeldReads&) = delete;
  HeldReads& operator=(const HeldReads&) = delete;

  const platform::Status& status() const { return status_; }

 private:
  GroupedReads* group_;
  platform::Status status_;
};

}  // namespace storage
