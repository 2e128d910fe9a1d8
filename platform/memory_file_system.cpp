/*
 * Models a directory tree with two flat containers, a map from normalized file names to shared
 * byte strings and a set of directory names; what lies inside what follows from the names alone.
 * Each path is first resolved to its stored spelling, then checked against both containers, and
 * failures come back as errno values. An open handle shares ownership of the byte string with the
 * map, so removing a name drops only the map's reference.
 */
#include "platform/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// "a//b/./c/" -> "a/b/c", "/./x" -> "/x", "." -> "".
std::string normalize(const std::string& path) {
  std::string out = !path.empty() && path[0] == '/' ? "/" : "";
  size_t start = 0;
  // The last round may start at the very end of the path, where the part is empty and is skipped
  // like a doubled slash.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      // A slash is added only ahead of a further part, so trailing ones vanish and the root's own
      // slash is not doubled.
      if (!out.empty() && out.back() != '/') out += '/';
      out += part;
    }
    start = end + 1;
  }
  return out;
}

// "a" gives "", "/a" gives "/" and "/a/b" gives "/a". The two top directories are their own
// parents.
std::string parentOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : name.substr(0, slash);
}

std::string baseOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A listing's order: ignoring case, the spelling breaking ties.
bool nameBefore(const std::string& a, const std::string& b) {
  const bool folded_less = std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return fold(x) < fold(y); });
  if (folded_less) return true;
  return sameNameIgnoringCase(a, b) && a < b;
}

// Handles opened on the same file share one string, so a write or truncation through one is seen
// by the others.
class MemoryFile : public File {
 public:
  MemoryFile(std::shared_ptr<std::string> bytes, bool writable)
      : bytes_(std::move(bytes)), writable_(writable) {}

  Status readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    *got = 0;
    // A read at or past the end succeeds with *got at 0, and one that crosses the end is short: 5
    // bytes asked at offset 8 of a 10-byte file give 2.
    if (offset < bytes_->size()) {
      *got = static_cast<size_t>(std::min<uint64_t>(n, bytes_->size() - offset));
      std::memcpy(buffer, bytes_->data() + offset, *got);
    }
    return Status::Ok();
  }
  Status writeAt(uint64_t offset, const void* data, size_t n) override {
    if (!writable_) return systemError(EBADF);
    // Returning before the resize keeps an empty write beyond the end from growing the file.
    if (n == 0) return Status::Ok();
    // A gap is filled with zeros: writing 2 bytes at offset 5 of a 3-byte file makes it 7 bytes
    // long, with bytes 3 and 4 zero.
    if (bytes_->size() < offset + n) bytes_->resize(offset + n, '\0');
    std::memcpy(bytes_->data() + offset, data, n);
    return Status::Ok();
  }
  Status size(uint64_t* bytes) override {
    *bytes = bytes_->size();
    return Status::Ok();
  }
  Status truncate(uint64_t bytes) override {
    // Linux answers ftruncate on a read-only descriptor with EINVAL, where write gives EBADF.
    if (!writable_) return systemError(EINVAL);
    bytes_->resize(bytes, '\0');
    return Status::Ok();
  }
  Status sync() override { return Status::Ok(); }

 private:
  std::shared_ptr<std::string> bytes_;
  bool writable_;
};

}  // namespace

bool MemoryFileSystem::isDir(const std::string& name) const {
  return name.empty() || name == "/" || dirs_.count(name) > 0;
}

// An exact match wins. Otherwise the parent is resolved first, by recursion that ends at "" or
// "/", and then the last part is compared within it. With "Data" stored, "data/new" becomes
// "Data/new" even though no such file exists yet, so new files land in the existing directory.
std::string MemoryFileSystem::resolve(const std::string& path) const {
  const std::string name = normalize(path);
  if (files_.count(name) || isDir(name)) return name;
  const std::string parent = resolve(parentOf(name));
  const std::string base = baseOf(name);
  const std::string prefix = parent.empty() ? "" : parent == "/" ? "/" : parent + "/";
  std::string match;
  auto consider = [&](const std::string& other) {
    if (parentOf(other) != parent) return;
    const std::string other_base = baseOf(other);
    // The least spelling is tracked across both loops, because files and directories are sorted
    // separately. Between "A.TXT" and "a.txt" the first wins.
    if (sameNameIgnoringCase(other_base, base) && (match.empty() || other_base < match)) {
      match = other_base;
    }
  };
  for (const auto& [other, bytes] : files_) consider(other);
  for (const std::string& other : dirs_) consider(other);
  return prefix + (match.empty() ? base : match);
}

std::unique_ptr<File> MemoryFileSystem::open(const std::string& path, OpenMode mode,
                                             Status* status) {
  const std::string name = resolve(path);
  if (isDir(name)) {
    *status = systemError(EISDIR);
    return nullptr;
  }
  const std::string parent = parentOf(name);
  // A file standing where the parent should be, as in "a.txt/b", is told apart from a parent that
  // does not exist.
  if (!isDir(parent)) {
    *status = systemError(files_.count(parent) ? ENOTDIR : ENOENT);
    return nullptr;
  }
  auto it = files_.find(name);
  const bool creates = mode == OpenMode::kCreate || mode == OpenMode::kCreateNew ||
                       mode == OpenMode::kTruncate;
  if (it != files_.end() && mode == OpenMode::kCreateNew) {
    *status = systemError(EEXIST);
    return nullptr;
  }
  if (it == files_.end()) {
    if (!creates) {
      *status = systemError(ENOENT);
      return nullptr;
    }
    it = files_.emplace(name, std::make_shared<std::string>()).first;
  } else if (mode == OpenMode::kTruncate) {
    // Clears the shared string in place, so handles already open on the file see it become empty
    // too.
    it->second->clear();
  }
  *status = Status::Ok();
  return std::make_unique<MemoryFile>(it->second, mode != OpenMode::kRead);
}

