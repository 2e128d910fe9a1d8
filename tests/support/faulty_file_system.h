// A FileSystem for tests that forwards to another one and fails on demand: the Nth write, every
// write once a byte budget is spent (a full disk), every sync, or every read from an offset on.
// Writes are counted over all files opened through it, from the moment it is made (or reset()).
//
//   corvasel_test::FaultyFileSystem faulty(platform::realFileSystem());
//   faulty.failWriteNumber(3);          // the third writeAt fails with an I/O error
//   platform::setFileSystem(&faulty);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system_wrapper.h"
#include "platform/files.h"

namespace corvasel_test {

using platform::File;
using platform::OpenMode;
using platform::Status;

class FaultyFileSystem : public platform::FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;

  // Write number n (1 = the first write after construction or reset()) fails with EIO and
  // writes nothing. 0 turns it off.
  void failWriteNumber(uint64_t n) { fail_write_number_ = n; }
  // The disk holds only `bytes` more bytes: a write that does not fit writes the part that fits
  // and fails with ENOSPC, and so does every write after it. Negative turns it off.
  void failAfterBytes(int64_t bytes) { byte_budget_ = bytes; }
  // Every File::sync, syncData and syncDir fails with EIO while set (nothing is forwarded).
  void failSyncs(bool fail) { fail_syncs_ = fail; }
  // Every File::readAt from byte `offset` on, of any file opened through it, fails with EIO
  // and reads nothing (a bad place on the disk); the reads before it are forwarded.
  // UINT64_MAX turns it off.
  void failReadsFrom(uint64_t offset) { fail_reads_from_ = offset; }
  // Counters back to zero and every fault off.
  void reset();

  uint64_t writes() const { return writes_; }
  uint64_t bytesWritten() const { return bytes_written_; }

  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Status* status) override;
  Status syncDir(const std::string& path) override;

 private:
  friend class FaultyFile;
  // Decides the fate of a write of n bytes: how many bytes may reach the disk, and the failure
  // to report (ok when all n may be written).
  Status admitWrite(size_t n, size_t* allowed);
  Status admitSync() const;
  Status admitRead(uint64_t offset) const;

  uint64_t fail_write_number_ = 0;
  int64_t byte_budget_ = -1;
  bool fail_syncs_ = false;
  uint64_t fail_reads_from_ = UINT64_MAX;
  uint64_t writes_ = 0;
  uint64_t bytes_written_ = 0;
};

}  // namespace corvasel_test
