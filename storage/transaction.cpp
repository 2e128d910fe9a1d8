// Units of work over a vendor directory: page images in memory, a rollback journal at commit.
//
// Journal file (little-endian):
//
//   header, 32 bytes
//   offset  size  field
//        0     8  magic "CVJRNL01"
//        8     1  state: 'P' pending (roll back), 'C' committed (finish the removals)
//        9     3  reserved, 0
//       12     4  number of entries
//       16     8  length of the body in bytes
//       24     4  CRC-32 of the body
//       28     4  CRC-32 of header bytes 0-7 and 12-27 (the state byte alone changes later)
//
//   body: entries one after another
//        0     1  kind: 1 changed file, 2 created file, 3 removed file
//        1     2  length L of the relative name
//        3     L  relative name
//   kind 1 continues:
//      3+L     8  original size
//     11+L     4  number of extents, each: 8 offset, 4 length, then that many original bytes
#include "storage/transaction.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "storage/little_endian.h"

namespace storage {

namespace {

using platform::Status;

constexpr uint64_t kPageSize = 4096;
constexpr size_t kJournalHeaderSize = 32;
constexpr size_t kStateOffset = 8;
constexpr char kMagic[8] = {'C', 'V', 'J', 'R', 'N', 'L', '0', '1'};
constexpr uint8_t kPending = 'P';
constexpr uint8_t kCommitted = 'C';
constexpr uint8_t kChangedFile = 1;
constexpr uint8_t kCreatedFile = 2;
constexpr uint8_t kRemovedFile = 3;
// Original bytes are copied into the journal, and the journal read back, in pieces of this size.
constexpr size_t kCopyChunk = 1 << 20;

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

// Running CRC-32 (the zip polynomial); start with 0.
uint32_t crc32(uint32_t crc, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint64_t getU64(const uint8_t* p) {
  return static_cast<uint64_t>(getU32(p)) | (static_cast<uint64_t>(getU32(p + 4)) << 32);
}

void putU64(uint8_t* p, uint64_t v) {
  putU32(p, static_cast<uint32_t>(v));
  putU32(p + 4, static_cast<uint32_t>(v >> 32));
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

// Reads exactly n bytes at offset (a short read is an error).
Status readExactly(platform::File& file, uint64_t offset, void* buffer, size_t n) {
  size_t got = 0;
  if (Status s = file.readAt(offset, buffer, n, &got); !s) return s;
  if (got != n) return Status::Error("unexpected end of file", EIO);
  return Status::Ok();
}

// Appends the journal's body through a buffer, keeping its CRC and length.
class JournalWriter {
 public:
  explicit JournalWriter(platform::File& file) : file_(file) {}

  Status append(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    crc_ = crc32(crc_, p, n);
    length_ += n;
    while (n > 0) {
      const size_t room = kCopyChunk - buffer_.size();
      const size_t take = std::min(room, n);
      buffer_.insert(buffer_.end(), p, p + take);
      p += take;
      n -= take;
      if (buffer_.size() == kCopyChunk) {
        if (Status s = flush(); !s) return s;
      }
    }
    return Status::Ok();
  }

  Status flush() {
    if (buffer_.empty()) return Status::Ok();
    Status s = file_.writeAt(kJournalHeaderSize + flushed_, buffer_.data(), buffer_.size());
    flushed_ += buffer_.size();
    buffer_.clear();
    return s;
  }

  // Writes the header, state PENDING, for `entries` entries of the body appended so far.
  Status writeHeader(uint32_t entries) {
    uint8_t header[kJournalHeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    header[kStateOffset] = kPending;
    putU32(header + 12, entries);
    putU64(header + 16, length_);
    putU32(header + 24, crc_);
    putU32(header + 28, headerCrc(header));
    return file_.writeAt(0, header, sizeof header);
  }

  static uint32_t headerCrc(const uint8_t* header) {
    return crc32(crc32(0, header, 8), header + 12, 16);
  }

 private:
  platform::File& file_;
  std::vector<uint8_t> buffer_;
  uint64_t flushed_ = 0;
  uint64_t length_ = 0;
  uint32_t crc_ = 0;
};

// Reads the journal's body in order, within its recorded length.
class JournalReader {
 public:
  JournalReader(platform::File& file, uint64_t length) : file_(file), end_(length) {}

  // False (with *status still ok) when the body ends before n more bytes.
  bool read(void* out, size_t n, Status* status) {
    auto* p = static_cast<uint8_t*>(out);
    if (n > end_ - pos_) return false;
    while (n > 0) {
      if (buffer_pos_ == buffer_.size()) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, end_ - pos_));
        buffer_.resize(want);
        *status = readExactly(file_, kJournalHeaderSize + pos_, buffer_.data(), want);
        if (!*status) return false;
        buffer_pos_ = 0;
      }
      const size_t take = std::min(n, buffer_.size() - buffer_pos_);
      std::memcpy(p, buffer_.data() + buffer_pos_, take);
      buffer_pos_ += take;
      pos_ += take;
      p += take;
      n -= take;
    }
    return true;
  }

  bool atEnd() const { return pos_ == end_; }
  uint64_t left() const { return end_ - pos_; }

 private:
  platform::File& file_;
  uint64_t end_;
  uint64_t pos_ = 0;
  std::vector<uint8_t> buffer_;
  size_t buffer_pos_ = 0;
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
  // Bytes [0, base_limit) of the disk file still show through; above it, what is not in a page
  // image reads as zeros (the unit truncated or removed the file).
  uint64_t base_limit = 0;
  // Page images, by page number. Bytes of a page above `size` are zero.
  std::map<uint64_t, std::vector<uint8_t>> pages;

  bool changed() const {
    if (!touched) return false;
    if (existed != exists) return true;
    return exists && (!pages.empty() || size != start_size || base_limit < start_size);
  }
};

using FileState = DataDirectory::FileState;

// The handle openFile() gives out: every call goes through the unit's view of the file.
class JournaledFile : public platform::File {
 public:
  JournaledFile(DataDirectory* dir, std::shared_ptr<FileState> state, bool writable)
      : dir_(dir), state_(std::move(state)), writable_(writable) {}

