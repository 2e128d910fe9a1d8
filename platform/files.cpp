// The real file system on POSIX calls, with the case-insensitive fallback of DOS names.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

namespace platform {

Status systemError(int code) { return Status::Error(std::strerror(code), code); }

namespace {

// To be called straight after the failing call, before another one can change errno.
Status lastError() { return systemError(errno); }

// ASCII letters only and independent of the locale: bytes from 80h up compare as they are.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names in the order a listing shows them: ignoring case, spelling breaking ties.
bool nameBefore(const std::string& a, const std::string& b) {
  const bool folded_less = std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return fold(x) < fold(y); });
  if (folded_less) return true;
  // Names equal but for case need a fixed order as well: "DATA" comes before "data" by byte value.
  return sameNameIgnoringCase(a, b) && a < b;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Calls `call` again while it fails with EINTR.
template <typename Call>
auto retry(Call call) {
  // The result and errno of the last try are left as they are, so lastError() works right after.
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

// Glob match of `pattern` against `name`, both already folded: "*" any run, "?" one character.
bool globMatch(const std::string& pattern, const std::string& name) {
  size_t p = 0, n = 0;
  // Where the latest "*" stands in the pattern, and the place in the name up to which it has
  // swallowed characters.
  size_t star = std::string::npos, star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (star != std::string::npos) {
      // On a mismatch the latest "*" takes one character more and matching resumes behind it. With
      // "*.dat" and "a.b.dat", the first "." matches, "b" fails against "d", and the "*" grows
      // until it covers "a.b".
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Owns the descriptor and closes it once, hence no copies. Reads and writes name their offset, so
// no file position is shared between calls.
class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  Status readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < n) {
      const ssize_t r = retry([&] { return ::pread(fd_, out + done, n - done, offset + done); });
      if (r < 0) {
        *got = done;
        return lastError();
      }
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    *got = done;
    return Status::Ok();
  }

  Status writeAt(uint64_t offset, const void* data, size_t n) override {
    const auto* in = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
      // A write may be taken in part; after a failure some of the bytes may already be in the
      // file.
      const ssize_t w = retry([&] { return ::pwrite(fd_, in + done, n - done, offset + done); });
      if (w < 0) return lastError();
      done += static_cast<size_t>(w);
    }
    return Status::Ok();
  }

  Status size(uint64_t* bytes) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return lastError();
    *bytes = static_cast<uint64_t>(st.st_size);
    return Status::Ok();
  }

  Status truncate(uint64_t bytes) override {
    if (retry([&] { return ::ftruncate(fd_, static_cast<off_t>(bytes)); }) != 0) {
      return lastError();
    }
    return Status::Ok();
  }

  Status sync() override {
    if (retry([&] { return ::fsync(fd_); }) != 0) return lastError();
    return Status::Ok();
  }

  Status syncData() override {
    if (retry([&] { return ::fdatasync(fd_); }) != 0) return lastError();
    return Status::Ok();
  }

