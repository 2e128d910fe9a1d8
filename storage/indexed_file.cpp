#include "storage/indexed_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/large_memory.h"
#include "storage/btree_builder.h"
#include "storage/counted_file.h"
#include "storage/damaged_file.h"
#include "storage/unit_scope.h"

namespace storage {

using platform::OpenMode;
using platform::Status;

namespace {

// Records read at a time by the passes over a whole file (about 1 MiB).
constexpr uint32_t kBlockBytes = 1 << 20;

// Stands for an index file that does not exist, for a reader: an empty file, which reads as an
// empty index. A reader never writes.
class AbsentFile : public platform::File {
 public:
  Status readAt(uint64_t, void*, size_t, size_t* got) override {
    *got = 0;
    return Status::Ok();
  }
  Status writeAt(uint64_t, const void*, size_t) override { return refused(); }
  Status size(uint64_t* bytes) override {
    *bytes = 0;
    return Status::Ok();
  }
  Status truncate(uint64_t) override { return refused(); }
  Status sync() override { return Status::Ok(); }

 private:
  static Status refused() { return Status::Error("the index is open for reading only"); }
};

// A file in memory: what a tree built on a thread of its own is written to before the unit
// takes it whole.
class MemoryFile : public platform::File {
 public:
  Status readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    *got = offset < bytes_.size() ? std::min<size_t>(n, bytes_.size() - offset) : 0;
    if (*got > 0) std::memcpy(buffer, bytes_.data() + offset, *got);
    return Status::Ok();
  }
  Status writeAt(uint64_t offset, const void* data, size_t n) override {
    if (bytes_.size() < offset + n) bytes_.resize(offset + n);
    std::memcpy(bytes_.data() + offset, data, n);
    return Status::Ok();
  }
  Status size(uint64_t* bytes) override {
    *bytes = bytes_.size();
    return Status::Ok();
  }
  Status truncate(uint64_t bytes) override {
    bytes_.resize(bytes);
    return Status::Ok();
  }
  Status sync() override { return Status::Ok(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

Status buildFrom(platform::File& file, const std::string& name, KeySort& sorted);

bool keyed(const IndexSpec& spec) { return spec.lost != LostIndex::kKeptByOwner; }

// Puts the pair in (or takes it out of) the index unless it is so already.
Status indexPair(BtreeIndex& index, std::string_view key, uint32_t n, bool wanted) {
  bool present = false;
  return wanted ? index.insert(key, n, &present) : index.remove(key, n, &present);
}

}  // namespace

std::string IndexedFile::indexName(const std::string& records, const IndexSpec& spec) {
  std::string ending = spec.ending;
  const bool upper = !records.empty() && records.back() >= 'A' && records.back() <= 'Z';
  if (upper) std::transform(ending.begin(), ending.end(), ending.begin(), ::toupper);
  const size_t dot = records.rfind('.');
  return (dot == std::string::npos ? records : records.substr(0, dot)) + "." + ending;
}

std::string IndexedFile::diskName(DataDirectory& dir, const std::string& relative) {
  const std::string prefix = dir.path() + "/";
  const std::string resolved = platform::resolveExisting(prefix + relative);
  return resolved.rfind(prefix, 0) == 0 ? resolved.substr(prefix.size()) : relative;
}

std::unique_ptr<IndexedFile> IndexedFile::open(DataDirectory& dir, const FileLayout& layout,
                                               const std::string& records, Access access,
                                               Status* status, size_t indexes) {
  // The headers and sizes of the files as one committed state, not across another program's
  // commit.
  ReadScope scope(dir);
  if (!(*status = scope.status())) return nullptr;
  FileLayout opened = layout;
  if (opened.indexes.size() > indexes) opened.indexes.resize(indexes);
  std::unique_ptr<IndexedFile> file(new IndexedFile(dir, opened));
  if (!(*status = file->openRecords(records, access))) return nullptr;
  for (size_t i = 0; i < opened.indexes.size(); ++i) {
    if (!(*status = file->openIndex(i, access))) return nullptr;
  }
  return file;
}

Status IndexedFile::openRecords(const std::string& records, Access access) {
  const std::string name = diskName(dir_, records);
  for (const IndexSpec& spec : layout_.indexes) {
    index_names_.push_back(diskName(dir_, indexName(records, spec)));
  }
  indexes_.resize(layout_.indexes.size());
  Status status;
  std::unique_ptr<platform::File> file;
  bool fresh = false;
  if (access == Access::kRead || access == Access::kReadRecords) {
    file = dir_.openFile(name, OpenMode::kRead, &status);
  } else {
    file = dir_.openFile(name, OpenMode::kReadWrite, &status);
    if (!file && dir_.exists(name)) {
      file = dir_.openFile(name, OpenMode::kRead, &status);
    } else if (!file && access == Access::kCreate && status.code == ENOENT) {
      fresh = true;
      status = inUnit(dir_, [&] {
        Status made;
        file = dir_.openFile(name, OpenMode::kCreate, &made);
        return made;
      });
    }
  }
  if (!file && status.code != EBUSY && !dir_.exists(name)) {
    return Status::Error(name + ": " + platform::systemError(ENOENT).message, ENOENT);
  }
  if (!file) return status;
  const uint64_t* generation = dir_.generationCounter();
  const uint32_t length = layout_.record_length;
  if (layout_.header == RecordHeader::kCounted) {
    store_ = fresh ? CountedFile::create(std::move(file), name, length, generation, &status)
                   : CountedFile::open(std::move(file), name, length, generation, &status);
  } else {
    store_ = fresh ? RecordFile::create(std::move(file), name, length, generation, &status)
                   : RecordFile::open(std::move(file), name, length, generation, &status);
  }
  if (fresh && status) {
    // A new record file gets new indexes: old ones left alone would name records it never had.
    for (size_t i = 0; status && i < layout_.indexes.size(); ++i) {
      if (dir_.exists(index_names_[i])) status = inUnit(dir_, [&] { return clear(i); });
    }
  }
  return status;
}

Status IndexedFile::openIndex(size_t i, Access access) {
  const IndexSpec& spec = layout_.indexes[i];
  const std::string& name = index_names_[i];
  std::unique_ptr<BtreeIndex>& index = indexes_[i];
  const uint64_t* generation = dir_.generationCounter();
  const bool reading = access == Access::kRead || access == Access::kReadRecords;
  Status status;
  if (indexes_[i]) return status;  // made anew with the record file
  auto absent = [&] {
    index = BtreeIndex::open(std::make_unique<AbsentFile>(), name, spec.key_length, nullptr,
                             &status);
    return status;
  };
  if (access == Access::kReadRecords) return absent();
  auto remake = [&] {
    if (reading) return damagedFile(name, "the index is out of step with " + this->name());
    remade_ = true;
    return inUnit(dir_, [&] { return rebuild(i); });
  };
  if (!dir_.exists(name)) {
    uint32_t live = 0;
    if (keyed(spec) && !(status = firstLive(&live))) return status;
    if (live == 0) {
      if (reading) return absent();
    } else if (spec.lost == LostIndex::kRepair || reading) {
      return damagedFile(name, "the index is missing while " + this->name() + " holds records");
    } else {
      return remake();
    }
    auto file = dir_.openFile(name, OpenMode::kCreate, &status);
    if (file) index = BtreeIndex::open(std::move(file), name, spec.key_length, generation, &status);
    return status;
  }
  auto file = dir_.openFile(name, reading ? OpenMode::kRead : OpenMode::kReadWrite, &status);
  if (!file) return status;
  index = BtreeIndex::open(std::move(file), name, spec.key_length, generation, &status);
  if (spec.lost == LostIndex::kRemadeWhenOutOfStep) {
    bool in_step = false;
    // A damaged index (one that does not open, or fails on the walk) is made anew like a lost one.
    if (index && !(status = inStep(i, &in_step))) in_step = false;
    return in_step ? Status::Ok() : remake();
  }
  if (!index || !keyed(spec)) return status;
  uint32_t first = 0;
  if (!(status = index->first(&first))) return status;
  if (first != 0) {
    // Back before the first entry, where a new index's cursor stands: the first next gives it.
    uint32_t before = 0;
    return index->previous(&before);
  }
  uint32_t live = 0;
  if (!(status = firstLive(&live)) || live == 0) return status;
  return damagedFile(name, "the index is empty while " + this->name() + " holds records");
}

Status IndexedFile::firstLive(uint32_t* n) {
  *n = 0;
  uint32_t count = 0;
  Status status = recordCount(&count);
  std::vector<uint8_t> record(recordLength());
  for (uint32_t k = 1; status && k <= count; ++k) {
    if (!(status = read(k, record.data()))) break;
    if (isLive(record.data())) {
      *n = k;
      break;
    }
  }
  return status;
}

std::unique_ptr<IndexedFile> IndexedFile::create(DataDirectory& dir, const FileLayout& layout,
                                                 const std::string& records, bool must_be_new,
                                                 Status* status) {
  std::unique_ptr<IndexedFile> file(new IndexedFile(dir, layout));
  *status = inUnit(dir, [&] {
    const std::string name = diskName(dir, records);
    Status made;
    auto data = dir.openFile(name, must_be_new ? OpenMode::kCreateNew : OpenMode::kTruncate, &made);
    if (!data) return made;
    const uint64_t* generation = dir.generationCounter();
    if (layout.header == RecordHeader::kCounted) {
      file->store_ =
          CountedFile::create(std::move(data), name, layout.record_length, generation, &made);
    } else {
      file->store_ =
          RecordFile::create(std::move(data), name, layout.record_length, generation, &made);
    }
    if (!file->store_) return made;
    file->indexes_.resize(layout.indexes.size());
    for (size_t i = 0; made && i < layout.indexes.size(); ++i) {
      file->index_names_.push_back(diskName(dir, indexName(records, layout.indexes[i])));
      made = file->clear(i);
    }
    return made;
  });
  if (!*status) return nullptr;
  return file;
}

Status IndexedFile::removeFiles(DataDirectory& dir, const FileLayout& layout,
                                const std::string& records) {
  return inUnit(dir, [&] {
    Status status = Status::Ok();
    for (const IndexSpec& spec : layout.indexes) {
      const std::string name = indexName(records, spec);
      if (status && dir.exists(name)) status = dir.removeFile(name);
    }
    if (status && dir.exists(records)) status = dir.removeFile(records);
    return status;
  });
}

bool IndexedFile::isLive(const void* record) const {
  return !layout_.deletable || !isDeletedRecord(record);
}

std::string IndexedFile::keyOf(size_t i, const void* record) const {
  const IndexSpec& spec = layout_.indexes[i];
  const char* key = static_cast<const char*>(record) + spec.key_offset;
  return std::string(key, strnlen(key, spec.key_length));
}

Status IndexedFile::recordCount(uint32_t* count) { return store_->recordCount(count); }

Status IndexedFile::read(uint32_t n, void* record) { return store_->read(n, record); }

Status IndexedFile::write(uint32_t n, const void* record) {
  std::vector<uint8_t> old(recordLength());
  Status status = read(n, old.data());
  if (!status) return status;
  return inUnit(dir_, [&] {
    const bool was_live = isLive(old.data()), live = isLive(record);
    Status s = Status::Ok();
    for (size_t i = 0; s && i < indexes_.size(); ++i) {
      if (!keyed(layout_.indexes[i]) || !was_live) continue;
      if (!live || keyOf(i, old.data()) != keyOf(i, record)) {
        s = indexPair(*indexes_[i], keyOf(i, old.data()), n, false);
      }
    }
    if (s) s = store_->write(n, record);
    for (size_t i = 0; s && i < indexes_.size(); ++i) {
      if (!keyed(layout_.indexes[i]) || !live) continue;
      if (!was_live || keyOf(i, old.data()) != keyOf(i, record)) {
        s = indexPair(*indexes_[i], keyOf(i, record), n, true);
      }
    }
    return s;
  });
}

Status IndexedFile::writeKeepingKeys(uint32_t n, const void* record) {
  std::vector<uint8_t> old(recordLength());
  Status status = read(n, old.data());
  if (status) status = keepsKeys(n, old.data(), record);
  return status ? store_->write(n, record) : status;
}

Status IndexedFile::keepsKeys(uint32_t n, const void* before, const void* after) const {
  bool same = isLive(before) == isLive(after);
  for (size_t i = 0; same && i < indexes_.size(); ++i) {
    same = !keyed(layout_.indexes[i]) || keyView(i, before) == keyView(i, after);
  }
  if (same) return Status::Ok();
  return Status::Error(name() + ": record " + std::to_string(n) +
                           " would change a key in a rewrite that keeps the keys",
                       EINVAL);
}

Status IndexedFile::writeManyKeepingKeys(const std::vector<uint32_t>& numbers,
                                         const uint8_t* records) {
  const uint32_t length = recordLength();
  size_t k = 0;
  return inUnit(dir_, [&] {
    return store_->changeNumbered(numbers, [&](uint32_t n, uint8_t* record) {
      const uint8_t* now = records + k++ * size_t{length};
      Status kept = keepsKeys(n, record, now);
      if (kept) std::memcpy(record, now, length);
      return kept;
    });
  });
}

Status IndexedFile::add(const void* record, uint32_t* n) {
  *n = 0;
  uint32_t added = 0;
  Status status = inUnit(dir_, [&] {
    Status s = store_->add(record, &added);
    for (size_t i = 0; s && isLive(record) && i < indexes_.size(); ++i) {
      if (keyed(layout_.indexes[i])) s = indexes_[i]->insert(keyOf(i, record), added);
    }
    return s;
  });
  if (status) *n = added;
  return status;
}

IndexedFile::Appender::Appender(IndexedFile& file) : file_(file), begun_(file.dir_.begin()) {
  open_ = begun_.ok;
}

IndexedFile::Appender::~Appender() {
  if (open_) file_.dir_.rollback();
}

Status IndexedFile::Appender::ended() const {
  return begun_.ok ? Status::Error(file_.name() + ": the appender has ended") : begun_;
}

class IndexedFile::Appender::Gatherer {
 public:
  Gatherer(Appender& appender, size_t index)
      : appender_(appender), index_(index), thread_([this] { run(); }) {}
  ~Gatherer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      state_ = State::kEnd;
    }
    changed_.notify_all();
    thread_.join();
  }
  // Begins gathering the keys of `count` records at `records` (which stay where they are until
  // done() has returned), taking the numbers from `first` on.
  void begin(const uint8_t* records, uint32_t count, uint32_t first) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      records_ = records;
      count_ = count;
      first_ = first;
      state_ = State::kWork;
    }
    changed_.notify_all();
  }
  // Waits for the keys begun last; their outcome.
  Status done() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return state_ != State::kWork; });
    return status_;
  }

 private:
  enum class State { kIdle, kWork, kEnd };
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return state_ != State::kIdle; });
      if (state_ == State::kEnd) return;
      lock.unlock();
      // The sort is this thread's alone until done(); the records and the file's layout are
      // only read, here and by the writing thread.
      Status status = appender_.gatherKeys(index_, records_, count_, first_);
      lock.lock();
      status_ = std::move(status);
      state_ = State::kIdle;
      changed_.notify_all();
    }
  }

  Appender& appender_;
  const size_t index_;
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::kIdle;
  const uint8_t* records_ = nullptr;
  uint32_t count_ = 0;
  uint32_t first_ = 0;
  Status status_;
  std::thread thread_;  // last: it starts once the rest is ready
};