  Status readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override;
  Status writeAt(uint64_t offset, const void* data, size_t n) override;
  Status size(uint64_t* bytes) override;
  Status truncate(uint64_t bytes) override;
  Status sync() override { return dir_->settle(); }

 private:
  Status checkWritable() const {
    if (writable_) return Status::Ok();
    return withName(state_->name, platform::systemError(EBADF));
  }

  DataDirectory* dir_;
  std::shared_ptr<FileState> state_;
  bool writable_;
};

// The on-disk side of the journal: writing it at commit, and recovery.
class Journal {
 public:
  explicit Journal(DataDirectory& dir) : dir_(dir), path_(dir.fullPath(kJournalName)) {}

  Status write(const std::vector<FileState*>& changed);
  Status setState(uint8_t state);
  // Finishes whatever journal is on disk: rolls a PENDING one back, completes a COMMITTED one,
  // deletes an invalid one. *rolled_back tells which happened (may be null).
  Status recover(bool* rolled_back);
  // Step 4 and 5 of a commit: removals of a committed unit, then the journal goes.
  Status finish(const std::vector<FileState*>& changed);
  // Deletes the journal (of a unit that failed before it touched any data file).
  Status discard() { return removeJournal(); }

 private:
  Status writeEntry(JournalWriter& writer, FileState& file);
  Status copyOriginal(JournalWriter& writer, FileState& file, uint64_t from, uint64_t to);
  Status replay(platform::File& journal, const uint8_t* header);
  Status removeJournal();