  void startWriteBack(uint64_t offset, uint64_t n) override {
    // Only a hint: whether the system takes it or not, the sync that follows decides.
    static_cast<void>(::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(n),
                                        SYNC_FILE_RANGE_WRITE));
  }

  FileIdentity identity() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return {};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }

  Status copyFrom(File& from, uint64_t offset, uint64_t n) override {
    // Null when `from` is another kind of File; the loop is then skipped and the base class copies
    // everything.
    auto* source = dynamic_cast<PosixFile*>(&from);
    while (source != nullptr && n > 0) {
      // The call advances these copies, not the files' own positions; offset and n move on below
      // by the count it returned.
      auto in = static_cast<off_t>(offset), out = static_cast<off_t>(offset);
      const ssize_t copied = retry([&] {
        return ::copy_file_range(source->fd_, &in, fd_, &out, static_cast<size_t>(n), 0);
      });
      if (copied < 0) {
        // A system or file system that cannot copy by itself: the rest by reads and writes.
        if (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP) break;
        return lastError();
      }
      // Bytes were still wanted, so zero copied means the source has ended.
      if (copied == 0) return Status::Error("the file to copy from ends early", EIO);
      offset += static_cast<uint64_t>(copied);
      n -= static_cast<uint64_t>(copied);
    }
    // Takes over where the loop stopped: had 1 MB of 3 been copied, offset and n now describe the
    // other 2. With n at 0 it does nothing.
    return File::copyFrom(from, offset, n);
  }

  Status takeRightsOf(File& like) override {
    auto* other = dynamic_cast<PosixFile*>(&like);
    struct stat st;
    // Rights that cannot be read are no failure: the file keeps its own.
    if (other == nullptr || ::fstat(other->fd_, &st) != 0) return Status::Ok();
    // The mask drops the set-user-ID, set-group-ID and sticky bits.
    if (::fchmod(fd_, st.st_mode & 0777) != 0) return lastError();
    return Status::Ok();
  }

 private:
  int fd_;
};

// Holds no state. Paths go through resolveExisting first, except in existsExactly and statExactly,
// which skip the directory search.
class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Status* status) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::kRead:
        flags |= O_RDONLY;
        break;
      case OpenMode::kReadWrite:
        flags |= O_RDWR;
        break;
      case OpenMode::kCreate:
        flags |= O_RDWR | O_CREAT;
        break;
      case OpenMode::kCreateNew:
        // The resolved name makes a file that exists in another spelling count as existing.
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
      case OpenMode::kTruncate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    }
    const std::string on_disk = resolveExisting(path);
    const int fd = retry([&] { return ::open(on_disk.c_str(), flags, 0666); });
    if (fd < 0) {
      *status = lastError();
      return nullptr;
    }
    struct stat st;
    // A directory can be opened for reading, so it is turned away here, with the code the system
    // gives when one is opened for writing.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      *status = systemError(EISDIR);
      return nullptr;
    }
    *status = Status::Ok();
    return std::make_unique<PosixFile>(fd);
  }

  bool exists(const std::string& path) override {
    struct stat st;
    return ::stat(resolveExisting(path).c_str(), &st) == 0;
  }

  bool existsExactly(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }

  // Answers with one stat call where the default opens the file. When it returns false, *size and
  // *identity are left untouched.
  bool statExactly(const std::string& path, uint64_t* size, FileIdentity* identity) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *size = static_cast<uint64_t>(st.st_size);
    *identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
  }

  Status remove(const std::string& path) override {
    if (::unlink(resolveExisting(path).c_str()) != 0) return lastError();
    return Status::Ok();
  }

  Status rename(const std::string& from, const std::string& to) override {
    // The target keeps the spelling it has on disk, so no second file in another case appears.
    if (::rename(resolveExisting(from).c_str(), resolveExisting(to).c_str()) != 0) {
      return lastError();
    }
    return Status::Ok();
  }

  Status makeDir(const std::string& path) override {
    if (::mkdir(resolveExisting(path).c_str(), 0777) != 0) return lastError();
    return Status::Ok();
  }

  Status removeDir(const std::string& path) override {
    if (::rmdir(resolveExisting(path).c_str()) != 0) return lastError();
    return Status::Ok();
  }

  Status syncDir(const std::string& path) override {
    const std::string on_disk = path.empty() ? "." : resolveExisting(path);
    const int fd =
        retry([&] { return ::open(on_disk.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return lastError();
    const int rc = retry([&] { return ::fsync(fd); });
    // Taken before close, which may change errno.
    const Status result = rc == 0 ? Status::Ok() : lastError();
    ::close(fd);
    return result;
  }

  std::vector<DirEntry> list(const std::string& dir, const std::string& pattern) override {
    std::vector<DirEntry> entries;
    const std::string on_disk = dir.empty() ? "." : resolveExisting(dir);
    DIR* d = ::opendir(on_disk.c_str());
    // A directory that is missing or cannot be read gives an empty list, not an error.
    if (d == nullptr) return entries;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == ".." || !wildcardMatch(pattern, name)) continue;
      struct stat st;
      if (::stat(join(on_disk, name).c_str(), &st) != 0) continue;  // gone meanwhile
      struct tm local;
      const time_t written = st.st_mtim.tv_sec;
      ::localtime_r(&written, &local);
      DirEntry entry;
      entry.name = name;
      entry.size = static_cast<uint64_t>(st.st_size);
      entry.is_dir = S_ISDIR(st.st_mode);
      entry.is_file = S_ISREG(st.st_mode);
      // struct tm counts years from 1900 and months from 0: 95 and 0 become 1995 and 1.
      entry.year = local.tm_year + 1900;
      entry.month = local.tm_mon + 1;
      entry.day = local.tm_mday;
      entry.hour = local.tm_hour;
      entry.minute = local.tm_min;
      entry.second = local.tm_sec;
      entries.push_back(std::move(entry));
    }
    ::closedir(d);
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return nameBefore(a.name, b.name); });
    return entries;
  }
};

