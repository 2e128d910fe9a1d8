// Units of work over a vendor directory: page images in memory up to a budget, a rollback
// journal at a spill and at commit, the directory's lock around both.
//
// Journal file (little-endian):
//
// clang-format off
//   header, 32 bytes
//   offset  size  field
//        0     8  magic "CVJRNL02"
//        8     1  state: 'P' pending (roll back), 'C' committed (finish the removals)
//        9     3  reserved, 0
//       12     4  salt: chosen for each journal, part of every record's checksum
//       16    12  reserved, 0
//       28     4  CRC-32 of header bytes 0-7 and 12-27 (the state byte alone changes later)
//
//   records, one after another up to the end of the file or the first record that is not whole:
//        0     4  length P of the payload
//        4     4  CRC-32 of the salt (4 bytes) and the payload
//        8     P  payload:
//                   0     1  kind: 1 file start, 2 original bytes, 3 removed file
//                   1     2  length L of the relative name
//                   3     L  relative name
//                 kind 1: 3+L 1 the file existed (1) or not (0); 4+L 8 its original size
//                 kind 2: 3+L 8 offset; the original bytes from there fill the rest
// clang-format on
//
// A file start record precedes every change of that file on disk; original bytes are recorded
// once per page (the first time the unit overwrites or truncates it on disk), so rolling back
// may put them back in any order.
#include "storage/transaction.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "storage/grouped_reads.h"
#include "storage/little_endian.h"

namespace storage {

namespace {

using platform::Status;

constexpr uint64_t kPageSize = 4096;
constexpr size_t kJournalHeaderSize = 32;
constexpr size_t kStateOffset = 8;
constexpr size_t kSaltOffset = 12;
constexpr char kMagic[8] = {'C', 'V', 'J', 'R', 'N', 'L', '0', '2'};
constexpr uint8_t kPending = 'P';
constexpr uint8_t kCommitted = 'C';
constexpr uint8_t kFileStart = 1;
constexpr uint8_t kOriginal = 2;
constexpr uint8_t kRemovedFile = 3;
constexpr size_t kRecordHeadSize = 8;
// Original bytes are copied into the journal, and the journal read back, in pieces of this size;
// no record is longer than a piece and its name.
constexpr size_t kCopyChunk = 1 << 20;
constexpr size_t kLongestPayload = kCopyChunk + 3 + 0xFFFF + 8;

uint32_t crc32Of(uint32_t crc, const void* data, size_t n) {
  if (n == 0) return crc;  // zlib answers a null buffer with the initial value
  return static_cast<uint32_t>(
      ::crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(n)));
}

// "a//b/./c" -> "a/b/c". False for empty, absolute and ".." names.
bool normalizeName(const std::string& name, std::string* out) {
  if (name.empty() || name[0] == '/') return false;
  out->clear();
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") {
      if (!out->empty()) *out += '/';
      *out += part;
    }
    start = end + 1;
  }
  return !out->empty();
}

std::string parentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

Status withName(const std::string& name, const Status& status) {
  return Status::Error(name + ": " + status.message, status.code);
}

uint32_t headerCrc(const uint8_t* header) {
  return crc32Of(crc32Of(0, header, 8), header + 12, 16);
}

// Sets of page numbers as runs [first, end).
class PageRuns {
 public:
  bool contains(uint64_t page) const {
    auto it = runs_.upper_bound(page);
    return it != runs_.begin() && std::prev(it)->second > page;
  }
  void add(uint64_t first, uint64_t end) {
    auto it = runs_.upper_bound(first);
    if (it != runs_.begin() && std::prev(it)->second >= first) {
      --it;
      first = it->first;
      end = std::max(end, it->second);
      it = runs_.erase(it);
    }
    while (it != runs_.end() && it->first <= end) {
      end = std::max(end, it->second);
      it = runs_.erase(it);
    }
    runs_.emplace(first, end);
  }
  void clear() { runs_.clear(); }

 private:
  std::map<uint64_t, uint64_t> runs_;
};

}  // namespace

// One file as the current unit sees it.
struct DataDirectory::FileState {
  std::string name;  // relative to the directory, as spelled on disk (or as created)
  // The file on disk, opened on first need; null when it does not exist there.
  std::unique_ptr<platform::File> disk;
  bool disk_writable = false;

  // The unit's view, valid while `touched`:
  bool touched = false;
  bool existed = false;     // on disk when the unit first touched it
  uint64_t start_size = 0;  // its size then
  bool exists = false;
  uint64_t size = 0;
  // Bytes [0, base_limit) of the disk file show through; above it, what is not in a page image
  // reads as zeros (the unit truncated or removed the file). base_limit <= size, and the disk
  // file is never shorter than base_limit.
  uint64_t base_limit = 0;
  // Page images, by page number. Bytes of a page above `size` are zero.
  std::map<uint64_t, std::vector<uint8_t>> pages;
  // Spills: the file's start record is in the journal (its disk file may have changed), the
  // disk file's size now, and the pages whose original bytes are in the journal.
  bool started = false;
  uint64_t disk_size = 0;
  PageRuns journaled;

  bool changed() const {
    if (!touched) return false;
    if (started || existed != exists) return true;
    return exists && (!pages.empty() || size != start_size || base_limit < start_size);
  }
};

using FileState = DataDirectory::FileState;