  DataDirectory& dir_;
  std::string path_;
  std::unique_ptr<platform::File> file_;  // open while a commit writes it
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

// Forgets the unit's view (after commit or rollback). A file the unit created or removed is
// looked up on disk again.
void resetView(FileState& s) {
  if (s.touched && s.existed != s.exists) {
    s.disk.reset();
  }
  s.touched = false;
  s.pages.clear();
}

}  // namespace

// ---- Journal ----

Status Journal::write(const std::vector<FileState*>& changed) {
  Status status;
  file_ = platform::fileSystem().open(path_, platform::OpenMode::kTruncate, &status);
  if (!file_) return withName(kJournalName, status);
  JournalWriter writer(*file_);
  for (FileState* file : changed) {
    if (status = writeEntry(writer, *file); !status) return status;
  }
  if (status = writer.flush(); !status) return withName(kJournalName, status);
  if (status = writer.writeHeader(static_cast<uint32_t>(changed.size())); !status) {
    return withName(kJournalName, status);
  }
  if (status = file_->sync(); !status) return withName(kJournalName, status);
  return platform::fileSystem().syncDir(dir_.path());
}

Status Journal::writeEntry(JournalWriter& writer, FileState& file) {
  const uint8_t kind = !file.exists ? kRemovedFile : (file.existed ? kChangedFile : kCreatedFile);
  uint8_t head[3];
  head[0] = kind;
  putU16(head + 1, static_cast<uint16_t>(file.name.size()));
  Status s = writer.append(head, sizeof head);
  if (s) s = writer.append(file.name.data(), file.name.size());
  if (!s || kind != kChangedFile) return s;

  // The original bytes the commit will overwrite: those under each page image below
  // base_limit, and everything from base_limit to the original end (truncated away).
  std::vector<std::pair<uint64_t, uint64_t>> extents;
  auto add = [&extents](uint64_t from, uint64_t to) {
    if (from >= to) return;
    if (!extents.empty() && extents.back().second == from) {
      extents.back().second = to;
    } else {
      extents.emplace_back(from, to);
    }
  };
  for (const auto& [page, image] : file.pages) {
    const uint64_t start = page * kPageSize;
    if (start >= file.base_limit) break;
    add(start, std::min(start + kPageSize, file.base_limit));
  }
  add(file.base_limit, file.start_size);

  uint8_t sizes[12];
  putU64(sizes, file.start_size);
  putU32(sizes + 8, static_cast<uint32_t>(extents.size()));
  if (s = writer.append(sizes, sizeof sizes); !s) return withName(kJournalName, s);
  for (const auto& [from, to] : extents) {
    if (s = copyOriginal(writer, file, from, to); !s) return s;
  }
  return Status::Ok();
}

// Appends one extent: its offset and length, then the file's bytes [from, to). An extent longer
// than 32 bits of length is split.
Status Journal::copyOriginal(JournalWriter& writer, FileState& file, uint64_t from, uint64_t to) {
  std::vector<uint8_t> chunk;
  while (from < to) {
    const uint64_t piece_end = std::min<uint64_t>(to, from + 0xFFFF0000u);
    uint8_t head[12];
    putU64(head, from);
    putU32(head + 8, static_cast<uint32_t>(piece_end - from));
    if (Status s = writer.append(head, sizeof head); !s) return withName(kJournalName, s);
    for (uint64_t pos = from; pos < piece_end;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, piece_end - pos));
      chunk.resize(n);
      if (Status s = readBase(file, pos, pos + n, chunk.data()); !s) return s;
      if (Status s = writer.append(chunk.data(), n); !s) return withName(kJournalName, s);
      pos += n;
    }
    from = piece_end;
  }
  return Status::Ok();
}

Status Journal::setState(uint8_t state) {
  Status s = file_->writeAt(kStateOffset, &state, 1);
  if (s) s = file_->sync();
  return s ? s : withName(kJournalName, s);
}

Status Journal::finish(const std::vector<FileState*>& changed) {
  auto& fs = platform::fileSystem();
  for (FileState* file : changed) {
    if (file->exists || !file->existed) continue;
    const std::string full = dir_.fullPath(file->name);
    file->disk.reset();  // the descriptor goes before the name
    if (Status s = fs.remove(full); !s && fs.exists(full)) return withName(file->name, s);
    if (Status s = fs.syncDir(parentOf(full)); !s) return s;
  }
  file_.reset();
  return removeJournal();
}

