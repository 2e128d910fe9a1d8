// Claims on a file set of a vendor directory (the two files of a store's sales, of a purchase
// order...), between a program that holds it open for entry and one that would replace it.
//
// The directory lock (directory_lock.h) keeps each operation whole, but a person at an entry
// screen holds a file set open across many operations. Such a program holds the set's claim
// shared for its whole run; a program that would post, receive, clear, remove or restore the
// set first tries the claim exclusively, without waiting, and leaves the set alone (having
// written nothing) when an entry program holds it.
//
// A claim is an fcntl lock (open file description lock) of one byte of the directory's lock
// file, `corvasel.lck`, chosen from the set's name: the kernel lets it go when the program ends
// or is killed, so a dead program never keeps a set claimed. The claim bytes lie from
// kClaimBase up, far above the bytes of the directory lock (its gate, its directory byte and
// its change counter at offset 0), so the two never meet. Names are compared without regard to
// case, as the directory's files are found. Two names may share a byte (1 in 2^40): a set then
// counts as open while the other is, which only delays; it never lets a replacement through.
//
// Each FileSetClaim has its own open file description of the lock file, so two of one process
// exclude each other as two programs do (and neither meets the process's directory lock).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_locks.h"
#include "platform/files.h"

namespace storage {

// First byte of the lock file used for claims, and how many bytes they spread over.
inline constexpr uint64_t kClaimBase = uint64_t{1} << 32;
inline constexpr uint64_t kClaimSpan = uint64_t{1} << 40;

// The byte of the lock file that claims `name`.
uint64_t claimByte(std::string_view name);

// The status of a claim another program holds: nothing was done, and the same step may be tried
// again once it has ended.
bool isClaimed(const platform::Status& status);

class FileSetClaim {
 public:
  // Holds the shared (entry) claim of `name` in the vendor directory `dir`. While a program
  // that replaces the set holds it exclusively, waits as for the directory lock (lockWaitMs(),
  // showing the wait notice after kWaitNoticeMs); busy status (isDirectoryBusy) when it does
  // not come. A directory whose lock file can be neither made nor read gets a claim that holds
  // nothing (nobody can write there either).
  static std::unique_ptr<FileSetClaim> holdShared(const std::string& dir, std::string_view name,
                                                  platform::Status* status);

  // Tries the exclusive claims of every name in `names` at once, without waiting. When another
  // program holds one of them: nullptr, *held_elsewhere the first such name, and a status for
  // which isClaimed() is true. Errors of the lock file are errors. The claims are held while the
  // object lives.
  static std::unique_ptr<FileSetClaim> tryExclusive(const std::string& dir,
                                                    const std::vector<std::string>& names,
                                                    std::string* held_elsewhere,
                                                    platform::Status* status);

  ~FileSetClaim() = default;
  FileSetClaim(const FileSetClaim&) = delete;
  FileSetClaim& operator=(const FileSetClaim&) = delete;

 private:
  explicit FileSetClaim(std::unique_ptr<platform::ByteLockFile> file) : file_(std::move(file)) {}
  std::unique_ptr<platform::ByteLockFile> file_;  // null: the claim holds nothing
};

}  // namespace storage
