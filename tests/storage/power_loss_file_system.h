// A FileSystem for tests that stands for a machine losing its power at a chosen instant. It
// forwards the first `budget` changing calls (writes, truncates, creations, removals, and here
// syncs too) to the real file system and drops every one after that, as CrashFileSystem does,
// and it keeps what the
// disk is sure to hold: for each file the bytes of its last sync (File::sync or syncData), for
// each directory entry its state at the last syncDir of its directory, with every change made
// since. powerFailure() then puts on the real files what the disk may hold after the power came
// back: each name of a directory at its synced state or at any later one (for a name removed and
// made again, any point of that history; a rename is one change, of both its names or of
// neither), and each file its synced bytes with any choice of the
// writes and truncates made since (a write kept whole, lost, or kept only in its first part; a
// truncation lost takes every later one with it, and what was written after it past the end it
// set, which went to blocks the file was given after it).
// The choices come from a seed, so a failing case can be run again.
//
//   PowerLossFileSystem power(platform::realFileSystem());
//   power.crashAfter(12);
//   platform::setFileSystem(&power);
//   ... a unit of work ...
//   platform::setFileSystem(nullptr);
//   power.powerFailure(seed);  // the files as the disk may hold them
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace corvasel_test {

class PowerLossFileSystem : public platform::FileSystem {
 public:
  explicit PowerLossFileSystem(platform::FileSystem& inner) : inner_(inner) {}

  // Changing calls after the first `budget` are dropped; negative: none are.
  void crashAfter(int64_t budget) { budget_ = budget; }
  uint64_t changes() const { return changes_; }
  // The changes that were directory syncs, and those that were syncs of any kind, by number
  // (counted from 1).
  const std::vector<uint64_t>& directorySyncs() const { return directory_syncs_; }
  const std::vector<uint64_t>& syncs() const { return syncs_; }
  // Writes the files as the disk may hold them after a power failure now (through the real file
  // system, which must be the one given to the constructor).
  void powerFailure(unsigned seed);

  std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode,
                                       platform::Status* status) override;
  bool exists(const std::string& path) override { return inner_.exists(path); }
  platform::Status remove(const std::string& path) override;
  platform::Status rename(const std::string& from, const std::string& to) override;
  platform::Status makeDir(const std::string& path) override { return inner_.makeDir(path); }
  platform::Status removeDir(const std::string& path) override {
    return inner_.removeDir(path);
  }
  platform::Status syncDir(const std::string& path) override;
  std::vector<platform::DirEntry> list(const std::string& dir,
                                       const std::string& pattern) override {
    return inner_.list(dir, pattern);
  }

  // A file's contents: the synced bytes and the changes since (a truncate when `truncate`).
  struct Change {
    bool truncate = false;
    uint64_t offset = 0;  // or the new size
    std::string bytes;
  };
  struct Node {
    std::string synced;
    std::vector<Change> unsynced;
  };
  // A name: its node at the last sync of its directory (null: absent), and the nodes it had
  // since, in order.
  struct Name {
    std::shared_ptr<Node> synced;
    std::vector<std::shared_ptr<Node>> since;
    std::shared_ptr<Node> now() const { return since.empty() ? synced : since.back(); }
  };

  // True when the next changing call may go through (and counts it).
  bool admitChange();
  // The change just admitted was a sync.
  void noteSync() { syncs_.push_back(changes_); }

 private:
  Name& name(const std::string& path);

  platform::FileSystem& inner_;
  int64_t budget_ = -1;
  uint64_t changes_ = 0;
  std::vector<uint64_t> directory_syncs_;
  std::vector<uint64_t> syncs_;
  std::map<std::string, Name> names_;
  // The renames since the last sync of their directory: each name's place in its history.
  struct Rename {
    std::string from, to;
    size_t from_index, to_index;  // of the entries the rename added to `since`
  };
  std::vector<Rename> renames_;
};

}  // namespace corvasel_test
