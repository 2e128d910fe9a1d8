// An exclusive lock on a named file between the programs of the suite, held while the object
// lives (flock, advisory: it keeps out only programs that ask for it too).
#pragma once

#include <memory>
#include <string>

#include "platform/files.h"

namespace platform {

class FileLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {}
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

// Locks the file at `path`, creating it empty when it is missing; never waits. Returns nullptr
// with the failure in *status: code EWOULDBLOCK when another process holds the lock, else the
// reason the file could not be opened (a directory in the way, no permission...). The lock is
// always on the file the path names now, also when another process removed and made it again
// meanwhile.
std::unique_ptr<FileLock> lockFile(const std::string& path, Status* status);

}  // namespace platform