// The handle openFile() gives out: every call goes through the unit's view of the file.
class JournaledFile : public platform::File, public GroupedReads {
 public:
  JournaledFile(DataDirectory* dir, std::shared_ptr<FileState> state, bool writable)
      : dir_(dir), state_(std::move(state)), writable_(writable) {}

  Status readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override;
  Status writeAt(uint64_t offset, const void* data, size_t n) override;
  Status size(uint64_t* bytes) override;
  Status truncate(uint64_t bytes) override;
  Status sync() override { return dir_->settle(); }
  Status beginRead() override { return dir_->beginRead(); }
  void endRead() override { dir_->endRead(); }

 private:
  Status checkWritable() const {
    if (writable_) return Status::Ok();
    return withName(state_->name, platform::systemError(EBADF));
  }

  DataDirectory* dir_;
  std::shared_ptr<FileState> state_;
  bool writable_;
};

// Holds the directory's lock shared for one read outside a unit (inside one, or in a read
// scope, it only settles).
class SharedRead {
 public:
  explicit SharedRead(DataDirectory& dir) : dir_(dir), status_(dir.beginRead()) {}
  ~SharedRead() {
    if (status_) dir_.endRead();
  }
  const Status& status() const { return status_; }

 private:
  DataDirectory& dir_;
  Status status_;
};

// The rollback journal: appended at spills and at commit, replayed by recovery.
class Journal {
 public:
  explicit Journal(DataDirectory& dir) : dir_(dir), path_(dir.fullPath(kJournalName)) {}

  // Creates the journal with its header, state PENDING.
  Status start();
  // Appends the records `file` needs before the images and truncation waiting in its view
  // reach the disk: its start record, and the original bytes of every page they change there.
  Status cover(FileState& file);
  // Appends the record of a file the unit removes (at commit).
  Status removed(FileState& file);
  // Everything appended reaches the disk (and the journal's name, the first time).
  Status sync();
  Status setState(uint8_t state);
  // Steps 4 and 5 of a commit: removals of a committed unit, then the journal goes.
  Status finish(DataDirectory& dir);
  // The data files are about to be written (by a spill or the commit).
  void touchData() { data_touched_ = true; }
  // Undoes the unit on disk: from the journal once a data file may have changed, else only the
  // journal goes. *committed as for recover().
  Status undo(bool* committed) {
    *committed = false;
    return data_touched_ ? recover(nullptr, committed) : removeJournal();
  }

  // Finishes whatever journal is on disk: rolls a PENDING one back, completes a COMMITTED one,
  // deletes an invalid one. *found tells whether there was one, *committed whether it was a
  // COMMITTED one, completed (either may be null).
  Status recover(bool* found, bool* committed);

 private:
  Status appendRecord(const std::vector<uint8_t>& head, const uint8_t* bytes, size_t n);
  Status flush();
  Status copyOriginals(FileState& file, uint64_t first_page, uint64_t end_page);
  Status replay(platform::File& journal, const uint8_t* header);
  Status removeJournal();

  DataDirectory& dir_;
  std::string path_;
  std::unique_ptr<platform::File> file_;  // open while the unit appends to it
  uint32_t salt_ = 0;
  uint64_t written_ = 0;  // bytes of the file written so far
  std::vector<uint8_t> buffer_;
  bool named_ = false;  // the directory was synced since the journal was made
  bool data_touched_ = false;
  std::vector<std::string> removals_;
};

