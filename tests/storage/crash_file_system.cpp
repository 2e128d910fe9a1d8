/*
 * Passes file operations to another file system while counting them, and reports success for the
 * changes it drops, so the caller runs on unaware. Directory operations and opens are decided
 * here; each opened file is wrapped in a CrashFile that asks the same CrashFileSystem before a
 * write, truncate or sync. One pair of counters thus numbers the operations across all files and
 * directories. Reads are not counted, and syncs have their own count, which the change budget does
 * not touch.
 */
#include "tests/storage/crash_file_system.h"

#include <cerrno>

namespace corvasel_test {

using platform::Status;

namespace {

class CrashFile : public platform::File {
 public:
  // `inner` is null for a file whose creation was dropped.
  CrashFile(std::unique_ptr<platform::File> inner, CrashFileSystem& fs)
      : inner_(std::move(inner)), fs_(fs) {}

  Status readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    *got = 0;
    // With no file behind it, the read succeeds with zero bytes, as from an empty file.
    return inner_ ? inner_->readAt(offset, buffer, n, got) : Status::Ok();
  }
  Status writeAt(uint64_t offset, const void* data, size_t n) override {
    if (!fs_.admitChange() || !inner_) return Status::Ok();
    return inner_->writeAt(offset, data, n);
  }
  Status size(uint64_t* bytes) override {
    *bytes = 0;
    return inner_ ? inner_->size(bytes) : Status::Ok();
  }
  Status truncate(uint64_t bytes) override {
    if (!fs_.admitChange() || !inner_) return Status::Ok();
    return inner_->truncate(bytes);
  }
  Status sync() override {
    if (Status s = fs_.admitSync(); !s) return s;
    return inner_ ? inner_->sync() : Status::Ok();
  }
  Status syncData() override {
    if (Status s = fs_.admitSync(); !s) return s;
    return inner_ ? inner_->syncData() : Status::Ok();
  }
  platform::FileIdentity identity() override {
    return inner_ ? inner_->identity() : platform::FileIdentity{};
  }

 private:
  std::unique_ptr<platform::File> inner_;
  // Not owned: the file system must outlive the files it opened.
  CrashFileSystem& fs_;
};

}  // namespace

bool CrashFileSystem::admitChange() {
  // Counted before the test: with a budget of 2, the second change makes 2 > 2, false, and goes
  // through; the third makes 3 > 2 and is dropped.
  ++changes_;
  return !crashed();
}

Status CrashFileSystem::admitSync() {
  ++syncs_;
  // Only the sync whose number matches fails, and it never reaches the inner file system; later
  // ones go through.
  if (syncs_ == fail_sync_number_) return platform::systemError(EIO);
  return Status::Ok();
}

std::unique_ptr<platform::File> CrashFileSystem::open(const std::string& path,
                                                      platform::OpenMode mode, Status* status) {
  using platform::OpenMode;
  const bool existed = inner_.exists(path);
  // Emptying counts even if the file is missing; other modes count only when they would create it.
  const bool changes = mode == OpenMode::kTruncate ||
                       (!existed && mode != OpenMode::kRead && mode != OpenMode::kReadWrite);
  if (changes && !admitChange()) {
    // The creation or the emptying never happens.
    if (!existed) return std::make_unique<CrashFile>(nullptr, *this);
    // Only kTruncate on an existing file gets here; opening it this way keeps its old bytes.
    mode = OpenMode::kReadWrite;
  }
  auto inner = inner_.open(path, mode, status);
  if (!inner) return nullptr;
  return std::make_unique<CrashFile>(std::move(inner), *this);
}

Status CrashFileSystem::remove(const std::string& path) {
  return admitChange() ? inner_.remove(path) : Status::Ok();
}

Status CrashFileSystem::rename(const std::string& from, const std::string& to) {
  return admitChange() ? inner_.rename(from, to) : Status::Ok();
}

Status CrashFileSystem::makeDir(const std::string& path) {
  return admitChange() ? inner_.makeDir(path) : Status::Ok();
}

Status CrashFileSystem::removeDir(const std::string& path) {
  return admitChange() ? inner_.removeDir(path) : Status::Ok();
}

Status CrashFileSystem::syncDir(const std::string& path) {
  if (Status s = admitSync(); !s) return s;
  return inner_.syncDir(path);
}

}  // namespace corvasel_test