Status IndexedFile::Appender::start() {
  if (first_ != 0) return Status::Ok();
  uint32_t count = 0;  // the number the first record takes
  Status status = file_.recordCount(&count);
  first_ = count + 1;
  // Every record of the file will be one appended here: finish() builds each keyed index
  // anew, from keys gathered as the records come rather than from a second read of them all.
  if (status && count == 0) {
    keys_.resize(file_.indexes_.size());
    for (size_t i = 0; i < keys_.size(); ++i) {
      const IndexSpec& spec = file_.layout_.indexes[i];
      if (keyed(spec)) {
        keys_[i] = std::make_unique<KeySort>(file_.dir_.path(), spec.key_length, kGatheredBudget);
        gatherers_.push_back(std::make_unique<Gatherer>(*this, i));
      }
    }
  }
  return status;
}

Status IndexedFile::Appender::gatherKeys(size_t i, const uint8_t* records, uint32_t count,
                                         uint32_t first) {
  const size_t length = file_.recordLength();
  Status status = Status::Ok();
  for (uint32_t k = 0; status && k < count; ++k) {
    const uint8_t* const record = records + size_t{k} * length;
    if (file_.isLive(record)) status = keys_[i]->add(file_.wantedKey(i, record), first + k);
  }
  return status;
}