namespace {

// Opens the disk side of a file state when that has not been done.
Status openDisk(FileState& s, const std::string& full) {
  // A missing file is looked for again each time: another program may have made it since.
  if (s.disk) return Status::Ok();
  auto& fs = platform::fileSystem();
  if (!fs.exists(full)) return Status::Ok();
  Status status;
  s.disk = fs.open(full, platform::OpenMode::kReadWrite, &status);
  s.disk_writable = s.disk != nullptr;
  if (!s.disk) s.disk = fs.open(full, platform::OpenMode::kRead, &status);
  if (!s.disk) return withName(s.name, status);
  return Status::Ok();
}

// Reads disk bytes [from, to) of the base into out, zeros where the disk file is shorter.
Status readBase(FileState& s, uint64_t from, uint64_t to, uint8_t* out) {
  const size_t n = static_cast<size_t>(to - from);
  size_t got = 0;
  if (s.disk && n > 0) {
    if (Status st = s.disk->readAt(from, out, n, &got); !st) return withName(s.name, st);
  }
  std::memset(out + got, 0, n - got);
  return Status::Ok();
}

// Reads [offset, offset + n) of the unit's view; the range lies within the view's size.
Status readView(FileState& s, uint64_t offset, uint8_t* out, size_t n) {
  const uint64_t end = offset + n;
  uint64_t pos = offset;
  while (pos < end) {
    const uint64_t page = pos / kPageSize;
    auto it = s.pages.lower_bound(page);
    if (it != s.pages.end() && it->first == page) {
      const uint64_t in_page = pos % kPageSize;
      const uint64_t take = std::min(kPageSize - in_page, end - pos);
      std::memcpy(out + (pos - offset), it->second.data() + in_page, take);
      pos += take;
      continue;
    }
    // A run of pages without images: from the base, up to the next image.
    const uint64_t run_end = it == s.pages.end() ? end : std::min(end, it->first * kPageSize);
    const uint64_t base_end = std::clamp(s.base_limit, pos, run_end);
    if (Status st = readBase(s, pos, base_end, out + (pos - offset)); !st) return st;
    std::memset(out + (base_end - offset), 0, run_end - base_end);
    pos = run_end;
  }
  return Status::Ok();
}

// The image of page `page`, made from the base when missing (unless the caller overwrites it
// whole).
Status pageImage(FileState& s, uint64_t page, bool whole, std::vector<uint8_t>** image) {
  auto it = s.pages.find(page);
  if (it == s.pages.end()) {
    std::vector<uint8_t> fresh(kPageSize, 0);
    const uint64_t start = page * kPageSize;
    if (!whole && start < s.base_limit) {
      const uint64_t stop = std::min(start + kPageSize, s.base_limit);
      if (Status st = readBase(s, start, stop, fresh.data()); !st) return st;
    }
    it = s.pages.emplace(page, std::move(fresh)).first;
  }
  *image = &it->second;
  return Status::Ok();
}

Status writeView(FileState& s, uint64_t offset, const uint8_t* data, size_t n) {
  const uint64_t end = offset + n;
  uint64_t pos = offset;
  while (pos < end) {
    const uint64_t page = pos / kPageSize;
    const uint64_t in_page = pos % kPageSize;
    const uint64_t take = std::min(kPageSize - in_page, end - pos);
    std::vector<uint8_t>* image = nullptr;
    if (Status st = pageImage(s, page, take == kPageSize, &image); !st) return st;
    std::memcpy(image->data() + in_page, data + (pos - offset), take);
    pos += take;
  }
  s.size = std::max(s.size, end);
  return Status::Ok();
}

void truncateView(FileState& s, uint64_t bytes) {
  if (bytes < s.size) {
    const uint64_t first_gone = (bytes + kPageSize - 1) / kPageSize;
    s.pages.erase(s.pages.lower_bound(first_gone), s.pages.end());
    if (bytes % kPageSize != 0) {
      auto it = s.pages.find(bytes / kPageSize);
      if (it != s.pages.end()) {
        std::fill(it->second.begin() + static_cast<long>(bytes % kPageSize), it->second.end(), 0);
      }
    }
    s.base_limit = std::min(s.base_limit, bytes);
  }
  s.size = bytes;
}

// Writes the view's page images of an existing (or created) file in place and cuts what the
// unit truncated away; at commit (`final`) also sets the size. The journal covers all of it.
// Afterwards the disk file holds the view below base_limit and no image is left.
Status writeOut(FileState& s, const std::string& full, bool final) {
  if (!s.exists) return Status::Ok();  // removed at commit
  Status status;
  if (!s.disk) {
    s.disk = platform::fileSystem().open(full, platform::OpenMode::kTruncate, &status);
    if (!s.disk) return withName(s.name, status);
    s.disk_writable = true;
    s.disk_size = 0;
  }
  if (s.disk_size > s.base_limit) {
    if (status = s.disk->truncate(s.base_limit); !status) return withName(s.name, status);
    s.disk_size = s.base_limit;
  }
  // Neighbouring page images go out in one write.
  std::vector<uint8_t> run;
  uint64_t run_start = 0;
  auto flush = [&]() {
    Status st = run.empty() ? Status::Ok() : s.disk->writeAt(run_start, run.data(), run.size());
    if (st) s.disk_size = std::max(s.disk_size, run_start + run.size());
    run.clear();
    return st;
  };
  for (const auto& [page, image] : s.pages) {
    const uint64_t start = page * kPageSize;
    const uint64_t len = std::min(kPageSize, s.size - start);
    if (!run.empty() && (run_start + run.size() != start || run.size() >= kCopyChunk)) {
      if (status = flush(); !status) return withName(s.name, status);
    }
    if (run.empty()) run_start = start;
    run.insert(run.end(), image.begin(), image.begin() + static_cast<long>(len));
  }
  if (status = flush(); !status) return withName(s.name, status);
  if (final && s.disk_size != s.size) {
    if (status = s.disk->truncate(s.size); !status) return withName(s.name, status);
    s.disk_size = s.size;
  }
  s.pages.clear();
  s.base_limit = s.disk_size;
  return Status::Ok();
}

// Forgets the unit's view (after commit or rollback). A file the unit created, removed or
// changed on disk before commit is looked up on disk again.
void resetView(FileState& s) {
  if (s.touched && (s.existed != s.exists || s.started)) s.disk.reset();
  s.touched = false;
  s.started = false;
  s.pages.clear();
  s.journaled.clear();
}

}  // namespace

// ---- Journal ----

Status Journal::start() {
  Status status;
  file_ = platform::fileSystem().open(path_, platform::OpenMode::kTruncate, &status);
  if (!file_) return withName(kJournalName, status);
  std::random_device random;
  salt_ = static_cast<uint32_t>(random());
  uint8_t header[kJournalHeaderSize] = {};
  std::memcpy(header, kMagic, sizeof kMagic);
  header[kStateOffset] = kPending;
  putU32(header + kSaltOffset, salt_);
  putU32(header + 28, headerCrc(header));
  buffer_.assign(header, header + sizeof header);
  return Status::Ok();
}

Status Journal::appendRecord(const std::vector<uint8_t>& head, const uint8_t* bytes, size_t n) {
  uint8_t salt[4];
  putU32(salt, salt_);
  uint32_t crc = crc32Of(crc32Of(crc32Of(0, salt, 4), head.data(), head.size()), bytes, n);
  uint8_t record[kRecordHeadSize];
  putU32(record, static_cast<uint32_t>(head.size() + n));
  putU32(record + 4, crc);
  buffer_.insert(buffer_.end(), record, record + sizeof record);
  buffer_.insert(buffer_.end(), head.begin(), head.end());
  buffer_.insert(buffer_.end(), bytes, bytes + n);
  return buffer_.size() >= kCopyChunk ? flush() : Status::Ok();
}

