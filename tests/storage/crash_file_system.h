// A FileSystem for tests that stands for a process killed at a chosen instant: it forwards the
// first `budget` changing calls (writes, truncates, creations, removals, renames) and silently
// drops every one after that, so the files end exactly as a SIGKILL at that point leaves them. It
// can also fail sync number n, to test a commit whose sync fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace corvasel_test {

class CrashFileSystem : public platform::FileSystem {
 public:
  explicit CrashFileSystem(platform::FileSystem& inner) : inner_(inner) {}

  // Changing calls after the first `budget` are dropped; negative: none are.
  void crashAfter(int64_t budget) { budget_ = budget; }
  // Sync number n (File::sync, syncData and syncDir, counted from 1) fails with EIO; 0: none.
  void failSyncNumber(uint64_t n) { fail_sync_number_ = n; }
  uint64_t changes() const { return changes_; }
  uint64_t syncs() const { return syncs_; }
  bool crashed() const { return budget_ >= 0 && changes_ > static_cast<uint64_t>(budget_); }

  std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode,
                                       platform::Status* status) override;
  bool exists(const std::string& path) override { return inner_.exists(path); }
  platform::Status remove(const std::string& path) override;
  platform::Status rename(const std::string& from, const std::string& to) override;
  platform::Status makeDir(const std::string& path) override;
  platform::Status removeDir(const std::string& path) override;
  platform::Status syncDir(const std::string& path) override;
  std::vector<platform::DirEntry> list(const std::string& dir,
                                       const std::string& pattern) override {
    return inner_.list(dir, pattern);
  }

  // True when the next changing call may go through (and counts it).
  bool admitChange();
  platform::Status admitSync();

 private:
  platform::FileSystem& inner_;
  int64_t budget_ = -1;
  uint64_t fail_sync_number_ = 0;
  uint64_t changes_ = 0;
  uint64_t syncs_ = 0;
};

}  // namespace corvasel_test