Status IndexedFile::Appender::gather(const uint8_t* records, uint32_t count) {
  Status status = Status::Ok();
  for (size_t i = 0; status && i < keys_.size(); ++i) {
    if (keys_[i]) status = gatherKeys(i, records, count, first_ + added_);
  }
  return status;
}

Status IndexedFile::Appender::addMany(const void* records, uint32_t count) {
  if (!open_) return ended();
  const auto* bytes = static_cast<const uint8_t*>(records);
  Status status = start();
  // The keys (of a file that held no record) are gathered beside the writing, on threads of
  // their own: a sort has its gatherer.
  const bool apart = status && !gatherers_.empty();
  if (apart) {
    for (auto& gatherer : gatherers_) gatherer->begin(bytes, count, first_ + added_);
  }
  // What is held goes first, and then these straight from the caller's memory.
  if (status) status = flush();
  if (status && count > 0) {
    uint32_t first = 0;
    status = file_.store_->addMany(bytes, count, &first);
    if (status && first != first_ + written_) {
      status = Status::Error(file_.name() + ": a record was added beside an appender", EINVAL);
    }
    written_ += count;
  }
  for (size_t i = 0; apart && i < gatherers_.size(); ++i) {
    Status gathered = gatherers_[i]->done();
    if (status) status = std::move(gathered);
  }
  if (!status) {  // the level goes, and the appender with it
    open_ = false;
    file_.dir_.rollback();
    return status;
  }
  added_ += count;
  return status;
}