Status Journal::flush() {
  if (buffer_.empty()) return Status::Ok();
  Status s = file_->writeAt(written_, buffer_.data(), buffer_.size());
  written_ += buffer_.size();
  buffer_.clear();
  return s ? s : withName(kJournalName, s);
}

namespace {

std::vector<uint8_t> recordHead(uint8_t kind, const std::string& name, size_t extra) {
  std::vector<uint8_t> head(3 + name.size() + extra);
  head[0] = kind;
  putU16(head.data() + 1, static_cast<uint16_t>(name.size()));
  std::memcpy(head.data() + 3, name.data(), name.size());
  return head;
}

}  // namespace

Status Journal::cover(FileState& file) {
  if (!file.started) {
    std::vector<uint8_t> head = recordHead(kFileStart, file.name, 9);
    head[3 + file.name.size()] = file.existed ? 1 : 0;
    putU64(head.data() + 4 + file.name.size(), file.existed ? file.start_size : 0);
    if (Status s = appendRecord(head, nullptr, 0); !s) return s;
    file.started = true;
  }
  // A file the unit created has no original bytes: rolling back removes it.
  if (!file.existed || !file.exists) return Status::Ok();
  const uint64_t original_pages = (file.start_size + kPageSize - 1) / kPageSize;
  // The pages truncated away on disk, from the one holding base_limit on.
  if (file.disk_size > file.base_limit) {
    const uint64_t first = file.base_limit / kPageSize;
    const uint64_t end =
        std::min(original_pages, (file.disk_size + kPageSize - 1) / kPageSize);
    if (Status s = copyOriginals(file, first, end); !s) return s;
  }
  // The pages the images overwrite, in runs.
  uint64_t first = 0, end = 0;
  for (const auto& [page, image] : file.pages) {
    if (page >= original_pages) break;
    if (page != end) {
      if (Status s = copyOriginals(file, first, end); !s) return s;
      first = page;
    }
    end = page + 1;
  }
  return copyOriginals(file, first, end);
}

// Appends the original bytes of pages [first_page, end_page) not yet in the journal.
Status Journal::copyOriginals(FileState& file, uint64_t first_page, uint64_t end_page) {
  std::vector<uint8_t> chunk;
  uint64_t page = first_page;
  while (page < end_page) {
    if (file.journaled.contains(page)) {
      ++page;
      continue;
    }
    uint64_t run_end = page;
    while (run_end < end_page && !file.journaled.contains(run_end) &&
           (run_end - page) * kPageSize < kCopyChunk) {
      ++run_end;
    }
    const uint64_t from = page * kPageSize;
    const uint64_t to = std::min(run_end * kPageSize, file.start_size);
    chunk.resize(static_cast<size_t>(to - from));
    if (Status s = readBase(file, from, to, chunk.data()); !s) return s;
    std::vector<uint8_t> head = recordHead(kOriginal, file.name, 8);
    putU64(head.data() + 3 + file.name.size(), from);
    if (Status s = appendRecord(head, chunk.data(), chunk.size()); !s) return s;
    file.journaled.add(page, run_end);
    page = run_end;
  }
  return Status::Ok();
}

Status Journal::removed(FileState& file) {
  removals_.push_back(file.name);
  return appendRecord(recordHead(kRemovedFile, file.name, 0), nullptr, 0);
}

Status Journal::sync() {
  if (Status s = flush(); !s) return s;
  if (Status s = file_->sync(); !s) return withName(kJournalName, s);
  if (named_) return Status::Ok();
  if (Status s = platform::fileSystem().syncDir(dir_.path()); !s) return s;
  named_ = true;
  return Status::Ok();
}

Status Journal::setState(uint8_t state) {
  if (!file_) return Status::Error(std::string(kJournalName) + ": not open", EBADF);
  Status s = file_->writeAt(kStateOffset, &state, 1);
  if (s) s = file_->sync();
  return s ? s : withName(kJournalName, s);
}

Status Journal::finish(DataDirectory& dir) {
  auto& fs = platform::fileSystem();
  for (const std::string& name : removals_) {
    const std::string full = dir.fullPath(name);
    if (auto it = dir.files_.find(name); it != dir.files_.end()) {
      it->second->disk.reset();  // the descriptor goes before the name
    }
    if (Status s = fs.remove(full); !s && fs.exists(full)) return withName(name, s);
    if (Status s = fs.syncDir(parentOf(full)); !s) return s;
  }
  return removeJournal();
}

Status Journal::removeJournal() {
  auto& fs = platform::fileSystem();
  file_.reset();
  if (Status s = fs.remove(path_); !s && fs.exists(path_)) return withName(kJournalName, s);
  return fs.syncDir(dir_.path());
}

