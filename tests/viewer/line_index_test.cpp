/*
 * Builds line indexes over small, large and simulated files and compares the entries with offsets
 * counted by a simple loop. Most tests write a temporary file, build the index from it and read
 * the entries back through goTo(). The limit on the number of entries is reached with real files
 * of bare line feeds. The limit on offsets needs a file of over 4 GiB, which a substitute file
 * system makes up in memory as it is read.
 */
#include "viewer/line_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/harness.h"
#include "tests/viewer/forwarding_file_system.h"

namespace viewer {
namespace {

using corvasel_test::TempDir;
using corvasel_test::writeFile;

// Every entry of a built index, in order.
std::vector<uint32_t> entries(LineIndex& index) {
  // Entries are numbered from 1. Reading them moves the index's current entry, which is left at
  // the last one.
  std::vector<uint32_t> out;
  for (size_t k = 1; k <= index.count(); ++k) out.push_back(*index.goTo(k));
  return out;
}

// The offsets the index must hold, counted the plain way.
std::vector<uint32_t> expectedEntries(const std::string& contents) {
  std::vector<uint32_t> out = {0};
  int line = 1;
  for (size_t i = 0; i < contents.size(); ++i) {
    if (contents[i] != '\n') continue;
    // The entry is the byte after every seventh line feed, even where the file ends there, so it
    // may equal the file's size.
    if (line % 7 == 0) out.push_back(uint32_t(i + 1));
    ++line;
  }
  return out;
}

std::string numberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

class LineIndexTest : public ::testing::Test {
 protected:
  // Each call overwrites the same file and reuses the same index, so a build also has to replace
  // the entries of the one before.
  LineIndex::BuildResult build(const std::string& contents) {
    writeFile(dir_ / "report.prn", contents);
    return index_.build(dir_ / "report.prn");
  }
  TempDir dir_;
  LineIndex index_;
};

TEST_F(LineIndexTest, EntriesStartEverySeventhLine) {
  struct Case {
    const char* what;
    std::string contents;
    size_t count;
  };
  const Case cases[] = {
      {"empty file", "", 1},
      {"six lines", numberedLines(6), 1},
      {"seven lines: the last entry is the end of the file", numberedLines(7), 2},
      {"fourteen lines", numberedLines(14), 3},
      {"thirty lines: lines 1, 8, 15, 22, 29", numberedLines(30), 5},
      {"no line end at all", "one unending line", 1},
      {"line feeds only", std::string(15, '\n'), 3},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(build(c.contents), LineIndex::BuildResult::kOk) << c.what;
    EXPECT_EQ(index_.count(), c.count) << c.what;
    EXPECT_EQ(entries(index_), expectedEntries(c.contents)) << c.what;
  }
  ASSERT_EQ(build(numberedLines(7)), LineIndex::BuildResult::kOk);
  // Each of the seven lines is 8 bytes long with its line end, so the last entry is 56.
  EXPECT_EQ(entries(index_).back(), numberedLines(7).size());
}

// Line feeds at every position of the 64-byte groups and across the read chunks, dense and
// sparse, against the plain count.
TEST_F(LineIndexTest, MatchesPlainCountAcrossChunks) {
  // A fixed seed, used without a library distribution, gives the same contents on every run and
  // platform.
  std::mt19937 random(7);
  std::string contents;
  while (contents.size() < 300'000) {
    // About a quarter of the lines have 0 to 2 characters and the rest up to 299, which mixes
    // crowded and thinly spread line feeds.
    size_t length = random() % 4 == 0 ? random() % 3 : random() % 300;
    contents.append(length, 'x');
    contents += '\n';
  }
  contents.append(100, 'y');  // an unfinished last line
  ASSERT_EQ(build(contents), LineIndex::BuildResult::kOk);
  EXPECT_EQ(entries(index_), expectedEntries(contents));
}

TEST_F(LineIndexTest, HoldsAtMost65535Entries) {
  ASSERT_EQ(build(std::string(65534 * 7 + 6, '\n')), LineIndex::BuildResult::kOk);
  EXPECT_EQ(index_.count(), 65535u);
  EXPECT_EQ(*index_.goTo(65535), 65534u * 7);

  // One line feed more would need entry 65,536: the whole file is refused.
  EXPECT_EQ(build(std::string(65535 * 7, '\n')), LineIndex::BuildResult::kTooManyBlocks);
  // The entries of the successful build before are gone too: a refused file leaves the index
  // empty.
  EXPECT_EQ(index_.count(), 0u);
}

TEST_F(LineIndexTest, RefusesNamesAndFilesItCannotOpen) {
  EXPECT_EQ(index_.build(dir_ / "missing.prn"), LineIndex::BuildResult::kCannotOpen);
  // PATH_MAX counts the closing zero byte, so a name of that many characters is already one too
  // long.
  EXPECT_EQ(index_.build(std::string(PATH_MAX, 'a')), LineIndex::BuildResult::kNameTooLong);
  EXPECT_EQ(index_.count(), 0u);
}

TEST_F(LineIndexTest, GoToStaysWithinTheEntries) {
  ASSERT_EQ(build(numberedLines(30)), LineIndex::BuildResult::kOk);
  EXPECT_EQ(index_.current(), 0u);
  ASSERT_TRUE(index_.goTo(3));
  // Entry 3 starts at line (3 - 1) * 7 + 1 = 15. The refused calls below must leave it current.
  EXPECT_EQ(index_.currentLine(), 15);
  EXPECT_FALSE(index_.goTo(0));
  EXPECT_FALSE(index_.goTo(6));
  EXPECT_EQ(index_.current(), 3u);
}

// A file of the given size, all zero bytes except seven line feeds ending at `last_feed`.
class SparseFile : public platform::File {
 public:
  SparseFile(uint64_t size, uint64_t last_feed) : size_(size), last_feed_(last_feed) {}
  platform::Status readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    *got = offset >= size_ ? 0 : size_t(std::min<uint64_t>(n, size_ - offset));
    auto* bytes = static_cast<uint8_t*>(buffer);
    std::memset(bytes, 0, *got);
    // Puts in those of the seven feeds that fall within this read, since a read may begin or end
    // among them. last_feed_ must be at least 6, or the subtraction wraps.
    for (uint64_t feed = last_feed_ - 6; feed <= last_feed_; ++feed) {
      if (feed >= offset && feed < offset + *got) bytes[feed - offset] = '\n';
    }
    return platform::Status::Ok();
  }
  platform::Status writeAt(uint64_t, const void*, size_t) override { return failure(); }
  platform::Status size(uint64_t* bytes) override {
    *bytes = size_;
    return platform::Status::Ok();
  }
  platform::Status truncate(uint64_t) override { return failure(); }
  platform::Status sync() override { return failure(); }