// Null stands for the real file system; the object is not owned here.
FileSystem* current_fs = nullptr;

}  // namespace

bool FileSystem::statExactly(const std::string& path, uint64_t* size, FileIdentity* identity) {
  *size = 0;
  *identity = {};
  // open() may also accept another spelling, so the exact name is checked first.
  if (!existsExactly(path)) return false;
  Status status;
  std::unique_ptr<File> file = open(path, OpenMode::kRead, &status);
  if (!file || !file->size(size)) return false;
  *identity = file->identity();
  return true;
}

FileSystem& realFileSystem() {
  static PosixFileSystem real;
  return real;
}

FileSystem& fileSystem() { return current_fs != nullptr ? *current_fs : realFileSystem(); }

// AtomicFileWriter asks fileSystem() anew when it opens, commits and cleans up, so a change while
// one is alive would split its work between two file systems.
void setFileSystem(FileSystem* fs) { current_fs = fs; }

std::string resolveExisting(const std::string& path) {
  struct stat st;
  // lstat makes a symbolic link count as existing even when its target is gone. A path ending in
  // "/" has no last component to search for.
  if (path.empty() || ::lstat(path.c_str(), &st) == 0 || path.back() == '/') return path;
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base == "." || base == "..") return path;
  std::string dir;
  // Each level resolves its parent first: for "history/log.txt" with only "HISTORY" on disk, the
  // inner call returns "HISTORY", which is then searched for "log.txt". The recursion ends at a
  // path that exists or has no slash.
  if (slash != std::string::npos) dir = resolveExisting(slash == 0 ? "/" : path.substr(0, slash));

  std::string match;
  if (DIR* d = ::opendir(dir.empty() ? "." : dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      // The order of readdir is not fixed, so the lowest name in byte order wins: "DATA.DAT"
      // before "Data.dat".
      if (sameNameIgnoringCase(name, base) && (match.empty() || name < match)) match = name;
    }
    ::closedir(d);
  }
  return join(dir, match.empty() ? base : match);
}

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return fold(x) == fold(y); });
}

bool wildcardMatch(const std::string& pattern, const std::string& name) {
  std::string p(pattern.size(), ' '), n(name.size(), ' ');
  std::transform(pattern.begin(), pattern.end(), p.begin(), fold);
  std::transform(name.begin(), name.end(), n.begin(), fold);
  // As in DOS, "NAME.*" also finds "NAME" without an extension (so "*.*" finds every name).
  if (p.size() >= 2 && p.compare(p.size() - 2, 2, ".*") == 0 && n.find('.') == std::string::npos &&
      globMatch(p.substr(0, p.size() - 2), n)) {
    return true;
  }
  return globMatch(p, n);
}

