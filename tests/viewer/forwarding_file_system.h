// A FileSystem for the viewer's tests that forwards every call to the real one; a test
// overrides only open().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace viewer {

class ForwardingFileSystem : public platform::FileSystem {
 public:
  std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode,
                                       platform::Status* status) override {
    return real().open(path, mode, status);
  }
  bool exists(const std::string& path) override { return real().exists(path); }
  platform::Status remove(const std::string& path) override { return real().remove(path); }
  platform::Status rename(const std::string& from, const std::string& to) override {
    return real().rename(from, to);
  }
  platform::Status makeDir(const std::string& path) override { return real().makeDir(path); }
  platform::Status removeDir(const std::string& path) override { return real().removeDir(path); }
  platform::Status syncDir(const std::string& path) override { return real().syncDir(path); }
  std::vector<platform::DirEntry> list(const std::string& dir,
                                       const std::string& pattern) override {
    return real().list(dir, pattern);
  }

 private:
  static platform::FileSystem& real() { return platform::realFileSystem(); }
};

// Puts a file system in place for one scope.
class FileSystemInPlace {
 public:
  explicit FileSystemInPlace(platform::FileSystem* fs) { platform::setFileSystem(fs); }
  ~FileSystemInPlace() { platform::setFileSystem(nullptr); }
};

}  // namespace viewer
