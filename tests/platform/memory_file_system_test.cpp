// The in-memory file system answers as the real one does: the same calls on both give the same
// statuses (error numbers), the same listings and the same bytes.
#include "platform/memory_file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

using platform::FileSystem;
using platform::OpenMode;
using platform::Status;

// 0 for ok, else the error number.
std::string codeOf(const Status& s) { return std::to_string(s ? 0 : s.code); }

// One call on a file system whose names are below `root` ("" or "<dir>/"), and what it gave.
using Step = std::function<std::string(FileSystem& fs, const std::string& root)>;

// Opens the file and, unless it opens it to read, writes `text` at offset 0.
Step open(const std::string& name, OpenMode mode, const std::string& text = "") {
  // Captures by value: the step runs long after this call has returned, and runs twice, so
  // references to the parameters would dangle.
  return [=](FileSystem& fs, const std::string& root) {
    Status status;
    auto file = fs.open(root + name, mode, &status);
    std::string out = "open " + name + "=" + codeOf(status);
    // A failed open leaves only its own code in the answer. With the default empty text, a write
    // of zero bytes is still made and its code compared.
    if (file && mode != OpenMode::kRead) out += " write=" + codeOf(file->writeAt(0, text.data(), text.size()));
    // A handle opened to read is asked to write and to truncate, so both file systems must answer
    // these with the same codes.
    if (file && mode == OpenMode::kRead) {
      out += " write=" + codeOf(file->writeAt(0, "x", 1));
      out += " truncate=" + codeOf(file->truncate(0));
    }
    return out;
  };
}

Step read(const std::string& name) {
  return [=](FileSystem& fs, const std::string& root) {
    Status status;
    auto file = fs.open(root + name, OpenMode::kRead, &status);
    std::string out = "read " + name + "=" + codeOf(status);
    if (!file) return out;
    uint64_t size = 0;
    out += " size=" + codeOf(file->size(&size)) + ":" + std::to_string(size);
    // Eight bytes more than the reported size, so the read runs past the end and must come back
    // short. For a 3-byte file the buffer is 11 bytes, and only the first `got` of them enter the
    // answer, never the '?' filling.
    std::string bytes(size + 8, '?');
    size_t got = 0;
    out += " bytes=" + codeOf(file->readAt(0, bytes.data(), bytes.size(), &got)) + ":" +
           bytes.substr(0, got);
    return out;
  };
}

Step exists(const std::string& name) {
  return [=](FileSystem& fs, const std::string& root) {
    return "exists " + name + "=" + std::to_string(fs.exists(root + name));
  };
}

Step remove(const std::string& name) {
  return [=](FileSystem& fs, const std::string& root) {
    return "remove " + name + "=" + codeOf(fs.remove(root + name));
  };
}

// Both names go below the root, so a rename stays inside the tree under test.
Step rename(const std::string& from, const std::string& to) {
  return [=](FileSystem& fs, const std::string& root) {
    return "rename " + from + " " + to + "=" + codeOf(fs.rename(root + from, root + to));
  };
}

Step makeDir(const std::string& name) {
  return [=](FileSystem& fs, const std::string& root) {
    return "mkdir " + name + "=" + codeOf(fs.makeDir(root + name));
  };
}

// Kept apart from remove() because the "directories" case tries each on the wrong kind too: remove
// on a directory, removeDir on a file. The codes for those must agree as well.
Step removeDir(const std::string& name) {
  return [=](FileSystem& fs, const std::string& root) {
    return "rmdir " + name + "=" + codeOf(fs.removeDir(root + name));
  };
}

Step syncDir(const std::string& name) {
  return [=](FileSystem& fs, const std::string& root) {
    return "syncdir " + name + "=" + codeOf(fs.syncDir(root + name));
  };
}

// The entries with their kind, and the size of files.
Step list(const std::string& dir, const std::string& pattern) {
  // Entries are added in the order the file system returns them, so a different order fails the
  // comparison. A two-byte file adds its name and "(2)", a directory its name and "/". A
  // directory's size is left out because on a real disk it depends on the file system below.
  return [=](FileSystem& fs, const std::string& root) {
    std::string out = "list " + dir + " " + pattern + ":";
    for (const platform::DirEntry& e : fs.list(root + dir, pattern)) {
      out += " " + e.name + (e.is_dir ? "/" : "") +
             (e.is_file ? "(" + std::to_string(e.size) + ")" : "");
    }
    return out;
  };
}

