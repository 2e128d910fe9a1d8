/*
 * Opens real files for the storage tests; a failed open is a non-fatal failure, and the caller
 * gets null.
 */
#include "tests/storage/storage_fixture.h"

#include <gtest/gtest.h>

namespace storage_test {

std::unique_ptr<platform::File> openReal(const std::string& path, platform::OpenMode mode) {
  platform::Status status;
  auto file = platform::realFileSystem().open(path, mode, &status);
  EXPECT_TRUE(file) << path << ": " << status.message;
  return file;
}

}  // namespace storage_test