Status IndexedFile::Appender::add(const void* record, uint32_t* n) {
  *n = 0;
  if (!open_) return ended();
  Status status = start();
  if (status) {
    const auto* bytes = static_cast<const uint8_t*>(record);
    held_.insert(held_.end(), bytes, bytes + file_.recordLength());
    status = gather(bytes, 1);
    if (status && held_.size() >= kHeldBytes) status = flush();
  }
  if (!status) {  // the level goes, and the appender with it
    open_ = false;
    file_.dir_.rollback();
    return status;
  }
  *n = first_ + added_;
  ++added_;
  return status;
}

Status IndexedFile::Appender::flush() {
  const uint32_t count = static_cast<uint32_t>(held_.size() / file_.recordLength());
  if (count == 0) return Status::Ok();
  uint32_t first = 0;
  Status status = file_.store_->addMany(held_.data(), count, &first);
  // The records appended must stand together at the end: another add() in between would be
  // indexed twice.
  if (status && first != first_ + written_) {
    status = Status::Error(file_.name() + ": a record was added beside an appender", EINVAL);
  }
  held_.clear();
  written_ += count;
  return status;
}

Status IndexedFile::Appender::finish() {
  if (!open_) return ended();
  open_ = false;
  Status status = flush();
  uint32_t count = 0;
  if (status) status = file_.recordCount(&count);
  // Inserting an entry costs a descent and a page rewrite; building anew, a share of one pass
  // over every record: anew once the records appended are a quarter of the file.
  const bool anew = uint64_t{added_} * 4 >= count;
  if (status && added_ > 0 && anew && !keys_.empty() && builtApart()) {
    status = installApart();
  } else {
    for (size_t i = 0; status && added_ > 0 && anew && i < file_.indexes_.size(); ++i) {
      if (!keyed(file_.layout_.indexes[i])) continue;
      if (keys_.empty()) {
        status = file_.rebuild(i);
      } else if ((status = keys_[i]->finish())) {
        status = file_.install(i, *keys_[i]);
      }
    }
  }
  if (status && added_ > 0 && !anew) status = indexEach();
  if (!status) {
    file_.dir_.rollback();
    return status;
  }
  return file_.dir_.commit();
}

bool IndexedFile::Appender::builtApart() const {
  size_t sorts = 0;
  for (const std::unique_ptr<KeySort>& keys : keys_) {
    if (!keys) continue;
    if (keys->runsWritten() > 0 ||
        keys->size() * (keys->keyLength() + 4) > kBuiltApartBytes) {
      return false;
    }
    ++sorts;
  }
  return sorts > 1;
}

Status IndexedFile::Appender::installApart() {
  struct Built {
    MemoryFile file;
    Status status;
  };
  std::vector<Built> built(keys_.size());
  std::vector<std::thread> building;
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (!keys_[i]) continue;
    // Each thread has a sort and a file of its own, and reads nothing else but the index's name.
    building.emplace_back([this, i, &built] {
      KeySort& keys = *keys_[i];
      Status status = keys.finish();
      if (status) status = buildFrom(built[i].file, file_.index_names_[i], keys);
      built[i].status = status;
    });
  }
  // The records' pages go to the disk meanwhile.
  Status status = file_.dir_.writeOutNow();
  for (std::thread& thread : building) thread.join();
  for (size_t i = 0; status && i < keys_.size(); ++i) {
    if (!keys_[i]) continue;
    status = built[i].status;
    if (status) status = file_.installBuilt(i, built[i].file.bytes());
  }
  return status;
}

Status IndexedFile::Appender::indexEach() {
  return file_.forEachLive(first_, first_ + added_, [&](const uint8_t* record, uint32_t n) {
    Status status = Status::Ok();
    for (size_t i = 0; status && i < file_.indexes_.size(); ++i) {
      if (keyed(file_.layout_.indexes[i])) {
        status = file_.indexes_[i]->insert(file_.keyOf(i, record), n);
      }
    }
    return status;
  });
}

Status IndexedFile::remove(uint32_t n) {
  std::vector<uint8_t> old(recordLength());
  Status status = read(n, old.data());
  if (!status || !isLive(old.data())) return status;
  return inUnit(dir_, [&] {
    Status s = store_->remove(n);
    for (size_t i = 0; s && i < indexes_.size(); ++i) {
      if (keyed(layout_.indexes[i])) s = indexPair(*indexes_[i], keyOf(i, old.data()), n, false);
    }
    return s;
  });
}

Status IndexedFile::lookupDamage(size_t i, uint32_t n, const std::string& what) const {
  return damagedFile(index_names_[i], "its entry for record " + std::to_string(n) + " of " +
                                          name() + " " + what);
}

Status IndexedFile::readFound(size_t i, std::string_view key, uint32_t n, void* record,
                              bool* live) {
  *live = false;
  uint32_t count = 0;
  Status status = recordCount(&count);
  if (!status) return status;
  if (n != 0 && n <= count && !(status = read(n, record))) return status;
  return checkFound(i, key, n, count, record, live);
}

Status IndexedFile::checkFound(size_t i, std::string_view key, uint32_t n, uint32_t count,
                               const void* record, bool* live) const {
  *live = false;
  if (n == 0 || n > count) return lookupDamage(i, n, "lies past the end of the file");
  *live = isLive(record);
  const IndexSpec& spec = layout_.indexes[i];
  if (*live && keyed(spec)) {
    // As keyText and keyOf give them, without making either.
    std::string_view wanted = key.substr(0, spec.key_length);
    wanted = wanted.substr(0, wanted.find('\0'));
    const char* held = static_cast<const char*>(record) + spec.key_offset;
    if (std::string_view(held, strnlen(held, spec.key_length)) != wanted) {
      return lookupDamage(i, n,
                          "has the key \"" + std::string(wanted) + "\" but the record holds \"" +
                              keyOf(i, record) + "\"");
    }
  }
  return Status::Ok();
}

