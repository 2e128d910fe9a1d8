// Advisory locks on bytes of a lock file, for programs that share a directory.
//
// Open file description locks (fcntl F_OFD_SETLK): held by this ByteLockFile, not by the
// process, so two ByteLockFiles of one process exclude each other as two processes do, and the
// kernel releases them when the ByteLockFile is closed or its process dies (a killed program
// never leaves one held). The descriptor is not inherited by child programs. (file_lock.h is the
// whole-file lock of a work file, which never waits and needs no shared mode.)
//
// The file also carries a few bytes of content (readAt / writeAt), for a counter the holders of
// the lock keep.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"

namespace platform {

enum class LockMode { kShared, kExclusive };

class ByteLockFile {
 public:
  // Opens `path`, creating it when missing. A file that cannot be written is opened for reading
  // (shared locks only). nullptr with the error in *status when it can be neither.
  static std::unique_ptr<ByteLockFile> open(const std::string& path, Status* status);
  ~ByteLockFile();
  ByteLockFile(const ByteLockFile&) = delete;
  ByteLockFile& operator=(const ByteLockFile&) = delete;

  // One try, without waiting: *got true when byte `offset` is now held in `mode` (a held byte
  // changes its mode). A conflict with another holder is *got false and Ok; errors are errors.
  Status tryLock(uint64_t offset, LockMode mode, bool* got);
  // Releases byte `offset` (nothing happens when it is not held).
  Status unlock(uint64_t offset);
  // True when another holder has byte `offset` locked in a way that excludes `mode`.
  bool lockedByOther(uint64_t offset, LockMode mode);

  bool writable() const { return writable_; }
  // Reads up to n bytes at offset; bytes past the end read as zeros.
  Status readAt(uint64_t offset, void* buffer, size_t n);
  Status writeAt(uint64_t offset, const void* data, size_t n);

 private:
  ByteLockFile(int fd, bool writable) : fd_(fd), writable_(writable) {}
  int fd_;
  bool writable_;
};

}  // namespace platform