Status Journal::recover(bool* found, bool* committed) {
  if (found) *found = false;
  if (committed) *committed = false;
  file_.reset();
  buffer_.clear();
  auto& fs = platform::fileSystem();
  if (!fs.exists(path_)) return Status::Ok();
  if (found) *found = true;
  Status status;
  auto journal = fs.open(path_, platform::OpenMode::kRead, &status);
  if (!journal) return withName(kJournalName, status);

  uint8_t header[kJournalHeaderSize];
  size_t got = 0;
  if (status = journal->readAt(0, header, sizeof header, &got); !status) {
    return withName(kJournalName, status);
  }
  // A header that is not whole was being written when nothing else had been: no data file was
  // touched.
  const bool valid = got == sizeof header && std::memcmp(header, kMagic, sizeof kMagic) == 0 &&
                     getU32(header + 28) == headerCrc(header) &&
                     (header[kStateOffset] == kPending || header[kStateOffset] == kCommitted);
  if (valid) {
    if (status = replay(*journal, header); !status) return status;
    if (committed) *committed = header[kStateOffset] == kCommitted;
  }
  journal.reset();
  return removeJournal();
}

// Reads the records of a journal in order, up to the first one that is not whole.
class JournalReader {
 public:
  JournalReader(platform::File& file, uint32_t salt) : file_(file), salt_(salt) {}

  // False at the end of the whole records (with *status still ok), or on a read error.
  bool next(std::vector<uint8_t>* payload, Status* status) {
    uint8_t head[kRecordHeadSize];
    if (!read(head, sizeof head, status)) return false;
    const uint32_t length = getU32(head);
    if (length < 3 || length > kLongestPayload) return false;
    payload->resize(length);
    if (!read(payload->data(), length, status)) return false;
    uint8_t salt[4];
    putU32(salt, salt_);
    return crc32Of(crc32Of(0, salt, 4), payload->data(), length) == getU32(head + 4);
  }

 private:
  bool read(uint8_t* out, size_t n, Status* status) {
    while (n > 0) {
      if (buffer_pos_ == buffer_.size()) {
        buffer_.resize(kCopyChunk);
        size_t got = 0;
        *status = file_.readAt(offset_, buffer_.data(), buffer_.size(), &got);
        if (!*status) {
          *status = withName(kJournalName, *status);
          return false;
        }
        buffer_.resize(got);
        offset_ += got;
        buffer_pos_ = 0;
        if (got == 0) return false;
      }
      const size_t take = std::min(n, buffer_.size() - buffer_pos_);
      std::memcpy(out, buffer_.data() + buffer_pos_, take);
      buffer_pos_ += take;
      out += take;
      n -= take;
    }
    return true;
  }

  platform::File& file_;
  uint32_t salt_;
  uint64_t offset_ = kJournalHeaderSize;
  std::vector<uint8_t> buffer_;
  size_t buffer_pos_ = 0;
};

// Rolls a PENDING journal back, or finishes the removals of a COMMITTED one. Every step can be
// done again, so a recovery that is itself interrupted is simply run again.
Status Journal::replay(platform::File& journal, const uint8_t* header) {
  auto& fs = platform::fileSystem();
  const bool pending = header[kStateOffset] == kPending;
  JournalReader reader(journal, getU32(header + kSaltOffset));
  const Status damaged = Status::Error(std::string(kJournalName) + ": damaged journal", EIO);
  struct Start {
    std::string name;
    bool existed;
    uint64_t size;
  };
  std::vector<Start> starts;
  std::vector<std::string> removals;
  std::map<std::string, std::unique_ptr<platform::File>> targets;
  auto target = [&](const std::string& name, platform::File** file) {
    auto& slot = targets[name];
    Status s;
    if (!slot) slot = fs.open(dir_.fullPath(name), platform::OpenMode::kCreate, &s);
    *file = slot.get();
    return slot ? Status::Ok() : withName(name, s);
  };
  std::vector<uint8_t> payload;
  Status status;
  while (reader.next(&payload, &status)) {
    const size_t name_length = getU16(payload.data() + 1);
    if (payload.size() < 3 + name_length) return damaged;
    std::string name;
    if (!normalizeName(std::string(payload.begin() + 3, payload.begin() + 3 + name_length),
                       &name)) {
      return damaged;
    }
    const uint8_t* rest = payload.data() + 3 + name_length;
    const size_t rest_length = payload.size() - 3 - name_length;
    if (payload[0] == kFileStart && rest_length == 9) {
      starts.push_back({name, rest[0] != 0, getU64(rest + 1)});
    } else if (payload[0] == kOriginal && rest_length >= 8) {
      if (!pending) continue;
      platform::File* file = nullptr;
      if (status = target(name, &file); !status) return status;
      if (status = file->writeAt(getU64(rest), rest + 8, rest_length - 8); !status) {
        return withName(name, status);
      }
    } else if (payload[0] == kRemovedFile && rest_length == 0) {
      removals.push_back(name);
    } else {
      return damaged;
    }
  }
  if (!status) return status;
  if (pending) {
    for (const Start& start : starts) {
      const std::string full = dir_.fullPath(start.name);
      if (start.existed) {
        platform::File* file = nullptr;
        if (status = target(start.name, &file); !status) return status;
        if (status = file->truncate(start.size); !status) return withName(start.name, status);
        if (status = file->sync(); !status) return withName(start.name, status);
      } else if (fs.exists(full)) {
        targets.erase(start.name);
        if (status = fs.remove(full); !status) return withName(start.name, status);
        if (status = fs.syncDir(parentOf(full)); !status) return status;
      }
    }
    return Status::Ok();
  }
  for (const std::string& name : removals) {
    const std::string full = dir_.fullPath(name);
    if (!fs.exists(full)) continue;
    if (status = fs.remove(full); !status) return withName(name, status);
    if (status = fs.syncDir(parentOf(full)); !status) return status;
  }
  return Status::Ok();
}