// No expected answers are written down: what the real file system says is the expectation, so a
// new case needs only its steps.
TEST(MemoryFileSystem, AnswersAsTheRealFileSystemDoes) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Steps build on those before them, so their order matters. In "directories", removeDir("d") is
  // first tried while d still holds x, then after x is gone, then once more when d itself no
  // longer exists.
  const Case cases[] = {
      {"files, found in any case",
       {open("DATAFILE.DAT", OpenMode::kCreate, "abc"), read("datafile.dat"),
        open("Datafile.dat", OpenMode::kCreateNew), open("datafile.dat", OpenMode::kReadWrite, "X"),
        read("DATAFILE.DAT"), open("missing.dat", OpenMode::kRead),
        open("missing.dat", OpenMode::kReadWrite), open("datafile.dat", OpenMode::kRead),
        exists("DataFile.Dat"), exists("missing.dat"), list("", "*.*")}},
      {"truncating",
       {open("f", OpenMode::kTruncate, "hello"), open("F", OpenMode::kTruncate, "hi"), read("f"),
        open("g", OpenMode::kCreateNew, "new"), read("g"), list("", "*")}},
      {"directories",
       {makeDir("d"), makeDir("D"), open("d", OpenMode::kRead), open("d", OpenMode::kCreate),
        open("d/x", OpenMode::kCreate, "1"), removeDir("d"), remove("d"),
        open("missing/x", OpenMode::kCreate), open("d/x/y", OpenMode::kCreate),
        makeDir("missing/e"), list("d", "*"), syncDir("d"), syncDir("d/x"), syncDir("nothing"),
        removeDir("d/x"), remove("d/x"), remove("d/x"), removeDir("d"), removeDir("d"),
        exists("d")}},
      {"renaming",
       {open("a", OpenMode::kCreate, "1"), open("b", OpenMode::kCreate, "22"), rename("a", "b"),
        read("b"), exists("a"), rename("missing", "c"), makeDir("h"), rename("b", "h"),
        open("h/x", OpenMode::kCreate, "in h"), rename("h", "H2"), read("H2/x"), exists("h"),
        rename("H2/x", "nowhere/x"), list("", "*")}},
      {"listing order and wildcards",
       {open("b.dat", OpenMode::kCreate, "b"), open("A.dat", OpenMode::kCreate, "aa"),
        open("a.ndx", OpenMode::kCreate), open("c.DAT", OpenMode::kCreate), makeDir("sub.dat"),
        list("", "*.dat"), list("", "?.NDX"), list("", "*.*"), list("nothing", "*")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both file systems start empty for each case, so no case sees another's files.
    corvasel_test::TempDir real_dir;
    platform::MemoryFileSystem memory;
    for (const Step& step : c.steps) {
      // The roots differ, but the answers hold only the names given to the steps, so the strings
      // can be compared directly. The real file system goes first because its answer is the
      // expected one.
      const std::string real = step(platform::realFileSystem(), real_dir.path() + "/");
      // A mismatch does not stop the case; later steps still run, on states that may have drifted
      // apart, so look at the first failure first.
      EXPECT_EQ(step(memory, ""), real);
    }
  }
}

// A handle keeps the bytes of its file after the name goes, as an open file on Linux does.
TEST(MemoryFileSystem, AHandleOutlivesItsName) {
  platform::MemoryFileSystem fs;
  Status status;
  auto file = fs.open("f", OpenMode::kCreate, &status);
  ASSERT_TRUE(file) << status.message;
  ASSERT_TRUE(file->writeAt(0, "kept", 4));
  // Removed while `file` is still open: the bytes must live as long as the handle, not just as
  // long as the name.
  ASSERT_TRUE(fs.remove("f"));
  EXPECT_FALSE(fs.exists("f"));
  char bytes[4];
  size_t got = 0;
  ASSERT_TRUE(file->readAt(0, bytes, sizeof bytes, &got));
  // The array has no terminating NUL, so the string is built from the count that was read.
  EXPECT_EQ(std::string(bytes, got), "kept");
}

}  // namespace
