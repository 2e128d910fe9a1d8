// A file system held in memory, for tests of the layers above the platform: files and directories
// that never reach a disk and go with the object. It answers as the real file system does - the
// same errors for a missing file, an existing one, a directory in the way, a folder that is not
// empty; an existing name also found in another case; listings in the same order - so a test can
// run storage code on it, or compare the two.
//
// Paths are names as given: "a/b" below the current directory ("" or "."), "/a/b" below the root;
// "." parts and doubled or trailing slashes are dropped, ".." is a name like any other. The
// current directory and the root always exist. A handle keeps its file's bytes after the name is
// removed or replaced, as an open file on Linux does. Syncs do nothing and succeed; listed times
// are all 1980-01-01 00:00:00.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {

class MemoryFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Status* status) override;
  bool exists(const std::string& path) override;
  Status remove(const std::string& path) override;
  Status rename(const std::string& from, const std::string& to) override;
  Status makeDir(const std::string& path) override;
  Status removeDir(const std::string& path) override;
  Status syncDir(const std::string& path) override;
  std::vector<DirEntry> list(const std::string& dir, const std::string& pattern) override;

 private:
  using Bytes = std::shared_ptr<std::string>;

  // The name as stored: `path` itself when it exists, else the first existing name (in byte
  // order) of the same directory that matches it but for case, else `path`.
  std::string resolve(const std::string& path) const;
  bool isDir(const std::string& name) const;

  std::map<std::string, Bytes> files_;  // by normalized name
  std::set<std::string> dirs_;          // normalized names; the current directory and root implied
};

}  // namespace platform