// ---- JournaledFile ----

Status JournaledFile::readAt(uint64_t offset, void* buffer, size_t n, size_t* got) {
  *got = 0;
  SharedRead read(*dir_);
  if (!read.status()) return read.status();
  FileState& s = *state_;
  if (!s.touched) {
    if (Status st = openDisk(s, dir_->fullPath(s.name)); !st) return st;
    if (!s.disk) return withName(s.name, platform::systemError(ENOENT));
    Status st = s.disk->readAt(offset, buffer, n, got);
    return st ? st : withName(s.name, st);
  }
  if (!s.exists) return withName(s.name, platform::systemError(ENOENT));
  if (offset >= s.size) return Status::Ok();
  const size_t take = static_cast<size_t>(std::min<uint64_t>(n, s.size - offset));
  if (Status st = readView(s, offset, static_cast<uint8_t*>(buffer), take); !st) return st;
  *got = take;
  return Status::Ok();
}

Status JournaledFile::writeAt(uint64_t offset, const void* data, size_t n) {
  if (Status s = checkWritable(); !s) return s;
  if (n == 0) return dir_->settle();
  return dir_->inUnit(
      [&](FileState& s) { return writeView(s, offset, static_cast<const uint8_t*>(data), n); },
      state_);
}

Status JournaledFile::truncate(uint64_t bytes) {
  if (Status s = checkWritable(); !s) return s;
  return dir_->inUnit(
      [&](FileState& s) {
        truncateView(s, bytes);
        return Status::Ok();
      },
      state_);
}

Status JournaledFile::size(uint64_t* bytes) {
  *bytes = 0;
  SharedRead read(*dir_);
  if (!read.status()) return read.status();
  FileState& s = *state_;
  if (s.touched) {
    if (!s.exists) return withName(s.name, platform::systemError(ENOENT));
    *bytes = s.size;
    return Status::Ok();
  }
  if (Status st = openDisk(s, dir_->fullPath(s.name)); !st) return st;
  if (!s.disk) return withName(s.name, platform::systemError(ENOENT));
  Status st = s.disk->size(bytes);
  return st ? st : withName(s.name, st);
}

// ---- DataDirectory ----

DataDirectory::DataDirectory(std::string dir) : dir_(std::move(dir)) {}

DataDirectory::~DataDirectory() {
  if (depth_ > 0) discardUnit();
}

std::unique_ptr<DataDirectory> DataDirectory::open(const std::string& dir,
                                                   platform::Status* status) {
  if (dir.empty() || !platform::fileSystem().exists(dir)) {
    *status = withName(dir, platform::systemError(ENOENT));
    return nullptr;
  }
  std::unique_ptr<DataDirectory> result(new DataDirectory(dir));
  result->lock_ = DirectoryLock::open(dir, status);
  // While another program holds the lock, a journal on disk is its own: recovery waits for the
  // first lock this program takes.
  Status locked = result->lock(LockMode::kShared);
  result->unlockIfIdle();
  if (!locked && !isDirectoryBusy(locked)) {
    *status = locked;
    return nullptr;
  }
  *status = Status::Ok();
  return result;
}

std::string DataDirectory::fullPath(const std::string& relative_name) const {
  return dir_.back() == '/' ? dir_ + relative_name : dir_ + "/" + relative_name;
}

Status DataDirectory::lock(LockMode mode) {
  const bool covered =
      lock_ && lock_->held() && (mode == LockMode::kShared || lock_->heldExclusive());
  if (lock_ && !covered) {
    // A unit begun inside a read scope gives the shared lock up for the exclusive one.
    const bool upgrading = lock_->held();
    if (Status s = lock_->acquire(mode); !s) return s;
    uint64_t counter = 0;
    if (lock_->changeCounter(&counter) && counter != seen_counter_) {
      // Another program committed since this one last looked.
      seen_counter_ = counter;
      ++generation_;
      dropDiskHandles();
      // What the scope read before is no longer on disk: the change must not build on it.
      if (upgrading) return Status::Error(kDirectoryBusyMessage, EBUSY);
    }
  }
  // A journal on disk now is not a live unit's: its program died, or it is this program's own
  // failed commit.
  const bool hot = !journal_ && (needs_recovery_ || platform::fileSystem().exists(
                                                        fullPath(kJournalName)));
  if (!hot) return Status::Ok();
  if (lock_ && !lock_->heldExclusive()) {
    if (Status s = lock_->acquire(LockMode::kExclusive); !s) return s;
  }
  // The lock stays exclusive until it is let go: recovery is rare.
  return recoverLocked();
}

Status DataDirectory::recoverLocked() {
  Journal journal(*this);
  bool found = false;
  Status s = journal.recover(&found, nullptr);
  if (!s) {
    needs_recovery_ = true;
    return s;
  }
  needs_recovery_ = false;
  if (found) {
    ++generation_;
    dropDiskHandles();
    if (lock_ && lock_->raiseCounter()) lock_->changeCounter(&seen_counter_);
  }
  return Status::Ok();
}

void DataDirectory::unlockIfIdle() {
  if (lock_ && depth_ == 0 && read_depth_ == 0) lock_->release();
}

void DataDirectory::dropDiskHandles() {
  for (auto& [name, state] : files_) {
    if (!state->touched) state->disk.reset();
  }
}

Status DataDirectory::settle() {
  if (!needs_recovery_) return Status::Ok();
  Status s = lock(LockMode::kExclusive);
  unlockIfIdle();
  return s;
}

