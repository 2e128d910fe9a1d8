// Shared pieces of the storage tests: real files in a temporary directory, and a File wrapper
// that counts reads so tests can see how many pages an operation touches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "tests/support/harness.h"

namespace storage_test {

// Opens (creating or emptying with kTruncate) a real file; fails the test when it cannot.
std::unique_ptr<platform::File> openReal(const std::string& path, platform::OpenMode mode);

// Forwards to another File and counts the readAt calls.
class CountingFile : public platform::File {
 public:
  CountingFile(std::unique_ptr<platform::File> inner, uint64_t* reads)
      : inner_(std::move(inner)), reads_(reads) {}
  platform::Status readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    ++*reads_;
    return inner_->readAt(offset, buffer, n, got);
  }
  platform::Status writeAt(uint64_t offset, const void* data, size_t n) override {
    return inner_->writeAt(offset, data, n);
  }
  platform::Status size(uint64_t* bytes) override { return inner_->size(bytes); }
  platform::Status truncate(uint64_t bytes) override { return inner_->truncate(bytes); }
  platform::Status sync() override { return inner_->sync(); }

 private:
  std::unique_ptr<platform::File> inner_;
  uint64_t* reads_;
};

}  // namespace storage_test
