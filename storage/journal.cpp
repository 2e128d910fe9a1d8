// The rollback journal: its format, the writer a unit appends with, the reader, recovery.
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
//                   0     1  kind: 1 file start, 2 original bytes, 3 removed file, 4 file
//                            replaced by a staged one
//                   1     2  length L of the relative name
//                   3     L  relative name
//                 kind 1: 3+L 1 the file existed (1) or not (0); 4+L 8 its original size
//                 kind 2: 3+L 8 offset; the original bytes from there fill the rest
//                 kind 4: 3+L 2 length M of the staged file's name; 5+L M its name
// clang-format on
//
// A file start record precedes every change of that file on disk; original bytes are recorded
// once per page (the first time the unit overwrites or truncates it on disk), so rolling back
// may put them back in any order. A file the unit replaces whole is not changed at all before
// the commit point: its new bytes go to a staged file (its start record says it did not exist,
// so a rollback removes it), and the replacement record, written at commit, has a COMMITTED
// journal rename the staged file over it.
#include "storage/journal.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <random>

#include "storage/directory_names.h"
#include "storage/little_endian.h"

namespace storage {

using platform::Status;

namespace {

constexpr size_t kJournalHeaderSize = 32;
constexpr size_t kStateOffset = 8;
constexpr size_t kSaltOffset = 12;
constexpr char kMagic[8] = {'C', 'V', 'J', 'R', 'N', 'L', '0', '2'};
constexpr uint8_t kPending = 'P';
constexpr uint8_t kCommitted = 'C';
constexpr uint8_t kFileStart = 1;
constexpr uint8_t kOriginal = 2;
constexpr uint8_t kRemovedFile = 3;
constexpr uint8_t kReplacedFile = 4;
constexpr size_t kRecordHeadSize = 8;
// No record is longer than a piece of original bytes (kCopyChunk) and its name.
constexpr size_t kLongestPayload = kCopyChunk + 3 + 0xFFFF + 8;

// CRC-32 with zlib's polynomial and conventions: crc32Of(crc32Of(0, a), b) is the CRC of a then b.
uint32_t crc32Of(uint32_t crc, const void* data, size_t n) {
  if (n == 0) return crc;
  return libdeflate_crc32(crc, data, n);
}

uint32_t headerCrc(const uint8_t* header) {
  return crc32Of(crc32Of(0, header, 8), header + 12, 16);
}

}  // namespace

void Journal::start(std::unique_ptr<KeptJournal> kept) {
  if (kept && kept->file) {
    file_ = std::move(kept->file);
    identity_ = kept->identity;
    named_ = kept->named;
  }
  std::random_device random;
  salt_ = static_cast<uint32_t>(random());
  uint8_t header[kJournalHeaderSize] = {};
  std::memcpy(header, kMagic, sizeof kMagic);
  header[kStateOffset] = kPending;
  putU32(header + kSaltOffset, salt_);
  putU32(header + 28, headerCrc(header));
  buffer_.assign(header, header + sizeof header);
}

void Journal::put(const std::vector<uint8_t>& head, const uint8_t* bytes, size_t n) {
  closeOriginal();
  uint8_t salt[4];
  putU32(salt, salt_);
  uint32_t crc = crc32Of(crc32Of(crc32Of(0, salt, 4), head.data(), head.size()), bytes, n);
  uint8_t record[kRecordHeadSize];
  putU32(record, static_cast<uint32_t>(head.size() + n));
  putU32(record + 4, crc);
  buffer_.insert(buffer_.end(), record, record + sizeof record);
  buffer_.insert(buffer_.end(), head.begin(), head.end());
  buffer_.insert(buffer_.end(), bytes, bytes + n);
}

Status Journal::appendRecord(const std::vector<uint8_t>& head, const uint8_t* bytes, size_t n) {
  put(head, bytes, n);
  return buffer_.size() >= kCopyChunk ? flush() : Status::Ok();
}

// The length and checksum of the open record of original bytes go into its head.
void Journal::closeOriginal() {
  if (!open_.open) return;
  open_.open = false;
  const size_t payload = buffer_.size() - open_.at - kRecordHeadSize;
  putU32(buffer_.data() + open_.at, static_cast<uint32_t>(payload));
  putU32(buffer_.data() + open_.at + 4, open_.crc);
}

Status Journal::flush() {
  closeOriginal();
  if (buffer_.empty()) return Status::Ok();
  if (!file_) {
    Status status;
    file_ = platform::fileSystem().open(path_, platform::OpenMode::kTruncate, &status);
    if (!file_) return withName(kJournalName, status);
    identity_ = file_->identity();
    named_ = false;
  }
  Status s = file_->writeAt(written_, buffer_.data(), buffer_.size());
  // A large piece starts on its way to the disk at once: the sync before the data files are
  // written then waits for little more than the last piece.
  if (s && buffer_.size() >= kRecentRead) file_->startWriteBack(written_, buffer_.size());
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

std::vector<uint8_t> startHead(const FileState& file) {
  std::vector<uint8_t> head = recordHead(kFileStart, file.name, 9);
  head[3 + file.name.size()] = file.existed ? 1 : 0;
  putU64(head.data() + 4 + file.name.size(), file.existed ? file.start_size : 0);
  return head;
}

}  // namespace

void Journal::original(FileState& file, uint64_t offset, const uint8_t* bytes, size_t n) {
  if (!file.started) {
    put(startHead(file), nullptr, 0);
    file.started = true;
  }
  if (!open_.open || open_.file != &file || open_.next != offset ||
      open_.bytes + n > kCopyChunk) {
    std::vector<uint8_t> head = recordHead(kOriginal, file.name, 8);
    putU64(head.data() + 3 + file.name.size(), offset);
    put(head, nullptr, 0);
    uint8_t salt[4];
    putU32(salt, salt_);
    open_ = {.open = true,
             .at = buffer_.size() - kRecordHeadSize - head.size(),
             .file = &file,
             .next = offset,
             .bytes = 0,
             .crc = crc32Of(crc32Of(0, salt, 4), head.data(), head.size())};
  }
  buffer_.insert(buffer_.end(), bytes, bytes + n);
  open_.crc = crc32Of(open_.crc, bytes, n);
  open_.next += n;
  open_.bytes += n;
}

Status Journal::cover(FileState& file) {
  if (!file.started) {
    if (Status s = appendRecord(startHead(file), nullptr, 0); !s) return s;
    file.started = true;
  }
  // A file the unit created has no original bytes: rolling back removes it. Nor has one it
  // replaces whole: it is left as it is until the commit point.
  if (!file.existed || !file.exists || !file.staged.empty()) return Status::Ok();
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

Status Journal::coverRest(FileState& file) {
  if (!file.existed || file.pages.empty() || !file.staged.empty()) return Status::Ok();
  const uint64_t original_pages = (file.start_size + kPageSize - 1) / kPageSize;
  const uint64_t after = file.pages.rbegin()->first + 1;
  // Inside what an earlier spill journaled ahead: nothing to add, and no sync for it.
  if (after >= original_pages || file.journaled.contains(after)) return Status::Ok();
  return copyOriginals(file, after, std::min(original_pages, after * 2));
}

// Appends the original bytes of pages [first_page, end_page) not yet in the journal.
Status Journal::copyOriginals(FileState& file, uint64_t first_page, uint64_t end_page) {
  platform::LargeBytes chunk;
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

Status Journal::removed(const std::string& name) {
  removals_.push_back(name);
  return appendRecord(recordHead(kRemovedFile, name, 0), nullptr, 0);
}

Status Journal::staging(FileState& file) {
  std::vector<uint8_t> head = recordHead(kFileStart, file.staged, 9);  // did not exist, size 0
  file.started = true;
  return appendRecord(head, nullptr, 0);
}

Status Journal::replaced(FileState& file) {
  replacements_.push_back({file.name, file.staged});
  std::vector<uint8_t> head = recordHead(kReplacedFile, file.name, 2 + file.staged.size());
  putU16(head.data() + 3 + file.name.size(), static_cast<uint16_t>(file.staged.size()));
  std::memcpy(head.data() + 5 + file.name.size(), file.staged.data(), file.staged.size());
  return appendRecord(head, nullptr, 0);
}

Status Journal::sync() {
  if (Status s = flush(); !s) return s;
  if (written_ == synced_ && named_) return Status::Ok();  // nothing new since the last sync
  if (Status s = file_->syncData(); !s) return withName(kJournalName, s);
  synced_ = written_;
  if (named_) return Status::Ok();
  if (Status s = platform::fileSystem().syncDir(dir_.path()); !s) return s;
  named_ = true;
  return Status::Ok();
}

Status Journal::markCommitted() { return setState(kCommitted); }

Status Journal::markPending() { return setState(kPending); }

Status Journal::setState(uint8_t state) {
  if (!file_) return Status::Error(std::string(kJournalName) + ": not open", EBADF);
  Status s = file_->writeAt(kStateOffset, &state, 1);
  if (s) s = file_->syncData();
  return s ? s : withName(kJournalName, s);
}

namespace {

// Syncs each directory once, after the entries in it have changed.
Status syncDirectories(const std::vector<std::string>& paths) {
  std::vector<std::string> dirs;
  for (const std::string& path : paths) {
    const std::string dir = parentOf(path);
    if (std::find(dirs.begin(), dirs.end(), dir) != dirs.end()) continue;
    dirs.push_back(dir);
    if (Status s = platform::fileSystem().syncDir(dir); !s) return s;
  }
  return Status::Ok();
}

}  // namespace

// The removals reach the disk before the journal saying COMMITTED is emptied: a removal lost to
// a power failure after the emptying had reached the disk would bring the file back. The
// emptying itself is not synced (see the commit in transaction.cpp).
Status Journal::finish(DataDirectory& dir) {
  auto& fs = platform::fileSystem();
  std::vector<std::string> removed;
  // The staged files over the ones they replace (the handle on each, now the file's own, stays).
  for (const auto& [name, staged] : replacements_) {
    const std::string full = dir.fullPath(name);
    if (Status s = fs.rename(dir.fullPath(staged), full); !s) return withName(name, s);
    removed.push_back(full);
  }
  for (const std::string& name : removals_) {
    const std::string full = dir.fullPath(name);
    if (auto it = dir.files_.find(name); it != dir.files_.end()) {
      it->second->disk.reset();  // the descriptor goes before the name
    }
    if (Status s = fs.remove(full); !s && fs.exists(full)) return withName(name, s);
    removed.push_back(full);
  }
  if (Status s = syncDirectories(removed); !s) return s;
  return commitByEmptying();
}

Status Journal::commitByEmptying() {
  buffer_.clear();  // what was never written needs no emptying
  open_ = {};
  if (written_ == 0) return Status::Ok();
  if (Status s = file_->truncate(0); !s) return withName(kJournalName, s);
  written_ = synced_ = 0;
  return Status::Ok();
}

std::unique_ptr<KeptJournal> Journal::keep() {
  if (!file_ || !identity_.known() || written_ != 0) return nullptr;
  auto kept = std::make_unique<KeptJournal>();
  kept->file = std::move(file_);
  kept->identity = identity_;
  kept->named = named_;
  return kept;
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
  open_ = {};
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

namespace {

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

}  // namespace

// What recovery keeps of the records besides the original bytes it puts back as it reads them.
struct Journal::Replay {
  struct Start {
    std::string name;
    bool existed;
    uint64_t size;
  };
  bool pending = false;  // roll back (else finish the removals)
  std::vector<Start> starts;
  std::vector<std::string> removals;
  std::vector<std::pair<std::string, std::string>> replacements;  // (file, staged file)
  // The data files written by the rollback, each opened once.
  std::map<std::string, std::unique_ptr<platform::File>> targets;
};

namespace {

// One record, its payload taken apart.
struct JournalRecord {
  uint8_t kind = 0;
  std::string name;
  std::string staged;  // kind 4
  const uint8_t* rest = nullptr;  // what follows the name
  size_t rest_length = 0;
};

// False when the payload is not a record of a kind and length this format knows.
bool decodeRecord(const std::vector<uint8_t>& payload, JournalRecord* record) {
  const size_t name_length = getU16(payload.data() + 1);
  if (payload.size() < 3 + name_length) return false;
  if (!normalizeName(std::string(payload.begin() + 3, payload.begin() + 3 + name_length),
                     &record->name)) {
    return false;
  }
  record->kind = payload[0];
  record->rest = payload.data() + 3 + name_length;
  record->rest_length = payload.size() - 3 - name_length;
  switch (record->kind) {
    case kFileStart:
      return record->rest_length == 9;
    case kOriginal:
      return record->rest_length >= 8;
    case kRemovedFile:
      return record->rest_length == 0;
    case kReplacedFile: {
      if (record->rest_length < 2) return false;
      const size_t staged_length = getU16(record->rest);
      return record->rest_length == 2 + staged_length &&
             normalizeName(std::string(record->rest + 2, record->rest + 2 + staged_length),
                           &record->staged);
    }
    default:
      return false;
  }
}

}  // namespace

// Rolls a PENDING journal back (original bytes put back, then the original sizes, files the
// unit created removed), or finishes the removals of a COMMITTED one.
Status Journal::replay(platform::File& journal, const uint8_t* header) {
  Replay replay;
  replay.pending = header[kStateOffset] == kPending;
  if (Status s = readRecords(journal, getU32(header + kSaltOffset), replay); !s) return s;
  return replay.pending ? restoreOriginalSizes(replay) : finishRemovals(replay);
}

// Reads every whole record; when rolling back, puts each page's original bytes back as it goes.
Status Journal::readRecords(platform::File& journal, uint32_t salt, Replay& replay) {
  JournalReader reader(journal, salt);
  std::vector<uint8_t> payload;
  Status status;
  while (reader.next(&payload, &status)) {
    JournalRecord record;
    if (!decodeRecord(payload, &record)) {
      return Status::Error(std::string(kJournalName) + ": damaged journal", EIO);
    }
    switch (record.kind) {
      case kFileStart:
        replay.starts.push_back({record.name, record.rest[0] != 0, getU64(record.rest + 1)});
        break;
      case kOriginal: {
        if (!replay.pending) break;
        platform::File* file = nullptr;
        if (status = openTarget(replay, record.name, &file); !status) return status;
        status = file->writeAt(getU64(record.rest), record.rest + 8, record.rest_length - 8);
        if (!status) return withName(record.name, status);
        break;
      }
      case kRemovedFile:
        replay.removals.push_back(record.name);
        break;
      case kReplacedFile:
        replay.replacements.push_back({record.name, record.staged});
        break;
    }
  }
  return status;
}

Status Journal::openTarget(Replay& replay, const std::string& name, platform::File** file) {
  auto& slot = replay.targets[name];
  Status s;
  if (!slot) slot = platform::fileSystem().open(dir_.fullPath(name), platform::OpenMode::kCreate, &s);
  *file = slot.get();
  return slot ? Status::Ok() : withName(name, s);
}

// Files the unit found go back to their original sizes (synced); files it created go.
Status Journal::restoreOriginalSizes(Replay& replay) {
  auto& fs = platform::fileSystem();
  Status status;
  for (const Replay::Start& start : replay.starts) {
    const std::string full = dir_.fullPath(start.name);
    if (start.existed) {
      platform::File* file = nullptr;
      if (status = openTarget(replay, start.name, &file); !status) return status;
      if (status = file->truncate(start.size); !status) return withName(start.name, status);
      if (status = file->syncData(); !status) return withName(start.name, status);
    } else if (fs.exists(full)) {
      replay.targets.erase(start.name);
      if (status = fs.remove(full); !status) return withName(start.name, status);
      if (status = fs.syncDir(parentOf(full)); !status) return status;
    }
  }
  return Status::Ok();
}

// What a committed unit left to do: the staged files not yet renamed over the files they
// replace (a staged file gone was renamed already), then the files it removes, those still there.
Status Journal::finishRemovals(const Replay& replay) {
  auto& fs = platform::fileSystem();
  Status status;
  std::vector<std::string> changed;
  for (const auto& [name, staged] : replay.replacements) {
    const std::string full = dir_.fullPath(staged);
    if (!fs.existsExactly(full)) continue;
    if (status = fs.rename(full, dir_.fullPath(name)); !status) return withName(name, status);
    changed.push_back(dir_.fullPath(name));
  }
  for (const std::string& name : replay.removals) {
    const std::string full = dir_.fullPath(name);
    if (!fs.exists(full)) continue;
    if (status = fs.remove(full); !status) return withName(name, status);
    changed.push_back(full);
  }
  return syncDirectories(changed);
}

}  // namespace storage