Status Journal::removeJournal() {
  auto& fs = platform::fileSystem();
  file_.reset();
  if (Status s = fs.remove(path_); !s && fs.exists(path_)) return withName(kJournalName, s);
  return fs.syncDir(dir_.path());
}

Status Journal::recover(bool* rolled_back) {
  if (rolled_back) *rolled_back = false;
  file_.reset();
  auto& fs = platform::fileSystem();
  if (!fs.exists(path_)) return Status::Ok();
  Status status;
  auto journal = fs.open(path_, platform::OpenMode::kRead, &status);
  if (!journal) return withName(kJournalName, status);

  uint8_t header[kJournalHeaderSize];
  uint64_t journal_size = 0;
  size_t got = 0;
  if (status = journal->size(&journal_size); !status) return withName(kJournalName, status);
  if (status = journal->readAt(0, header, sizeof header, &got); !status) {
    return withName(kJournalName, status);
  }
  bool valid = got == sizeof header && std::memcmp(header, kMagic, sizeof kMagic) == 0 &&
               getU32(header + 28) == JournalWriter::headerCrc(header) &&
               (header[kStateOffset] == kPending || header[kStateOffset] == kCommitted) &&
               getU64(header + 16) <= journal_size - kJournalHeaderSize;
  if (valid) {
    // The body's checksum: a journal cut short while it was written never touched a data file.
    JournalReader reader(*journal, getU64(header + 16));
    uint32_t crc = 0;
    std::vector<uint8_t> chunk;
    while (!reader.atEnd()) {
      chunk.resize(static_cast<size_t>(std::min<uint64_t>(kCopyChunk, reader.left())));
      if (!reader.read(chunk.data(), chunk.size(), &status)) return withName(kJournalName, status);
      crc = crc32(crc, chunk.data(), chunk.size());
    }
    valid = crc == getU32(header + 24);
  }
  if (valid) {
    if (status = replay(*journal, header); !status) return status;
    if (rolled_back) *rolled_back = header[kStateOffset] == kPending;
  }
  journal.reset();
  return removeJournal();
}

// Rolls a PENDING journal back, or finishes the removals of a COMMITTED one. Every step can be
// done again, so a recovery that is itself interrupted is simply run again.
Status Journal::replay(platform::File& journal, const uint8_t* header) {
  auto& fs = platform::fileSystem();
  const bool pending = header[kStateOffset] == kPending;
  const uint32_t entries = getU32(header + 12);
  JournalReader reader(journal, getU64(header + 16));
  Status status;
  const Status damaged = Status::Error(std::string(kJournalName) + ": damaged journal", EIO);
  auto need = [&](void* out, size_t n) {
    if (reader.read(out, n, &status)) return true;
    if (status) status = damaged;
    return false;
  };
  std::vector<uint8_t> chunk;
  for (uint32_t e = 0; e < entries; ++e) {
    uint8_t head[3];
    if (!need(head, sizeof head)) return status;
    std::string raw(getU16(head + 1), '\0');
    std::string name;
    if (!need(raw.data(), raw.size())) return status;
    if (!normalizeName(raw, &name)) return damaged;
    const std::string full = dir_.fullPath(name);
    if (head[0] == kChangedFile) {
      uint8_t sizes[12];
      if (!need(sizes, sizeof sizes)) return status;
      std::unique_ptr<platform::File> target;
      if (pending) {
        target = fs.open(full, platform::OpenMode::kCreate, &status);
        if (!target) return withName(name, status);
      }
      for (uint32_t x = getU32(sizes + 8); x > 0; --x) {
        uint8_t extent[12];
        if (!need(extent, sizeof extent)) return status;
        uint64_t offset = getU64(extent);
        for (uint32_t left = getU32(extent + 8); left > 0;) {
          const size_t n = std::min<size_t>(left, kCopyChunk);
          chunk.resize(n);
          if (!need(chunk.data(), n)) return status;
          if (target) {
            if (status = target->writeAt(offset, chunk.data(), n); !status) {
              return withName(name, status);
            }
          }
          offset += n;
          left -= static_cast<uint32_t>(n);
        }
      }
      if (target) {
        if (status = target->truncate(getU64(sizes)); !status) return withName(name, status);
        if (status = target->sync(); !status) return withName(name, status);
      }
    } else if (head[0] == kCreatedFile || head[0] == kRemovedFile) {
      // Rolling back removes what the unit created; completing removes what it removed.
      if ((head[0] == kCreatedFile) == pending && fs.exists(full)) {
        if (status = fs.remove(full); !status) return withName(name, status);
        if (status = fs.syncDir(parentOf(full)); !status) return status;
      }
    } else {
      return damaged;
    }
  }
  return reader.atEnd() ? Status::Ok() : damaged;
}