Status IndexedFile::readNumbered(const std::vector<uint32_t>& numbers,
                                 std::vector<uint8_t>* records) {
  const uint32_t length = recordLength();
  records->assign(numbers.size() * size_t{length}, 0);
  // In record order, neighbours read as one run; records up to about a page apart share a run
  // (reading the gap costs less than another read). A 0 is left as zeros (readFoundMany's
  // entries outside the file).
  std::vector<size_t> order;
  order.reserve(numbers.size());
  for (size_t k = 0; k < numbers.size(); ++k) {
    if (numbers[k] != 0) order.push_back(k);
  }
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return numbers[a] < numbers[b]; });
  const uint32_t gap = std::max<uint32_t>(1, 4096 / length);
  const uint32_t most = std::max<uint32_t>(1, kBlockBytes / length);
  platform::LargeBytes run;
  Status status = Status::Ok();
  for (size_t a = 0; a < order.size();) {
    const uint32_t first = numbers[order[a]];
    uint32_t last = first;
    size_t b = a + 1;
    for (; b < order.size(); ++b) {
      const uint32_t n = numbers[order[b]];
      if (n - last > gap || n - first >= most) break;
      last = n;
    }
    run.resize(size_t{last - first + 1} * length);
    if (!(status = store_->readMany(first, last - first + 1, run.data()))) {
      // Told as the read of the single record would tell it.
      for (size_t k = a; k < b; ++k) {
        if (!(status = read(numbers[order[k]], records->data() + order[k] * length))) {
          return status;
        }
      }
    } else {
      for (size_t k = a; k < b; ++k) {
        const uint8_t* at = run.data() + size_t{numbers[order[k]] - first} * length;
        std::copy(at, at + length, records->data() + order[k] * length);
      }
    }
    a = b;
  }
  return status;
}

Status IndexedFile::readFoundMany(size_t i, const std::vector<IndexEntry>& found,
                                  std::vector<uint8_t>* records, std::vector<bool>* live) {
  const uint32_t length = recordLength();
  live->assign(found.size(), false);
  ReadScope scope(dir_);  // the count and the records as one committed state
  Status status = scope.status();
  uint32_t count = 0;
  if (status) status = recordCount(&count);
  if (!status) return status;
  // The entries inside the file are read; one outside it is told below, in walk order.
  std::vector<uint32_t> numbers(found.size());
  for (size_t k = 0; k < found.size(); ++k) {
    const uint32_t n = found[k].second;
    numbers[k] = n != 0 && n <= count ? n : 0;
  }
  if (!(status = readNumbered(numbers, records))) return status;
  for (size_t k = 0; k < found.size(); ++k) {
    bool is_live = false;
    status = checkFound(i, found[k].first, found[k].second, count,
                        records->data() + k * size_t{length}, &is_live);
    (*live)[k] = is_live;
    if (!status) return status;
  }
  return status;
}

Status IndexedFile::findMany(size_t i, const std::vector<std::string>& keys,
                             std::vector<uint32_t>* numbers, std::vector<uint8_t>* records,
                             std::vector<bool>* settled) {
  const uint32_t length = recordLength();
  numbers->assign(keys.size(), 0);
  settled->assign(keys.size(), false);
  ReadScope scope(dir_);  // the entries, the count and the records as one committed state
  Status status = scope.status();
  uint32_t count = 0;
  if (status) status = recordCount(&count);
  // The first entry under each key; one past the end is left to find.
  std::vector<uint32_t> first(keys.size(), 0);
  std::vector<bool> inside(keys.size(), true);
  BtreeIndex& index = *indexes_[i];
  for (size_t k = 0; status && k < keys.size(); ++k) {
    bool found = false;
    status = index.search(keys[k], &found, &first[k]);
    if (!found) first[k] = 0;
    if (first[k] > count) {
      first[k] = 0;
      inside[k] = false;
    }
  }
  if (status) status = readNumbered(first, records);
  if (!status) {
    numbers->assign(keys.size(), 0);
    return status;
  }
  const IndexSpec& spec = layout_.indexes[i];
  for (size_t k = 0; k < keys.size(); ++k) {
    if (!inside[k]) continue;
    if (first[k] == 0) {
      (*settled)[k] = true;
      continue;
    }
    const uint8_t* record = records->data() + k * size_t{length};
    if (!isLive(record)) continue;
    if (keyed(spec) && keyOf(i, record) != index.keyText(keys[k])) continue;
    (*numbers)[k] = first[k];
    (*settled)[k] = true;
  }
  return status;
}

Status IndexedFile::find(size_t i, std::string_view key, uint32_t* n, void* record) {
  *n = 0;
  BtreeIndex& index = *indexes_[i];
  const std::string wanted = index.keyText(key);
  bool found = false;
  uint32_t at_record = 0;
  Status status = index.search(key, &found, &at_record);
  std::string at = wanted;
  // An entry can point at a deleted record: look further.
  while (status && found && at_record != 0 && at == wanted) {
    bool live = false;
    if (!(status = readFound(i, wanted, at_record, record, &live))) return status;
    if (live) {
      *n = at_record;  // the index's cursor stays on it, for a screen's previous and next
      return status;
    }
    status = index.next(&at_record, &at);
  }
  return status;
}

Status IndexedFile::updateMany(size_t i, const std::vector<std::string>& keys,
                               const Change& change) {
  Status status = dir_.begin();
  if (!status) return status;
  status = updateBatch(i, keys, change);
  if (!status) {
    // Told as the finds one key at a time would tell it. The changes made so far alter no key
    // and no record's life, so each find meets what it would have met before them.
    std::vector<uint8_t> record(recordLength());
    for (const std::string& key : keys) {
      uint32_t n = 0;
      if (Status found = find(i, key, &n, record.data()); !found) {
        status = found;
        break;
      }
    }
    dir_.rollback();
    return status;
  }
  return dir_.commit();
}