Status DataDirectory::beginRead() {
  if (depth_ == 0 && read_depth_ == 0) {
    Status s = lock(LockMode::kShared);
    if (!s) {
      unlockIfIdle();
      return s;
    }
  } else if (Status s = settle(); !s) {
    return s;
  }
  ++read_depth_;
  return Status::Ok();
}

void DataDirectory::endRead() {
  if (read_depth_ == 0) return;
  --read_depth_;
  unlockIfIdle();
}

std::shared_ptr<FileState> DataDirectory::lookup(const std::string& relative_name, Status* status) {
  std::string name;
  if (!normalizeName(relative_name, &name) || platform::sameNameIgnoringCase(name, kJournalName) ||
      platform::sameNameIgnoringCase(name, kLockName)) {
    *status = Status::Error(relative_name + ": not a name in the data directory", EINVAL);
    return nullptr;
  }
  if (auto it = files_.find(name); it != files_.end()) return it->second;
  // Spelled differently on disk (DATAFILE.DAT), or created in this unit under another case.
  const std::string full = fullPath(name);
  const std::string on_disk = platform::resolveExisting(full);
  if (on_disk != full && on_disk.size() == full.size()) {
    name = on_disk.substr(on_disk.size() - name.size());
    if (auto it = files_.find(name); it != files_.end()) return it->second;
  } else if (on_disk == full && !platform::fileSystem().exists(full)) {
    for (auto& [other, state] : files_) {
      if (state->touched && state->exists && platform::sameNameIgnoringCase(other, name)) {
        return state;
      }
    }
  }
  auto state = std::make_shared<FileState>();
  state->name = name;
  files_.emplace(name, state);
  return state;
}

uint64_t DataDirectory::imageBytes() const {
  uint64_t pages = 0;
  for (const auto& [name, state] : files_) pages += state->pages.size();
  return pages * kPageSize;
}

template <typename Change>
Status DataDirectory::inUnit(Change change, const std::shared_ptr<FileState>& state) {
  const bool own_unit = depth_ == 0;
  if (own_unit) {
    if (Status s = begin(); !s) return s;
  } else if (doomed_) {
    return Status::Error("the unit of work was rolled back", ECANCELED);
  }
  FileState& s = *state;
  Status status;
  if (!s.touched) {
    status = openDisk(s, fullPath(s.name));
    uint64_t size = 0;
    if (status && s.disk) status = s.disk->size(&size);
    if (status) {
      s.touched = true;
      s.existed = s.exists = s.disk != nullptr;
      s.start_size = s.size = s.base_limit = s.disk_size = size;
    } else {
      status = withName(s.name, status);
    }
  }
  if (status) status = change(s);
  if (status && imageBytes() > budget_) {
    status = spill(false);
    if (!status) {
      // Part of the unit is on disk: the whole unit goes, from the journal.
      discardUnit();
      doomed_ = !own_unit;
    }
  }
  if (!own_unit) return status;
  if (!status) {
    rollback();
    return status;
  }
  return commit();
}

bool DataDirectory::exists(const std::string& relative_name) {
  Status status;
  SharedRead read(*this);
  if (!read.status()) return false;
  auto state = lookup(relative_name, &status);
  if (!state) return false;
  if (state->touched) return state->exists;
  if (!openDisk(*state, fullPath(state->name))) return false;
  return state->disk != nullptr;
}

std::unique_ptr<platform::File> DataDirectory::openFile(const std::string& relative_name,
                                                        platform::OpenMode mode, Status* status) {
  using platform::OpenMode;
  // An existing file opens as it is, without a unit of its own.
  if (mode == OpenMode::kCreate && depth_ == 0 && exists(relative_name)) {
    mode = OpenMode::kReadWrite;
  }
  const bool may_change = mode != OpenMode::kRead && mode != OpenMode::kReadWrite;
  if (may_change && depth_ == 0) {
    // Whether the file is there, and making it, in one unit: no other program makes it between.
    if (*status = begin(); !*status) return nullptr;
    auto file = openFile(relative_name, mode, status);
    if (!file) {
      rollback();
      return nullptr;
    }
    if (*status = commit(); !*status) return nullptr;
    return file;
  }
  SharedRead read(*this);
  if (*status = read.status(); !*status) return nullptr;
  auto state = lookup(relative_name, status);
  if (!state) return nullptr;
  const bool present = exists(state->name);
  const bool writable = mode != OpenMode::kRead;
  if (!present && !may_change) {
    *status = withName(state->name, platform::systemError(ENOENT));
    return nullptr;
  }
  if (present && mode == OpenMode::kCreateNew) {
    *status = withName(state->name, platform::systemError(EEXIST));
    return nullptr;
  }
  if (present && writable && !state->touched && !state->disk_writable) {
    *status = withName(state->name, platform::systemError(EACCES));
    return nullptr;
  }
  if (!present || mode == OpenMode::kTruncate) {
    *status = inUnit(
        [&](FileState& s) {
          if (!s.exists) {
            s.exists = true;
            s.base_limit = 0;
            s.pages.clear();
          }
          truncateView(s, 0);
          return Status::Ok();
        },
        state);
    if (!*status) return nullptr;
  }
  *status = Status::Ok();
  return std::make_unique<JournaledFile>(this, state, writable);
}