bool MemoryFileSystem::exists(const std::string& path) {
  const std::string name = resolve(path);
  return files_.count(name) > 0 || isDir(name);
}

Status MemoryFileSystem::remove(const std::string& path) {
  const std::string name = resolve(path);
  if (isDir(name)) return systemError(EISDIR);
  if (files_.erase(name) == 0) return systemError(ENOENT);
  return Status::Ok();
}

Status MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  const std::string source = resolve(from);
  const std::string target = resolve(to);
  if (!isDir(parentOf(target))) return systemError(ENOENT);
  // Resolution ignores case, so renaming "a.txt" to "A.TXT" ends here when only the first exists,
  // and the stored spelling stays.
  if (source == target && (files_.count(source) || dirs_.count(source))) return Status::Ok();
  if (auto it = files_.find(source); it != files_.end()) {
    if (isDir(target)) return systemError(EISDIR);
    // The pointer is taken before the erase invalidates the iterator. Assigning it to the target
    // replaces that entry's pointer, not its bytes, so handles on the replaced file keep the old
    // content.
    Bytes bytes = it->second;
    files_.erase(it);
    files_[target] = std::move(bytes);
    return Status::Ok();
  }
  if (!dirs_.count(source)) return systemError(ENOENT);
  // A directory: it and everything below it take the new name.
  if (files_.count(target)) return systemError(ENOTDIR);
  // The trailing slash keeps "ab/x" from counting as below "a".
  const std::string below = source + "/";
  // A directory cannot move into itself, as "a" to "a/b" would.
  if (target.compare(0, below.size(), below) == 0) return systemError(EINVAL);
  // An empty target directory gives way; one with entries stops the rename here, before anything
  // has changed.
  if (dirs_.count(target)) {
    if (Status s = removeDir(target); !s) return s;
  }
  // Swaps the leading source for the target: moving "a" to "x/y" turns "a/b.txt" into "x/y/b.txt".
  auto moved = [&](const std::string& name) { return target + name.substr(source.size()); };
  // Map and set keys cannot be changed in place, so both containers are rebuilt and then put in
  // place together. The byte strings themselves are shared, not copied, and open handles stay
  // attached.
  std::map<std::string, Bytes> files;
  for (auto& [name, bytes] : files_) {
    files[name.compare(0, below.size(), below) == 0 ? moved(name) : name] = bytes;
  }
  std::set<std::string> dirs;
  for (const std::string& name : dirs_) {
    dirs.insert(name == source || name.compare(0, below.size(), below) == 0 ? moved(name) : name);
  }
  files_ = std::move(files);
  dirs_ = std::move(dirs);
  return Status::Ok();
}

Status MemoryFileSystem::makeDir(const std::string& path) {
  const std::string name = resolve(path);
  // The name is already resolved, so "data" is refused when "Data" exists.
  if (files_.count(name) || isDir(name)) return systemError(EEXIST);
  const std::string parent = parentOf(name);
  if (!isDir(parent)) return systemError(files_.count(parent) ? ENOTDIR : ENOENT);
  dirs_.insert(name);
  return Status::Ok();
}

Status MemoryFileSystem::removeDir(const std::string& path) {
  const std::string name = resolve(path);
  if (files_.count(name)) return systemError(ENOTDIR);
  if (!dirs_.count(name)) return systemError(name.empty() || name == "/" ? EBUSY : ENOENT);
  // Looking at direct children is enough: names are added only under an existing directory, so
  // anything deeper implies a child here.
  auto inside = [&name](const std::string& other) { return parentOf(other) == name; };
  if (std::any_of(files_.begin(), files_.end(), [&](const auto& f) { return inside(f.first); }) ||
      std::any_of(dirs_.begin(), dirs_.end(), inside)) {
    return systemError(ENOTEMPTY);
  }
  dirs_.erase(name);
  return Status::Ok();
}

Status MemoryFileSystem::syncDir(const std::string& path) {
  const std::string name = resolve(path);
  if (isDir(name)) return Status::Ok();
  return systemError(files_.count(name) ? ENOTDIR : ENOENT);
}

std::vector<DirEntry> MemoryFileSystem::list(const std::string& dir, const std::string& pattern) {
  const std::string name = resolve(dir);
  std::vector<DirEntry> entries;
  if (!isDir(name)) return entries;
  // Null bytes mark a directory, which is listed with size 0. The pattern filters directories as
  // well as files.
  auto add = [&](const std::string& other, const std::string* bytes) {
    if (parentOf(other) != name || !wildcardMatch(pattern, baseOf(other))) return;
    DirEntry entry;
    entry.name = baseOf(other);
    entry.size = bytes != nullptr ? bytes->size() : 0;
    entry.is_dir = bytes == nullptr;
    entry.is_file = bytes != nullptr;
    entry.year = 1980;
    entry.month = 1;
    entry.day = 1;
    entries.push_back(std::move(entry));
  };
  for (const auto& [other, bytes] : files_) add(other, bytes.get());
  for (const std::string& other : dirs_) add(other, nullptr);
  // The containers are in byte order and were read one after the other, so the listing's own order
  // has to be made here.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return nameBefore(a.name, b.name); });
  return entries;
}

}  // namespace platform
