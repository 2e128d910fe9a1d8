// The lock of a vendor directory: `corvasel.lck`, held shared by readers and exclusively by a
// unit of work (the rules are at the top of transaction.h).
//
// Lock file (little-endian):
//
// clang-format off
//   offset  size  field
//        0     8  change counter: raised by every commit and recovery, under the exclusive lock
// clang-format on
//
// The locks themselves are fcntl locks of single bytes (they do not need the bytes to exist):
// byte 0 is the gate, byte 1 the directory. A program that finds the directory locked takes the
// gate exclusively while it waits; every program takes the gate shared, for the moment of its
// try, before it takes the directory. So once a program waits, nobody else gets in before it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/byte_locks.h"
#include "platform/files.h"

namespace storage {

using platform::LockMode;

// Name of the lock file, in the vendor directory.
inline constexpr const char* kLockName = "corvasel.lck";

// What a program shows when another program holds the directory's lock for longer than it
// waits (begin(), a ReadScope or a read returned a status for which isDirectoryBusy() is true).
inline constexpr char kDirectoryBusyMessage[] =
    "Another program is updating this store's files; try again when it has finished";
// True for the status of a lock that did not come within the wait: nothing was changed, and the
// same step may simply be tried again.
bool isDirectoryBusy(const platform::Status& status);

// How long a program waits for the directory's lock before it gives up (busy).
inline constexpr int kDefaultLockWaitMs = 5000;
// After this long a wait shows the notice of the LockWaitNotice held.
inline constexpr int kWaitNoticeMs = 300;
// The wait of this process: CORVASEL_LOCK_WAIT_MS when set, else kDefaultLockWaitMs.
int lockWaitMs();
void setLockWaitMs(int ms);
// What an interactive program shows while it waits for the lock (from the notice below).
inline constexpr char kDirectoryWaitMessage[] =
    "Waiting for another program to finish updating this store's files...";
// The lock-wait notice of this process, held for as long as a program shows it: `show` is called
// with true when a wait for the lock has lasted kWaitNoticeMs, and with false when that wait ends
// (lock taken or given up); interactive programs show kDirectoryWaitMessage on their message line
// there and clear it again. With none held nothing is shown. A holder made while another is held
// stands in for it until it goes; holders go in the reverse order of their making.
class LockWaitNotice {
 public:
  using Show = std::function<void(bool waiting)>;
  explicit LockWaitNotice(Show show);
  ~LockWaitNotice();
  LockWaitNotice(const LockWaitNotice&) = delete;
  LockWaitNotice& operator=(const LockWaitNotice&) = delete;

  // Shows `waiting` through the notice held, if any (the lock's wait calls it).
  static void tell(bool waiting);

 private:
  Show show_;
  LockWaitNotice* outer_;  // the holder this one stands in for, or null
};

class DirectoryLock {
 public:
  // Opens the lock file of `dir`, creating it when missing. Null (and Ok) when it can be neither
  // created nor read: a directory nobody can write, where locking has no work to do.
  static std::unique_ptr<DirectoryLock> open(const std::string& dir, platform::Status* status);

  // Takes the directory in `mode`, waiting up to lockWaitMs(); a held shared lock is given up
  // first when `mode` is exclusive (the caller's view may then be stale: see changeCounter).
  // Busy status when it does not come.
  platform::Status acquire(LockMode mode);
  void release();
  bool held() const { return held_; }
  bool heldExclusive() const { return held_ && mode_ == LockMode::kExclusive; }

  // The change counter (read while the lock is held), and raising it (exclusive only).
  platform::Status changeCounter(uint64_t* counter);
  platform::Status raiseCounter();

 private:
  explicit DirectoryLock(std::unique_ptr<platform::ByteLockFile> file) : file_(std::move(file)) {}

  std::unique_ptr<platform::ByteLockFile> file_;
  bool held_ = false;
  LockMode mode_ = LockMode::kShared;
};

}  // namespace storage