Status DataDirectory::removeFile(const std::string& relative_name) {
  if (depth_ == 0) {
    if (Status s = begin(); !s) return s;
    Status s = removeFile(relative_name);
    if (!s) {
      rollback();
      return s;
    }
    return commit();
  }
  Status status;
  auto state = lookup(relative_name, &status);
  if (!state) return status;
  if (status = settle(); !status) return status;
  if (!exists(state->name)) return withName(state->name, platform::systemError(ENOENT));
  return inUnit(
      [](FileState& s) {
        s.exists = false;
        s.pages.clear();
        s.size = s.base_limit = 0;
        return Status::Ok();
      },
      state);
}

Status DataDirectory::begin() {
  if (depth_ == 0) {
    Status s = lock(LockMode::kExclusive);
    if (!s) {
      unlockIfIdle();
      return s;
    }
  }
  ++depth_;
  return Status::Ok();
}

Status DataDirectory::commit() {
  if (depth_ == 0) return Status::Error("no unit of work is open", EINVAL);
  if (--depth_ > 0) {
    return doomed_ ? Status::Error("the unit of work was rolled back", ECANCELED) : Status::Ok();
  }
  Status status = doomed_ ? Status::Error("the unit of work was rolled back", ECANCELED)
                          : commitUnit();
  doomed_ = false;
  unlockIfIdle();
  return status;
}

void DataDirectory::rollback() {
  if (depth_ == 0) return;
  discardUnit();
  --depth_;
  doomed_ = depth_ > 0;
  unlockIfIdle();
}

void DataDirectory::discardUnit() {
  if (journal_) {
    // Spilled pages are on disk: the original bytes go back.
    bool committed = false;
    if (!journal_->undo(&committed)) needs_recovery_ = true;
    journal_.reset();
    for (auto& [name, state] : files_) state->disk.reset();
  }
  for (auto& [name, state] : files_) resetView(*state);
  ++generation_;
}

// Steps 1 and 2 for every file the unit has changed: at a spill for the images and truncations
// held so far, at commit (`final`) for all of the unit, removals and sizes included.
Status DataDirectory::spill(bool final) {
  std::vector<FileState*> files;
  for (auto& [name, state] : files_) {
    FileState& s = *state;
    if (!s.touched) continue;
    const bool pending = !s.pages.empty() || (s.exists && s.disk_size > s.base_limit);
    if (final ? s.changed() : pending) files.push_back(&s);
  }
  if (files.empty()) return Status::Ok();
  Status status;
  if (!journal_) {
    journal_ = std::make_unique<Journal>(*this);
    if (status = journal_->start(); !status) return status;
  }
  for (FileState* file : files) {
    if (final && !file->exists) {
      if (file->existed || file->disk) status = journal_->removed(*file);
    } else if (file->exists) {
      status = journal_->cover(*file);
    }
    if (!status) return status;
  }
  if (status = journal_->sync(); !status) return status;
  journal_->touchData();
  for (FileState* file : files) {
    if (status = writeOut(*file, fullPath(file->name), final); !status) return status;
  }
  if (!final) return Status::Ok();
  auto& fs = platform::fileSystem();
  for (FileState* file : files) {
    if (!file->exists) continue;
    if (status = file->disk->sync(); !status) return withName(file->name, status);
    if (!file->existed) {
      if (status = fs.syncDir(parentOf(fullPath(file->name))); !status) return status;
    }
  }
  return Status::Ok();
}

Status DataDirectory::commitUnit() {
  bool changed = journal_ != nullptr;
  for (auto& [name, state] : files_) changed = changed || state->changed();
  if (!changed) {
    for (auto& [name, state] : files_) resetView(*state);
    return Status::Ok();
  }
  // Steps 1 and 2, then the commit point.
  Status status = spill(true);
  if (status) status = journal_->setState(kCommitted);
  if (!status) {
    // Put the original bytes back from the journal. Should the journal itself fail to say
    // PENDING again, recovery reads what it says: either way the files come out whole.
    if (journal_) journal_->setState(kPending);
    bool committed = false;
    Status undo = journal_ ? journal_->undo(&committed) : Status::Ok();
    journal_.reset();
    for (auto& [name, state] : files_) {
      state->disk.reset();
      resetView(*state);
    }
    if (!undo) {
      needs_recovery_ = true;
      ++generation_;
      return Status::Error(status.message + " (" + undo.message + ")", status.code);
    }
    if (lock_ && lock_->raiseCounter()) lock_->changeCounter(&seen_counter_);
    // The journal said COMMITTED: the unit went through after all.
    if (committed) return Status::Ok();
    ++generation_;
    return status;
  }
  // Steps 4 and 5. The unit is committed whatever happens now; what is left is finished later.
  if (!journal_->finish(*this)) needs_recovery_ = true;
  journal_.reset();
  for (auto& [name, state] : files_) resetView(*state);
  if (lock_ && lock_->raiseCounter()) lock_->changeCounter(&seen_counter_);
  return Status::Ok();
}

DataDirectory& currentDataDirectory() {
  // Never destroyed: handles held by other objects of static lifetime stay valid to the end.
  static DataDirectory* const current = [] {
    Status status;
    std::unique_ptr<DataDirectory> dir = DataDirectory::open(platform::currentDir(), &status);
    if (dir) return dir.release();
    auto* failed = new DataDirectory(platform::currentDir());
    failed->lock_ = DirectoryLock::open(failed->dir_, &status);
    failed->needs_recovery_ = true;
    return failed;
  }();
  return *current;
}

}  // namespace storage
