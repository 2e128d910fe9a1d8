/*
 * Every file opened here is wrapped so that reads, writes and syncs ask the owning file system for
 * a verdict before the inner file is touched. The fault settings and counters live in that file
 * system, so all open files draw on one write count and one byte budget. Each wrapper holds a
 * plain reference to its owner, which must therefore outlive the files it opened.
 */
#include "tests/support/faulty_file_system.h"

#include <algorithm>
#include <cerrno>

namespace corvasel_test {

using platform::systemError;

class FaultyFile : public File {
 public:
  FaultyFile(std::unique_ptr<File> inner, FaultyFileSystem& fs)
      : inner_(std::move(inner)), fs_(fs) {}

  Status readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    if (Status s = fs_.admitRead(offset); !s) {
      *got = 0;
      return s;
    }
    return inner_->readAt(offset, buffer, n, got);
  }

  Status writeAt(uint64_t offset, const void* data, size_t n) override {
    size_t allowed = 0;
    // The verdict can be a failure that still grants a prefix, so the granted bytes go out first.
    // With 10 bytes of budget left, a write of 16 stores 10 and returns ENOSPC.
    const Status verdict = fs_.admitWrite(n, &allowed);
    if (allowed > 0) {
      if (Status s = inner_->writeAt(offset, data, allowed); !s) return s;
    }
    return verdict;
  }

  Status size(uint64_t* bytes) override { return inner_->size(bytes); }
  Status truncate(uint64_t bytes) override { return inner_->truncate(bytes); }

  Status sync() override {
    if (Status s = fs_.admitSync(); !s) return s;
    return inner_->sync();
  }
  Status syncData() override {
    if (Status s = fs_.admitSync(); !s) return s;
    return inner_->syncData();
  }
  platform::FileIdentity identity() override { return inner_->identity(); }

 private:
  std::unique_ptr<File> inner_;
  FaultyFileSystem& fs_;
};

void FaultyFileSystem::reset() {
  fail_write_number_ = 0;
  byte_budget_ = -1;
  fail_syncs_ = false;
  fail_reads_from_ = UINT64_MAX;
  writes_ = 0;
  bytes_written_ = 0;
}

std::unique_ptr<File> FaultyFileSystem::open(const std::string& path, OpenMode mode,
                                             Status* status) {
  std::unique_ptr<File> file = target().open(path, mode, status);
  if (!file) return nullptr;
  return std::make_unique<FaultyFile>(std::move(file), *this);
}

Status FaultyFileSystem::syncDir(const std::string& path) {
  if (Status s = admitSync(); !s) return s;
  return target().syncDir(path);
}

Status FaultyFileSystem::admitWrite(size_t n, size_t* allowed) {
  ++writes_;
  // The count is raised first, so the first write is number 1 and a setting of 0 matches none. The
  // failed write is counted but leaves the budget alone.
  if (writes_ == fail_write_number_) {
    *allowed = 0;
    return systemError(EIO);
  }
  // Zero is a full disk, not a missing limit.
  if (byte_budget_ >= 0) {
    *allowed = std::min<uint64_t>(n, static_cast<uint64_t>(byte_budget_));
    byte_budget_ -= static_cast<int64_t>(*allowed);
    bytes_written_ += *allowed;
    return *allowed == n ? Status::Ok() : systemError(ENOSPC);
  }
  *allowed = n;
  bytes_written_ += n;
  return Status::Ok();
}

Status FaultyFileSystem::admitRead(uint64_t offset) const {
  // Only the start is compared: a read that begins below the limit and runs past it is forwarded
  // whole.
  return offset >= fail_reads_from_ ? systemError(EIO) : Status::Ok();
}

Status FaultyFileSystem::admitSync() const { return fail_syncs_ ? systemError(EIO) : Status::Ok(); }

}  // namespace corvasel_test