 private:
  static platform::Status failure() { return platform::Status::Error("read only"); }
  uint64_t size_;
  uint64_t last_feed_;
};

// Serves one SparseFile under any name.
class SparseFileSystem : public ForwardingFileSystem {
 public:
  SparseFileSystem(uint64_t size, uint64_t last_feed) : size_(size), last_feed_(last_feed) {}
  std::unique_ptr<platform::File> open(const std::string&, platform::OpenMode,
                                       platform::Status*) override {
    return std::make_unique<SparseFile>(size_, last_feed_);
  }

 private:
  uint64_t size_;
  uint64_t last_feed_;
};

// Offsets are 32 bits: a block that would start at 4 GiB or beyond refuses the file rather
// than wrapping to the start of it.
TEST(LineIndexOffsetsTest, RefusesBlocksBeyond32Bits) {
  constexpr uint64_t k4GiB = uint64_t{1} << 32;
  struct Case {
    uint64_t last_feed;
    LineIndex::BuildResult result;
  };
  // The second block starts one byte after the seventh feed. A feed at 4 GiB - 2 gives the largest
  // 32-bit offset; one byte later the start would be 4 GiB, which wraps to 0.
  const Case cases[] = {
      {k4GiB - 2, LineIndex::BuildResult::kOk},  // the block starts at 4 GiB - 1
      {k4GiB - 1, LineIndex::BuildResult::kBeyondOffsets},
  };
  for (const Case& c : cases) {
    SparseFileSystem sparse(k4GiB + 100, c.last_feed);
    // Declared after sparse, so it is destroyed first and the file system is reset while sparse
    // still exists.
    FileSystemInPlace in_place(&sparse);
    LineIndex index;
    EXPECT_EQ(index.build("huge.prn"), c.result) << c.last_feed;
    if (c.result == LineIndex::BuildResult::kOk) {
      ASSERT_EQ(index.count(), 2u);
      EXPECT_EQ(*index.goTo(2), uint32_t(k4GiB - 1));
    }
  }
}

}  // namespace
}  // namespace viewer
