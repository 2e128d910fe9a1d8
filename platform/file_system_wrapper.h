// A FileSystem that forwards every call to another one: the base of the file systems tests put in
// place of the real one (a faulty one, one that stops at a chosen call), which override only the
// calls they change.
//
//   class CountingFileSystem : public platform::FileSystemWrapper {
//    public:
//     using FileSystemWrapper::FileSystemWrapper;
//     Status remove(const std::string& path) override { ++removes; return target().remove(path); }
//     int removes = 0;
//   };
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {

class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

  // The file system the calls go to.
  FileSystem& target() const { return target_; }

  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Status* status) override {
    return target_.open(path, mode, status);
  }
  bool exists(const std::string& path) override { return target_.exists(path); }
  Status remove(const std::string& path) override { return target_.remove(path); }
  Status rename(const std::string& from, const std::string& to) override {
    return target_.rename(from, to);
  }
  Status makeDir(const std::string& path) override { return target_.makeDir(path); }
  Status removeDir(const std::string& path) override { return target_.removeDir(path); }
  Status syncDir(const std::string& path) override { return target_.syncDir(path); }
  std::vector<DirEntry> list(const std::string& dir, const std::string& pattern) override {
    return target_.list(dir, pattern);
  }

 private:
  FileSystem& target_;
};

}  // namespace platform