// ---- JournaledFile ----

Status JournaledFile::readAt(uint64_t offset, void* buffer, size_t n, size_t* got) {
  *got = 0;
  if (Status s = dir_->settle(); !s) return s;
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
  if (Status s = dir_->settle(); !s) return s;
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

DataDirectory::~DataDirectory() = default;

std::unique_ptr<DataDirectory> DataDirectory::open(const std::string& dir,
                                                   platform::Status* status) {
  if (dir.empty() || !platform::fileSystem().exists(dir)) {
    *status = withName(dir, platform::systemError(ENOENT));
    return nullptr;
  }
  std::unique_ptr<DataDirectory> result(new DataDirectory(dir));
  result->needs_recovery_ = true;
  *status = result->settle();
  if (!*status) return nullptr;
  return result;
}

std::string DataDirectory::fullPath(const std::string& relative_name) const {
  return dir_.back() == '/' ? dir_ + relative_name : dir_ + "/" + relative_name;
}

Status DataDirectory::settle() {
  if (!needs_recovery_) return Status::Ok();
  Journal journal(*this);
  Status s = journal.recover(nullptr);
  if (!s) return s;
  needs_recovery_ = false;
  ++generation_;
  for (auto& [name, state] : files_) {
    state->disk.reset();
  }
  return Status::Ok();
}

std::shared_ptr<FileState> DataDirectory::lookup(const std::string& relative_name, Status* status) {
  std::string name;
  if (!normalizeName(relative_name, &name) || platform::sameNameIgnoringCase(name, kJournalName)) {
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
      s.start_size = s.size = s.base_limit = size;
    } else {
      status = withName(s.name, status);
    }
  }
  if (status) status = change(s);
  if (!own_unit) return status;
  if (!status) {
    rollback();
    return status;
  }
  return commit();
}

bool DataDirectory::exists(const std::string& relative_name) {
  Status status;
  auto state = lookup(relative_name, &status);
  if (!state || !settle()) return false;
  if (state->touched) return state->exists;
  if (!openDisk(*state, fullPath(state->name))) return false;
  return state->disk != nullptr;
}

std::unique_ptr<platform::File> DataDirectory::openFile(const std::string& relative_name,
                                                        platform::OpenMode mode, Status* status) {
  using platform::OpenMode;
  auto state = lookup(relative_name, status);
  if (!state) return nullptr;
  if (*status = settle(); !*status) return nullptr;
  const bool present = exists(state->name);
  const bool writable = mode != OpenMode::kRead;
  if (!present && (mode == OpenMode::kRead || mode == OpenMode::kReadWrite)) {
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
    if (Status s = settle(); !s) return s;
  }
  ++depth_;
  return Status::Ok();
}

Status DataDirectory::commit() {
  if (depth_ == 0) return Status::Error("no unit of work is open", EINVAL);
  if (--depth_ > 0) {
    return doomed_ ? Status::Error("the unit of work was rolled back", ECANCELED) : Status::Ok();
  }
  if (doomed_) {
    doomed_ = false;
    return Status::Error("the unit of work was rolled back", ECANCELED);
  }
  return commitUnit();
}