std::string_view IndexedFile::keyView(size_t i, const void* record) const {
  const IndexSpec& spec = layout_.indexes[i];
  const char* key = static_cast<const char*>(record) + spec.key_offset;
  return {key, strnlen(key, spec.key_length)};
}

std::string_view IndexedFile::keyView(size_t i, std::string_view key) const {
  key = key.substr(0, layout_.indexes[i].key_length);
  return key.substr(0, key.find('\0'));
}

Status IndexedFile::updateBatch(size_t i, const std::vector<std::string>& keys,
                                const Change& change) {
  const uint32_t length = recordLength();
  BtreeIndex& index = *indexes_[i];
  const IndexSpec& spec = layout_.indexes[i];
  uint32_t count = 0;
  Status status = recordCount(&count);
  if (!status) return status;
  // The first entry under each key (0: none), from the index alone: the record find() gives
  // unless that one is deleted.
  std::vector<uint32_t> entry(keys.size(), 0);
  // Each key as the index sees it, without a copy.
  std::vector<std::string_view> wanted(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) wanted[k] = keyView(i, keys[k]);
  if (wanted.size() >= count / 8 && std::is_sorted(wanted.begin(), wanted.end())) {
    // Many keys in index order (a sales file's lines): one walk of the index beside them.
    size_t k = 0;
    status = index.forEach([&](uint32_t n, std::string_view key) {
      while (k < wanted.size() && wanted[k] < key) ++k;
      for (; k < wanted.size() && wanted[k] == key; ++k) entry[k] = n;
      return k < wanted.size();
    });
    if (!status) return status;
  } else {
    // Where the walk stands: the entry after the last key's first one. When that is another
    // key's, the next key begins there, with no search.
    std::string at;
    uint32_t at_record = 0;
    for (size_t k = 0; k < keys.size(); ++k) {
      bool found = k > 0 && at_record != 0 && at == wanted[k];
      uint32_t n = at_record;
      if (!found) {
        status = index.search(keys[k], &found, &n);
        at = wanted[k];
      }
      at_record = 0;
      if (status && found && n != 0 && at == wanted[k]) {
        entry[k] = n;
        if ((status = index.next(&n, &at)) && n != 0 && at != wanted[k]) at_record = n;
      }
      if (!status) return status;
    }
  }
  // The keys in the file order of their first entry; keys under one record keep their order.
  std::vector<size_t> order;
  order.reserve(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) {
    if (entry[k] != 0) order.push_back(k);
  }
  const auto file_order = [&](size_t a, size_t b) { return entry[a] < entry[b]; };
  if (!std::is_sorted(order.begin(), order.end(), file_order)) {
    std::stable_sort(order.begin(), order.end(), file_order);
  }
  const size_t per_block = std::max<size_t>(1, kBlockBytes / length);
  // Records up to about a page apart are read in one run (reading the gap costs less than
  // another read); a run without gaps is read straight into place.
  const uint32_t gap = std::max<uint32_t>(1, 4096 / length);
  std::vector<uint32_t> numbers;
  platform::LargeBytes records, run;
  std::vector<char> changed;  // by slot of `numbers`
  // Records found past a deleted first entry, read one by one: by number, their bytes and
  // whether they were changed.
  std::map<uint32_t, std::pair<std::vector<uint8_t>, char>> further;
  // The record as it was before a change, for what the change must keep.
  std::vector<uint8_t> before(length);
  for (size_t a = 0; a < order.size(); a += per_block) {
    const size_t b = std::min(order.size(), a + per_block);
    // The block's first entries inside the file, once each, in record order.
    numbers.clear();
    for (size_t o = a; o < b; ++o) {
      if (entry[order[o]] <= count) numbers.push_back(entry[order[o]]);
    }
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    if (records.size() < numbers.size() * length) records.resize(numbers.size() * length);
    for (size_t r = 0; r < numbers.size();) {
      const uint32_t from = numbers[r];
      size_t end = r + 1;
      while (end < numbers.size() && numbers[end] - numbers[end - 1] <= gap &&
             numbers[end] - from < per_block) {
        ++end;
      }
      const uint32_t span = numbers[end - 1] - from + 1;
      uint8_t* into = records.data() + r * length;
      if (span == end - r) {
        status = store_->readMany(from, span, into);
      } else {
        run.resize(size_t{span} * length);
        status = store_->readMany(from, span, run.data());
        for (size_t x = r; status && x < end; ++x) {
          const uint8_t* at_run = run.data() + size_t{numbers[x] - from} * length;
          std::copy(at_run, at_run + length, records.data() + x * length);
        }
      }
      if (!status) return status;
      r = end;
    }
    changed.assign(numbers.size(), 0);
    further.clear();
    const auto slotOf = [&](uint32_t n) {
      return static_cast<size_t>(std::lower_bound(numbers.begin(), numbers.end(), n) -
                                 numbers.begin());
    };
    for (size_t o = a; o < b; ++o) {
      const size_t k = order[o];
      uint32_t n = entry[k];
      if (n > count) return lookupDamage(i, n, "lies past the end of the file");
      size_t slot = slotOf(n);
      uint8_t* record = records.data() + slot * length;
      char* mark = &changed[slot];
      if (!isLive(record)) {
        // Past the deleted one, as find() goes (rare). What it finds is taken from this block
        // when the block holds it (changed already, maybe), else as find() read it.
        std::vector<uint8_t> found(length);
        if (!(status = find(i, keys[k], &n, found.data()))) return status;
        if (n == 0) continue;
        slot = slotOf(n);
        if (slot < numbers.size() && numbers[slot] == n) {
          record = records.data() + slot * length;
          mark = &changed[slot];
        } else {
          auto& more = further[n];
          if (more.first.empty()) more.first = std::move(found);
          record = more.first.data();
          mark = &more.second;
        }
      } else if (keyed(spec) && keyView(i, record) != keyView(i, keys[k])) {
        return lookupDamage(i, n, "has the key \"" + index.keyText(keys[k]) +
                                      "\" but the record holds \"" + keyOf(i, record) + "\"");
      }
      // Checked as writeKeepingKeys checks a rewrite.
      std::copy(record, record + length, before.begin());
      change(k, n, record);
      if (!(status = keepsKeys(n, before.data(), record))) return status;
      *mark = 1;
    }
    // Neighbours written together; records found past a deleted entry one by one.
    for (size_t s = 0; s < numbers.size();) {
      if (!changed[s]) {
        ++s;
        continue;
      }
      size_t end = s + 1;
      while (end < numbers.size() && changed[end] && numbers[end] == numbers[end - 1] + 1) ++end;
      if (!(status = store_->writeMany(numbers[s], static_cast<uint32_t>(end - s),
                                       records.data() + s * length))) {
        return status;
      }
      s = end;
    }
    for (const auto& [n, more] : further) {
      if (more.second && !(status = store_->write(n, more.first.data()))) return status;
    }
  }
  return status;
}

