// Files and directories.
//
// All file access above the platform goes through FileSystem, so that a test can replace it: with
// one held in memory (memory_file_system.h), or with a wrapper over the real one
// (file_system_wrapper.h) that fails the Nth write or runs out of space (FaultyFileSystem in
// tests/support). Errors come back as a Status carrying the system's text.
//
// Opening an existing file falls back to a case-insensitive match in its directory, so data
// copied from a DOS disk (DATAFILE.DAT) opens as datafile.dat. New files get the spelling given.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace platform {

// Which file a name or a handle is on its device: two equal known identities are one file.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool known() const { return device != 0 || inode != 0; }
  bool operator==(const FileIdentity&) const = default;
};

class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at offset; *got is the count read (short at the end of the file).
  virtual Status readAt(uint64_t offset, void* buffer, size_t n, size_t* got) = 0;
  // Writes all n bytes at offset (extending the file as needed), or fails.
  virtual Status writeAt(uint64_t offset, const void* data, size_t n) = 0;
  virtual Status size(uint64_t* bytes) = 0;
  virtual Status truncate(uint64_t bytes) = 0;
  // Data and size reach the disk before this returns.
  virtual Status sync() = 0;
  // The data and what is needed to read it back (the size, the blocks) reach the disk before
  // this returns; times may follow later. Cheaper than sync() for bytes rewritten in place.
  virtual Status syncData() { return sync(); }
  // Asks the system to start writing bytes [offset, offset + n) to the disk now, without
  // waiting for it, so that a later sync has less left to wait for. A hint: it makes nothing
  // durable, and a file that cannot take it ignores it.
  virtual void startWriteBack(uint64_t offset, uint64_t n) {
    static_cast<void>(offset);
    static_cast<void>(n);
  }
  // The file this handle is open on; unknown (the default) when the file system cannot tell.
  virtual FileIdentity identity() { return {}; }
  // Copies bytes [offset, offset + n) of `from` to the same place here (a short `from` is an
  // error). By reads and writes of a megabyte; a file system that can copy inside the system
  // does so without the bytes passing through the program.
  virtual Status copyFrom(File& from, uint64_t offset, uint64_t n) {
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(n, uint64_t{1} << 20)));
    while (n > 0) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(n, chunk.size()));
      size_t got = 0;
      if (Status s = from.readAt(offset, chunk.data(), want, &got); !s) return s;
      if (got != want) return Status::Error("the file to copy from ends early", EIO);
      if (Status s = writeAt(offset, chunk.data(), want); !s) return s;
      offset += want;
      n -= want;
    }
    return Status::Ok();
  }
  // Gives this file the access rights of `like` (read and write for owner, group, others),
  // where the file system has them: a file made to replace another keeps what the shop set.
  virtual Status takeRightsOf(File& like) {
    static_cast<void>(like);
    return Status::Ok();
  }
};

enum class OpenMode {
  kRead,       // existing file, read only
  kReadWrite,  // existing file
  kCreate,     // read-write; created empty when missing
  kCreateNew,  // read-write; fails when the file exists
  kTruncate,   // read-write; created, or emptied when it exists
};

struct DirEntry {
  std::string name;  // as spelled on disk, without the directory
  uint64_t size = 0;
  bool is_dir = false;
  bool is_file = false;              // an ordinary file: not a directory, device, pipe or socket
  int year = 0, month = 0, day = 0;  // last write, local time
  int hour = 0, minute = 0, second = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<File> open(const std::string& path, OpenMode mode, Status* status) = 0;
  virtual bool exists(const std::string& path) = 0;  // files and directories
  // Whether `path` exists spelled exactly so (no case-insensitive search of its directory):
  // for a name looked for often that is normally absent. A file system that cannot tell answers
  // as exists() does.
  virtual bool existsExactly(const std::string& path) { return exists(path); }
  // Whether `path`, spelled exactly so, is a file, with its size and identity (unknown when this
  // file system cannot tell). The default opens it (after existsExactly) to ask.
  virtual bool statExactly(const std::string& path, uint64_t* size, FileIdentity* identity);
  virtual Status remove(const std::string& path) = 0;
  // Atomically replaces `to` with `from`.
  virtual Status rename(const std::string& from, const std::string& to) = 0;
  virtual Status makeDir(const std::string& path) = 0;
  virtual Status removeDir(const std::string& path) = 0;
  // Makes the directory's entries (creations, renames, removals) durable.
  virtual Status syncDir(const std::string& path) = 0;
  // Entries of `dir` whose names match the DOS-style wildcard `pattern` ("*" and "?",
  // case-insensitive; "*.*" matches every name), in name order. "." and ".." are left out.
  virtual std::vector<DirEntry> list(const std::string& dir, const std::string& pattern) = 0;
};

// The file system in use: the real one unless a test has put another in its place.
FileSystem& fileSystem();
// Replaces the file system in use (nullptr puts the real one back). The caller keeps ownership.
void setFileSystem(FileSystem* fs);
// The real file system, for wrappers that forward to it.
FileSystem& realFileSystem();

// The path as it exists on disk: `path` itself when it exists, else the first entry (in byte
// order) of its directory that matches its last component case-insensitively, else `path`
// unchanged. The directories on the way are resolved the same way, so a new file in "history/"
// lands in a directory spelled "HISTORY" on disk.
std::string resolveExisting(const std::string& path);

// True when the two names are the same but for the case of ASCII letters, as DOS compares names.
bool sameNameIgnoringCase(const std::string& a, const std::string& b);

// DOS-style wildcard match, case-insensitive.
bool wildcardMatch(const std::string& pattern, const std::string& name);

std::string currentDir();
Status changeDir(const std::string& path);

// Whole-file helpers on fileSystem(). readFile fails when the file cannot be opened.
Status readFile(const std::string& path, std::string* contents);
// Writes a whole file atomically (temporary file, sync, rename).
Status writeFileAtomic(const std::string& path, const std::string& contents);
// Writes bytes to the process's standard output as they are (data a program writes to "-", not
// console text): the error when it is closed or full.
Status writeStandardOutput(std::string_view data);

// A file written front to back as a stream and put in place whole at the end, like
// writeFileAtomic, for contents too large to hold in memory: the bytes go to a temporary file
// beside `path` (in blocks of kBlockBytes), which commit() syncs and renames over `path`. Without
// a commit (a failure, an early return) the temporary file is removed and `path` stays as it was.
class AtomicFileWriter {
 public:
  static constexpr size_t kBlockBytes = 256 * 1024;

  static std::unique_ptr<AtomicFileWriter> open(const std::string& path, Status* status);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Appends the bytes; a failure to write shows here or at commit().
  Status append(std::string_view bytes);
  Status commit();

 private:
  AtomicFileWriter(std::string target, std::string temp, std::unique_ptr<File> file);
  Status writeHeld();

  std::string target_, temp_;
  std::unique_ptr<File> file_;
  std::string held_;
  uint64_t written_ = 0;
  Status status_;
  bool committed_ = false;
};

}  // namespace platform
