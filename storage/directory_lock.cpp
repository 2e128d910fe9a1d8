/*
 * Takes and releases the directory lock by polling two byte locks, and keeps the change counter in
 * the same file. acquire tries the directory byte through the gate byte, sleeps between tries and
 * gives up at the process-wide wait. While it waits it reports through the innermost
 * LockWaitNotice, which is found by a process-wide pointer.
 */
#include "storage/directory_lock.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/clock.h"
#include "platform/environment.h"
#include "storage/little_endian.h"

namespace storage {

namespace {

using platform::Status;

// Lock bytes 0 and 1 lie inside the 8-byte counter at offset 0. fcntl locks are advisory, so they
// do not block reading or writing it.
constexpr uint64_t kGate = 0;
constexpr uint64_t kDirectory = 1;
constexpr uint64_t kCounterOffset = 0;
constexpr int kLongestPollMs = 10;

int& waitSetting() {
  // The environment is read once, at the first call; setLockWaitMs later overwrites the same
  // variable. Text such as "250x" or "-5" falls back to the default, while "0" is accepted.
  static int ms = [] {
    const auto text = platform::getEnv("CORVASEL_LOCK_WAIT_MS");
    if (text && !text->empty()) {
      char* end = nullptr;
      const long value = std::strtol(text->c_str(), &end, 10);
      if (*end == '\0' && value >= 0 && value <= 3600000) return static_cast<int>(value);
    }
    return kDefaultLockWaitMs;
  }();
  return ms;
}

LockWaitNotice*& heldNotice() {
  static LockWaitNotice* held = nullptr;
  return held;
}

}  // namespace

bool isDirectoryBusy(const Status& status) { return !status.ok && status.code == EBUSY; }

int lockWaitMs() { return waitSetting(); }
void setLockWaitMs(int ms) { waitSetting() = ms; }

// outer_ is taken before the pointer moves to this holder; the destructor puts it back, which is
// right only if the newest holder goes first.
LockWaitNotice::LockWaitNotice(Show show) : show_(std::move(show)), outer_(heldNotice()) {
  heldNotice() = this;
}

LockWaitNotice::~LockWaitNotice() { heldNotice() = outer_; }

void LockWaitNotice::tell(bool waiting) {
  if (LockWaitNotice* held = heldNotice(); held != nullptr && held->show_) held->show_(waiting);
}

std::unique_ptr<DirectoryLock> DirectoryLock::open(const std::string& dir, Status* status) {
  const std::string path = dir.back() == '/' ? dir + kLockName : dir + "/" + kLockName;
  auto file = platform::ByteLockFile::open(path, status);
  *status = Status::Ok();
  if (!file) return nullptr;
  return std::unique_ptr<DirectoryLock>(new DirectoryLock(std::move(file)));
}

Status DirectoryLock::acquire(LockMode mode) {
  if (held_ && (mode_ == mode || mode_ == LockMode::kExclusive)) return Status::Ok();
  // Refused before release below, so a shared lock already held survives this error. After a later
  // failure or a busy status it is gone.
  if (mode == LockMode::kExclusive && !file_->writable()) {
    return Status::Error(std::string(kLockName) + ": the lock file cannot be written", EACCES);
  }
  // Two holders of the shared lock that both want it exclusively would wait for each other.
  release();
  const long long start = platform::monotonicMs();
  bool first_in_line = false;  // this program holds the gate
  bool noticed = false;
  int pause = 1;
  Status status;
  for (;;) {
    bool got = false;
    // Holding the gate exclusively already keeps newcomers out, so only the directory byte is left
    // to try.
    if (first_in_line) {
      status = file_->tryLock(kDirectory, mode, &got);
    } else {
      bool gate = false;
      status = file_->tryLock(kGate, LockMode::kShared, &gate);
      if (status && gate) {
        status = file_->tryLock(kDirectory, mode, &got);
        platform::ignoreStatus(file_->unlock(kGate),
                               "a lock the kernel will not take back is released when the file closes");
      }
      // The directory did not come, so try to become the one waiter. If another program has the
      // gate, this fails and the next pass starts at the shared gate again.
      if (status && !got) status = file_->tryLock(kGate, LockMode::kExclusive, &first_in_line);
    }
    const long long waited = platform::monotonicMs() - start;
    // Tested after the try, so even a wait of 0 makes one attempt. The gate is given back on every
    // way out, or other programs would stay shut out.
    if (!status || got || waited >= lockWaitMs()) {
      if (first_in_line) {
        platform::ignoreStatus(file_->unlock(kGate),
                               "a lock the kernel will not take back is released when the file closes");
      }
      if (noticed) LockWaitNotice::tell(false);
      if (!status) return Status::Error(std::string(kLockName) + ": " + status.message, status.code);
      if (!got) return Status::Error(kDirectoryBusyMessage, EBUSY);
      held_ = true;
      mode_ = mode;
      return Status::Ok();
    }
    if (!noticed && waited >= kWaitNoticeMs) {
      noticed = true;
      LockWaitNotice::tell(true);
    }
    platform::sleepMs(pause);
    // The pauses run 1, 2, 4, 8, then 10 ms for the rest of the wait.
    pause = std::min(pause * 2, kLongestPollMs);
  }
}

void DirectoryLock::release() {
  if (!held_) return;
  platform::ignoreStatus(file_->unlock(kDirectory),
                         "a lock the kernel will not take back is released when the file closes");
  held_ = false;
}

Status DirectoryLock::changeCounter(uint64_t* counter) {
  uint8_t bytes[8];
  Status status = file_->readAt(kCounterOffset, bytes, sizeof bytes);
  *counter = status ? getU64(bytes) : 0;
  return status;
}

// Reads, then writes, in two steps: without the exclusive lock two programs could both read 7 and
// both write 8.
Status DirectoryLock::raiseCounter() {
  uint64_t counter = 0;
  if (Status s = changeCounter(&counter); !s) return s;
  uint8_t bytes[8];
  putU64(bytes, counter + 1);
  return file_->writeAt(kCounterOffset, bytes, sizeof bytes);
}

}  // namespace storage