Status IndexedFile::entries(size_t i, std::vector<IndexEntry>* out) {
  out->clear();
  uint32_t n = 0;
  std::string key;
  Status status = indexes_[i]->first(&n, &key);
  for (; status && n != 0; status = indexes_[i]->next(&n, &key)) out->emplace_back(key, n);
  return status;
}

Status IndexedFile::inStep(size_t i, bool* in_step) {
  *in_step = false;
  const uint32_t key_length = layout_.indexes[i].key_length;
  uint32_t count = 0;
  if (Status status = recordCount(&count); !status) return status;
  // Keys that fit in the directory's memory budget are held; more are sorted.
  if (uint64_t{count} * (key_length + 1) <= dir_.memoryBudget()) {
    return inStepHeld(i, count, in_step);
  }
  // The wanted entries sorted (in bounded memory) beside a walk of the index, to the first
  // difference.
  KeySort wanted(dir_.path(), key_length);
  Status status = sortWanted(i, &wanted);
  if (!status) return status;
  KeySort::Entry entry;
  uint32_t n = 0;
  std::string key;
  bool same = true;
  status = indexes_[i]->first(&n, &key);
  while (status && same && n != 0) {
    if (!(status = wanted.next(&entry))) return status;
    same = entry.valid && entry.key == key && entry.record == n;
    if (same) status = indexes_[i]->next(&n, &key);
  }
  if (status && same) {
    status = wanted.next(&entry);
    same = !entry.valid;
  }
  *in_step = status && same;
  return status;
}

Status IndexedFile::inStepHeld(size_t i, uint32_t count, bool* in_step) {
  // The key of every live record held, then one walk of the index: it is the wanted list when
  // each entry names a live record of its key not named before, the entries come in index order
  // (key, then record number, each above the one before) and there are as many as live records.
  const uint32_t key_length = layout_.indexes[i].key_length;
  platform::LargeVector<char> keys(size_t{count} * key_length);
  std::vector<bool> live(size_t{count} + 1, false), named(size_t{count} + 1, false);
  uint32_t live_count = 0;
  Status status = forEachLive(1, count + 1, [&](const uint8_t* record, uint32_t n) {
    const std::string_view key = keyView(i, record);
    std::copy(key.begin(), key.end(), keys.begin() + size_t{n - 1} * key_length);
    live[n] = true;
    ++live_count;
    return Status::Ok();
  });
  if (!status) return status;
  auto keyAt = [&](uint32_t n) {
    const char* at = keys.data() + size_t{n - 1} * key_length;
    return std::string_view(at, strnlen(at, key_length));
  };
  uint32_t before = 0, entries = 0;
  bool same = true;
  status = indexes_[i]->forEach([&](uint32_t n, std::string_view key) {
    same = n != 0 && n <= count && live[n] && !named[n] && keyAt(n) == key &&
           (before == 0 || keyAt(before) < key || (keyAt(before) == key && before < n));
    if (same) {
      named[n] = true;
      before = n;
      ++entries;
    }
    return same;
  });
  *in_step = status && same && entries == live_count;
  return status;
}

std::unique_ptr<BtreeIndex> IndexedFile::buildIndex(DataDirectory& dir, const std::string& name,
                                                    uint32_t key_length,
                                                    const std::vector<IndexEntry>& entries,
                                                    Status* status) {
  auto file = dir.openFile(name, OpenMode::kTruncate, status);
  if (!file) return nullptr;
  // Bottom-up from the sorted entries: each page written once, not a descent and a rewrite of
  // the last leaf and its parents for every entry.
  BtreeBuilder builder(*file, name, key_length);
  for (size_t k = 0; *status && k < entries.size(); ++k) {
    *status = builder.add(entries[k].first, entries[k].second);
  }
  if (*status) *status = builder.finish();
  if (!*status) return nullptr;
  return BtreeIndex::open(std::move(file), name, key_length, dir.generationCounter(), status);
}

namespace {

// Receives the pages a builder writes and compares each with the same bytes of an existing file,
// writing nothing; the build stops at the first page that differs.
class ComparingFile : public platform::File {
 public:
  explicit ComparingFile(platform::File& existing) : existing_(existing), page_(kIndexPageSize) {}
  Status readAt(uint64_t, void*, size_t, size_t*) override { return refused(); }
  Status writeAt(uint64_t offset, const void* data, size_t n) override {
    if (page_.size() < n) page_.resize(n);
    size_t got = 0;
    Status status = existing_.readAt(offset, page_.data(), n, &got);
    if (!status) return status;
    if (got != n || std::memcmp(page_.data(), data, n) != 0) {
      differs_ = true;
      return Status::Error("a page differs");
    }
    end_ = std::max(end_, offset + n);
    return Status::Ok();
  }
  Status size(uint64_t* bytes) override {
    *bytes = end_;
    return Status::Ok();
  }
  Status truncate(uint64_t) override { return refused(); }
  Status sync() override { return Status::Ok(); }
  bool differs() const { return differs_; }
  uint64_t end() const { return end_; }

