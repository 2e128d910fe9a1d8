/*
 * Turns a file set's name into one byte of the directory's lock file and locks it, shared to keep
 * the set open or exclusive to replace it. Both ways in open the lock file first and return an
 * empty claim with an Ok status when that fails. Otherwise holdShared() polls until the lock comes
 * or the wait runs out, while tryExclusive() tries each name once and stops at the first refusal.
 * The returned object owns the open file, and with it the locks.
 */
#include "storage/file_set_claim.h"

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "storage/directory_lock.h"

namespace storage {

namespace {

using platform::LockMode;
using platform::Status;

constexpr int kLongestPollMs = 10;

std::string lockPath(const std::string& dir) {
  return dir.empty() || dir.back() == '/' ? dir + kLockName : dir + "/" + kLockName;
}

// Changes ASCII letters only, whatever the locale, so programs under different locales compute the
// same byte for a name.
char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The lock file of `dir`; null (and Ok) when it can be neither made nor read.
std::unique_ptr<platform::ByteLockFile> openLockFile(const std::string& dir, Status* status) {
  auto file = platform::ByteLockFile::open(lockPath(dir), status);
  *status = Status::Ok();
  return file;
}

}  // namespace

uint64_t claimByte(std::string_view name) {
  // FNV-1a, 64 bits, of the name in capitals.
  uint64_t hash = 14695981039346656037ull;
  for (char c : name) {
    // Without the cast, a byte above 7Fh could be sign-extended and flip the upper 56 bits of the
    // hash as well.
    hash ^= static_cast<uint8_t>(folded(c));
    hash *= 1099511628211ull;
  }
  return kClaimBase + hash % kClaimSpan;
}

bool isClaimed(const Status& status) { return !status.ok && status.code == EWOULDBLOCK; }

std::unique_ptr<FileSetClaim> FileSetClaim::holdShared(const std::string& dir,
                                                        std::string_view name, Status* status) {
  auto file = openLockFile(dir, status);
  if (!file) return std::unique_ptr<FileSetClaim>(new FileSetClaim(nullptr));
  const uint64_t byte = claimByte(name);
  const long long start = platform::monotonicMs();
  bool noticed = false;
  int pause = 1;
  for (;;) {
    bool got = false;
    *status = file->tryLock(byte, LockMode::kShared, &got);
    // Measured after the attempt, so even a wait limit of 0 gives the lock one try.
    const long long waited = platform::monotonicMs() - start;
    if (!*status || got || waited >= lockWaitMs()) {
      if (noticed) LockWaitNotice::tell(false);
      if (!*status) {
        *status = Status::Error(std::string(kLockName) + ": " + status->message, status->code);
        return nullptr;
      }
      if (!got) {
        *status = Status::Error(kDirectoryBusyMessage, EBUSY);
        return nullptr;
      }
      return std::unique_ptr<FileSetClaim>(new FileSetClaim(std::move(file)));
    }
    if (!noticed && waited >= kWaitNoticeMs) {
      noticed = true;
      LockWaitNotice::tell(true);
    }
    platform::sleepMs(pause);
    // The pauses run 1, 2, 4, 8, 10, 10... ms: a short hold costs little delay, and a long one is
    // not polled in a tight loop.
    pause = std::min(pause * 2, kLongestPollMs);
  }
}

std::unique_ptr<FileSetClaim> FileSetClaim::tryExclusive(const std::string& dir,
                                                          const std::vector<std::string>& names,
                                                          std::string* held_elsewhere,
                                                          Status* status) {
  held_elsewhere->clear();
  auto file = openLockFile(dir, status);
  if (!file) return std::unique_ptr<FileSetClaim>(new FileSetClaim(nullptr));
  // A name given twice, or two names sharing a byte, do not refuse each other: their locks belong
  // to the same open file.
  for (const std::string& name : names) {
    const uint64_t byte = claimByte(name);
    bool got = false;
    if (file->writable()) {
      *status = file->tryLock(byte, LockMode::kExclusive, &got);
    } else {
      // A lock file that cannot be written takes no exclusive lock; the program could not write
      // the set anyway, but a holder is still told.
      got = !file->lockedByOther(byte, LockMode::kExclusive);
    }
    if (!*status) {
      *status = Status::Error(std::string(kLockName) + ": " + status->message, status->code);
      return nullptr;
    }
    if (!got) {
      *held_elsewhere = name;
      *status = Status::Error(name + " is open on another terminal", EWOULDBLOCK);
      return nullptr;  // the claims taken so far go with the file
    }
  }
  return std::unique_ptr<FileSetClaim>(new FileSetClaim(std::move(file)));
}

}  // namespace storage