std::string currentDir() {
  std::string buffer(PATH_MAX, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE means only that the buffer is too small; any other failure gives an empty text.
    if (errno != ERANGE) return "";
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

Status changeDir(const std::string& path) {
  if (::chdir(resolveExisting(path).c_str()) != 0) return lastError();
  return Status::Ok();
}

Status readFile(const std::string& path, std::string* contents) {
  Status status;
  std::unique_ptr<File> file = fileSystem().open(path, OpenMode::kRead, &status);
  if (!file) return status;
  uint64_t bytes = 0;
  if (Status s = file->size(&bytes); !s) return s;
  // From here on the old contents are lost, even if the read fails.
  contents->assign(bytes, '\0');
  size_t got = 0;
  if (Status s = file->readAt(0, contents->data(), contents->size(), &got); !s) return s;
  // The file may have become shorter since its size was asked.
  contents->resize(got);
  return Status::Ok();
}

Status writeFileAtomic(const std::string& path, const std::string& contents) {
  Status status;
  std::unique_ptr<AtomicFileWriter> writer = AtomicFileWriter::open(path, &status);
  if (!writer) return status;
  if (status = writer->append(contents); !status) return status;
  return writer->commit();
}

std::unique_ptr<AtomicFileWriter> AtomicFileWriter::open(const std::string& path, Status* status) {
  std::string target = resolveExisting(path);
  // In the same directory, because rename cannot cross file systems; the process id keeps two
  // programs writing the same target apart.
  std::string temp = target + ".tmp" + std::to_string(::getpid());
  std::unique_ptr<File> file = fileSystem().open(temp, OpenMode::kTruncate, status);
  if (!file) return nullptr;
  return std::unique_ptr<AtomicFileWriter>(
      new AtomicFileWriter(std::move(target), std::move(temp), std::move(file)));
}

AtomicFileWriter::AtomicFileWriter(std::string target, std::string temp, std::unique_ptr<File> file)
    : target_(std::move(target)), temp_(std::move(temp)), file_(std::move(file)) {}

AtomicFileWriter::~AtomicFileWriter() {
  if (committed_) return;
  file_.reset();
  ignoreStatus(fileSystem().remove(temp_),
               "the write failed or was given up; a temporary left behind is harmless");
}

Status AtomicFileWriter::writeHeld() {
  // The first failure stays in status_, and nothing more is written after it.
  if (status_ && !held_.empty()) {
    status_ = file_->writeAt(written_, held_.data(), held_.size());
    written_ += held_.size();
  }
  held_.clear();
  return status_;
}

Status AtomicFileWriter::append(std::string_view bytes) {
  if (!status_) return status_;
  held_.append(bytes);
  // kBlockBytes is a threshold, not a fixed size: with pieces of 100 KiB the third brings 300 KiB,
  // written in one go.
  return held_.size() >= kBlockBytes ? writeHeld() : status_;
}

Status AtomicFileWriter::commit() {
  if (Status s = writeHeld(); !s) return s;
  FileSystem& fs = fileSystem();
  // Synced before the rename; otherwise a crash could leave the final name on a file whose bytes
  // never reached the disk.
  Status status = file_->sync();
  file_.reset();
  if (status) status = fs.rename(temp_, target_);
  if (!status) return status;  // the destructor removes the temporary file
  // After the rename there is no temporary file to remove. A failure of syncDir below is still
  // returned, with the new file already in place.
  committed_ = true;
  const size_t slash = target_.rfind('/');
  // The slash is kept so that a file in the root gives "/" and not an empty path.
  return fs.syncDir(slash == std::string::npos ? "." : target_.substr(0, slash + 1));
}

Status writeStandardOutput(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes written counts as EIO, so the loop cannot go on without progress.
    if (n <= 0) return systemError(n < 0 ? errno : EIO);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Status::Ok();
}

}  // namespace platform