 private:
  static Status refused() { return Status::Error("a comparison writes nothing"); }
  platform::File& existing_;
  std::vector<uint8_t> page_;
  uint64_t end_ = 0;
  bool differs_ = false;
};

// Builds the tree of `sorted` into `file`.
Status buildFrom(platform::File& file, const std::string& name, KeySort& sorted) {
  Status status = sorted.rewind();
  BtreeBuilder builder(file, name, sorted.keyLength());
  KeySort::Entry entry;
  while (status && (status = sorted.next(&entry)) && entry.valid) {
    status = builder.add(entry.key, entry.record);
  }
  if (status) status = builder.finish();
  return status;
}

}  // namespace

std::unique_ptr<BtreeIndex> IndexedFile::buildIndex(DataDirectory& dir, const std::string& name,
                                                    KeySort& sorted, Status* status) {
  auto file = dir.openFile(name, OpenMode::kTruncate, status);
  if (!file) return nullptr;
  if (!(*status = buildFrom(*file, name, sorted))) return nullptr;
  return BtreeIndex::open(std::move(file), name, sorted.keyLength(), dir.generationCounter(),
                          status);
}

Status IndexedFile::builtAlike(DataDirectory& dir, const std::string& name, KeySort& sorted,
                               bool* same) {
  *same = false;
  if (!dir.exists(name)) return Status::Ok();
  Status status;
  auto existing = dir.openFile(name, OpenMode::kRead, &status);
  uint64_t size = 0;
  if (existing) status = existing->size(&size);
  if (!status) return status;
  ComparingFile compare(*existing);
  status = buildFrom(compare, name, sorted);
  if (compare.differs()) return Status::Ok();
  if (!status) return status;
  *same = compare.end() == size;
  return status;
}

template <typename Visit>
Status IndexedFile::forEachLive(uint32_t first, uint32_t end, Visit visit) {
  const uint32_t length = recordLength();
  const uint32_t per_block = std::max<uint32_t>(1, kBlockBytes / length);
  platform::LargeBytes block;
  Status status = Status::Ok();
  for (uint32_t from = first; status && from < end; from += per_block) {
    const uint32_t in_block = std::min(per_block, end - from);
    block.resize(size_t{in_block} * length);
    if (!(status = store_->readMany(from, in_block, block.data()))) break;
    for (uint32_t k = 0; status && k < in_block; ++k) {
      const uint8_t* record = block.data() + size_t{k} * length;
      if (isLive(record)) status = visit(record, from + k);
    }
  }
  return status;
}

Status IndexedFile::sortWanted(size_t i, KeySort* sorted) {
  uint32_t count = 0;
  Status status = recordCount(&count);
  if (status) {
    status = forEachLive(1, count + 1, [&](const uint8_t* record, uint32_t n) {
      return sorted->add(wantedKey(i, record), n);
    });
  }
  if (status) status = sorted->finish();
  return status;
}

Status IndexedFile::rebuild(size_t i) {
  const IndexSpec& spec = layout_.indexes[i];
  // An index kept by its owner is made empty.
  KeySort wanted(dir_.path(), spec.key_length);
  Status status = keyed(spec) ? sortWanted(i, &wanted) : wanted.finish();
  if (!status) return status;
  return install(i, wanted);
}

Status IndexedFile::installBuilt(size_t i, const std::vector<uint8_t>& bytes) {
  return inUnit(dir_, [&] {
    Status s;
    indexes_[i].reset();
    auto file = dir_.openFile(index_names_[i], OpenMode::kTruncate, &s);
    if (!file) return s;
    if ((s = file->writeAt(0, bytes.data(), bytes.size()))) {
      indexes_[i] = BtreeIndex::open(std::move(file), index_names_[i],
                                     layout_.indexes[i].key_length, dir_.generationCounter(), &s);
    }
    return s;
  });
}

Status IndexedFile::install(size_t i, KeySort& wanted) {
  return inUnit(dir_, [&] {
    Status s;
    indexes_[i].reset();
    indexes_[i] = buildIndex(dir_, index_names_[i], wanted, &s);
    return s;
  });
}

std::string_view IndexedFile::wantedKey(size_t i, const uint8_t* record) const {
  const IndexSpec& spec = layout_.indexes[i];
  return std::string_view(reinterpret_cast<const char*>(record) + spec.key_offset,
                          spec.key_length);
}

namespace {

// Builds the tree of the entries of `source` into `file`.
Status buildFrom(platform::File& file, const std::string& name, uint32_t key_length,
                 IndexedFile::EntrySource& source) {
  Status status = source.rewind();
  BtreeBuilder builder(file, name, key_length);
  for (bool end = false; status;) {
    std::string_view key;
    uint32_t record = 0;
    if (!(status = source.next(&key, &record, &end)) || end) break;
    status = builder.add(key, record);
  }
  if (status) status = builder.finish();
  return status;
}

}  // namespace

Status IndexedFile::buildOwned(size_t i, EntrySource& source) {
  const std::string& name = index_names_[i];
  const uint32_t key_length = layout_.indexes[i].key_length;
  if (dir_.exists(name)) {
    // An index that would come out as the file holds it stays as it is.
    Status status;
    auto existing = dir_.openFile(name, OpenMode::kRead, &status);
    uint64_t size = 0;
    if (existing && (status = existing->size(&size))) {
      ComparingFile compare(*existing);
      status = buildFrom(compare, name, key_length, source);
      if (status && !compare.differs() && compare.end() == size) return status;
    }
  }
  return inUnit(dir_, [&] {
    Status s;
    indexes_[i].reset();
    auto file = dir_.openFile(name, OpenMode::kTruncate, &s);
    if (!file) return s;
    if ((s = buildFrom(*file, name, key_length, source))) {
      indexes_[i] = BtreeIndex::open(std::move(file), name, key_length, dir_.generationCounter(), &s);
    }
    return s;
  });
}

Status IndexedFile::clear(size_t i) {
  return inUnit(dir_, [&] {
    Status s;
    indexes_[i].reset();
    indexes_[i] = buildIndex(dir_, index_names_[i], layout_.indexes[i].key_length, {}, &s);
    return s;
  });
}

}  // namespace storage