void DataDirectory::rollback() {
  if (depth_ == 0) return;
  discardUnit();
  --depth_;
  doomed_ = depth_ > 0;
}

void DataDirectory::discardUnit() {
  for (auto& [name, state] : files_) resetView(*state);
  ++generation_;
}

Status DataDirectory::commitUnit() {
  std::vector<FileState*> changed;
  for (auto& [name, state] : files_) {
    if (state->changed()) changed.push_back(state.get());
  }
  if (changed.empty()) {
    for (auto& [name, state] : files_) resetView(*state);
    return Status::Ok();
  }

  Journal journal(*this);
  auto& fs = platform::fileSystem();
  // Step 1: the journal.
  Status status = journal.write(changed);
  if (!status) {
    // No data file was touched yet: the journal, whole or not, only has to go.
    if (!journal.discard()) needs_recovery_ = true;
    discardUnit();
    return status;
  }
  // Step 2: the data files.
  for (FileState* file : changed) {
    if (!file->exists) continue;
    const std::string full = fullPath(file->name);
    std::unique_ptr<platform::File> created;
    platform::File* target = file->disk.get();
    if (!file->existed) {
      created = fs.open(full, platform::OpenMode::kTruncate, &status);
      if (!created) break;
      target = created.get();
    } else if (file->base_limit < file->start_size) {
      if (status = target->truncate(file->base_limit); !status) break;
    }
    // Neighbouring page images go out in one write.
    std::vector<uint8_t> run;
    uint64_t run_start = 0;
    auto flush = [&]() {
      Status s = run.empty() ? Status::Ok() : target->writeAt(run_start, run.data(), run.size());
      run.clear();
      return s;
    };
    for (const auto& [page, image] : file->pages) {
      const uint64_t start = page * kPageSize;
      const uint64_t len = std::min(kPageSize, file->size - start);
      if (!run.empty() && (run_start + run.size() != start || run.size() >= kCopyChunk)) {
        if (status = flush(); !status) break;
      }
      if (run.empty()) run_start = start;
      run.insert(run.end(), image.begin(), image.begin() + static_cast<long>(len));
    }
    if (status) status = flush();
    if (status) status = target->truncate(file->size);
    if (status) status = target->sync();
    if (status && created) status = fs.syncDir(parentOf(full));
    if (!status) {
      status = withName(file->name, status);
      break;
    }
  }
  // Step 3: the commit point.
  if (status) status = journal.setState(kCommitted);
  if (!status) {
    // Put the original bytes back from the journal. Should the journal itself fail to say
    // PENDING again, recovery reads what it says: either way the files come out whole.
    journal.setState(kPending);
    bool rolled_back = false;
    Status undo = journal.recover(&rolled_back);
    for (FileState* file : changed) {
      file->disk.reset();
    }
    if (!undo) {
      needs_recovery_ = true;
      discardUnit();
      return Status::Error(status.message + " (" + undo.message + ")", status.code);
    }
    if (!rolled_back) {
      // The journal said COMMITTED: the unit went through after all.
      for (auto& [name, state] : files_) resetView(*state);
      return Status::Ok();
    }
    discardUnit();
    return status;
  }
  // Steps 4 and 5. The unit is committed whatever happens now; what is left is finished later.
  if (!journal.finish(changed)) needs_recovery_ = true;
  for (auto& [name, state] : files_) resetView(*state);
  return Status::Ok();
}

DataDirectory& currentDataDirectory() {
  // Never destroyed: handles held by other objects of static lifetime stay valid to the end.
  static DataDirectory* const current = [] {
    Status status;
    std::unique_ptr<DataDirectory> dir = DataDirectory::open(platform::currentDir(), &status);
    if (dir) return dir.release();
    auto* failed = new DataDirectory(platform::currentDir());
    failed->needs_recovery_ = true;
    return failed;
  }();
  return *current;
}

}  // namespace storage
