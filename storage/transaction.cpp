// Units of work over a vendor directory: page images in memory up to a budget, a rollback
// journal at a spill and at commit, the directory's lock around both. The page images are in
// page_images.cpp, the journal's format, writer and recovery in journal.cpp; here are the handle
// openFile() gives out and DataDirectory itself.
#include "storage/transaction.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "storage/directory_names.h"
#include "storage/grouped_reads.h"
#include "storage/journal.h"
#include "storage/page_images.h"

namespace storage {

using platform::Status;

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
    if (!st) return withName(s.name, st);
    // A unit that goes on to change what it has just read takes the bytes from here.
    if (dir_->depth_ > 0) s.keepRecent(offset, static_cast<const uint8_t*>(buffer), *got);
    return st;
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

DataDirectory::DataDirectory(std::string dir)
    : dir_(std::move(dir)), pool_(std::make_unique<PagePool>()) {}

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
  const bool hot = !journal_ && (needs_recovery_ || journalOnDisk());
  if (!hot) return Status::Ok();
  if (lock_ && !lock_->heldExclusive()) {
    if (Status s = lock_->acquire(LockMode::kExclusive); !s) return s;
  }
  // The lock stays exclusive until it is let go: recovery is rare.
  return recoverLocked();
}

bool DataDirectory::journalOnDisk() {
  platform::FileSystem& fs = platform::fileSystem();
  const std::string full = fullPath(kJournalName);
  uint64_t size = 0;
  platform::FileIdentity identity;
  if (fs.statExactly(full, &size, &identity)) {
    // Empty: the journal a commit emptied, no unit's. The kept handle stays only while the name
    // leads to the very file it is open on.
    if (size == 0) {
      if (kept_journal_ && !(identity.known() && identity == kept_journal_->identity)) {
        kept_journal_.reset();
      }
      return false;
    }
    kept_journal_.reset();
    return true;
  }
  kept_journal_.reset();
  if (!journal_spelling_checked_) {
    journal_spelling_checked_ = true;
    journal_in_other_case_ = fs.exists(full);
  }
  return journal_in_other_case_;
}

Status DataDirectory::recoverLocked() {
  kept_journal_.reset();
  Journal journal(*this);
  bool found = false;
  Status s = journal.recover(&found, nullptr);
  if (!s) {
    needs_recovery_ = true;
    return s;
  }
  needs_recovery_ = false;
  journal_in_other_case_ = false;  // whatever its spelling, the journal is gone
  if (found) {
    ++generation_;
    dropDiskHandles();
    noteOwnChange();
  }
  return Status::Ok();
}

void DataDirectory::noteOwnChange() {
  if (!lock_ || !lock_->raiseCounter()) return;
  // Unread, the counter is taken for another program's change at the next lock: caches are only
  // read again.
  platform::ignoreStatus(lock_->changeCounter(&seen_counter_),
                         "the next lock reads the counter again");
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
  state->pool = pool_.get();
  state->owner = this;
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
  if (status) {
    // The original bytes journaled as images were made go to the journal file a piece at a
    // time; the images go to the disk when beyond the budget.
    if (journal_ && journal_->holdsPiece()) status = journal_->write();
    if (status && imageBytes() > budget_) status = spill(false);
    if (!status) {
      // Part of the unit may be on disk, or its journal is not whole: the whole unit goes.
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
            dropPages(s);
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
        dropPages(s);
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

Status DataDirectory::writeOutNow() {
  if (depth_ == 0) return Status::Error("no unit of work is open", EINVAL);
  if (doomed_) return Status::Error("the unit of work was rolled back", ECANCELED);
  Status status = Status::Ok();
  if (journal_ && journal_->holdsPiece()) status = journal_->write();
  if (status) status = spill(false);
  if (!status) {
    discardUnit();
    doomed_ = true;
  }
  return status;
}

Status DataDirectory::commit() {
  if (depth_ == 0) return Status::Error("no unit of work is open", EINVAL);
  if (--depth_ > 0) {
    return doomed_ ? Status::Error("the unit of work was rolled back", ECANCELED) : Status::Ok();
  }
  Status status = doomed_ ? Status::Error("the unit of work was rolled back", ECANCELED)
                          : commitUnit();
  doomed_ = false;
  pool_->trim();
  unlockIfIdle();
  return status;
}

void DataDirectory::rollback() {
  if (depth_ == 0) return;
  discardUnit();
  --depth_;
  doomed_ = depth_ > 0;
  if (depth_ == 0) pool_->trim();
  unlockIfIdle();
}

void DataDirectory::discardUnit() {
  if (journal_) {
    // Spilled pages are on disk: the original bytes go back.
    bool committed = false;
    if (!journal_->undo(&committed)) needs_recovery_ = true;
    if (!needs_recovery_) kept_journal_ = journal_->keep();  // when nothing of it was written
    journal_.reset();
    for (auto& [name, state] : files_) state->disk.reset();
  }
  for (auto& [name, state] : files_) resetView(*state);
  ++generation_;
}

void DataDirectory::FileState::keepOriginal(uint64_t offset, const uint8_t* bytes, size_t n) {
  if (!owner->journal_) {
    owner->journal_ = std::make_unique<Journal>(*owner);
    owner->journal_->start(std::move(owner->kept_journal_));
  }
  owner->journal_->original(*this, offset, bytes, n);
}

namespace {

bool passing(const FileState& file) {
  if (!file.hasRecent() || file.pages.empty()) return false;
  const uint64_t span = file.pages.rbegin()->first - file.pages.begin()->first + 1;
  return file.pages.size() * 2 >= span;
}

// A file the unit replaces whole, and large: nothing of it shows through any more, and nothing
// of it has reached the journal or changed on disk. Its new bytes go to a staged file instead of
// over it, and no original byte is copied; small files are cheaper to journal (a staged file
// costs the unit the COMMITTED state, a rename and a directory sync).
bool replacesWhole(const FileState& file) {
  return file.existed && file.exists && !file.started && file.staged.empty() &&
         file.base_limit == 0 && file.start_size >= kStageFrom;
}

// A large file a pass rewrites most of: its images lie dense and reach past half of it, and
// nothing of it is in the journal yet (its original bytes were deferred). A copy of the pages the
// pass leaves as they are is cheaper than journaling (and syncing) every page it changes, and
// the file on disk is never written: a rollback only removes the copy.
bool stagesPass(const FileState& file) {
  return file.existed && file.exists && !file.started && file.staged.empty() &&
         file.base_limit == file.start_size && file.start_size >= kStageFrom && passing(file) &&
         (file.pages.rbegin()->first + 1) * kPageSize * 2 >= file.start_size;
}

// Makes the staged file of a pass: the pages of the file below base_limit that no image covers
// (the images are written over the rest next), with the file's access rights. From then on the
// unit's disk side of the file is the staged one.
Status copyToStaged(FileState& s, const std::string& full_original, const std::string& full_staged) {
  Status status;
  if (Status st = openDisk(s, full_original); !st) return st;
  if (!s.disk) return withName(s.name, platform::systemError(ENOENT));
  std::unique_ptr<platform::File> staged =
      platform::fileSystem().open(full_staged, platform::OpenMode::kCreateNew, &status);
  if (!staged) return withName(s.staged, status);
  if (status = staged->takeRightsOf(*s.disk); !status) return withName(s.staged, status);
  uint64_t from = 0, end = 0;
  for (auto it = s.pages.begin(); status && from < s.base_limit; ++it) {
    const uint64_t to = it == s.pages.end() ? s.base_limit
                                            : std::min(it->first * kPageSize, s.base_limit);
    if (to > from) {
      status = staged->copyFrom(*s.disk, from, to - from);
      end = to;
    }
    if (it == s.pages.end()) break;
    from = (it->first + 1) * kPageSize;
  }
  if (!status) return withName(s.staged, status);
  s.disk = std::move(staged);
  s.disk_writable = true;
  s.disk_size = end;
  s.copy_to_staged = false;
  return status;
}

}  // namespace

std::string DataDirectory::stagedName(const std::string& name) {
  platform::FileSystem& fs = platform::fileSystem();
  for (int n = 1;; ++n) {
    const std::string candidate = name + ".new" + (n == 1 ? std::string() : std::to_string(n));
    if (!files_.contains(candidate) && !fs.exists(fullPath(candidate))) return candidate;
  }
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
    journal_->start(std::move(kept_journal_));
  }
  for (FileState* file : files) {
    if (final && !file->exists) {
      if (file->existed || file->disk) status = journal_->removed(file->name);
      if (status && !file->staged.empty()) status = journal_->removed(file->staged);
    } else if (file->exists) {
      if (replacesWhole(*file)) {
        file->staged = stagedName(file->name);
        // The file itself is left alone: its handle goes, and the staged file is made at the
        // write-out below.
        file->disk.reset();
        file->disk_size = 0;
        status = journal_->staging(*file);
      } else if (stagesPass(*file)) {
        file->staged = stagedName(file->name);
        file->copy_to_staged = true;  // after the journal names it, below
        status = journal_->staging(*file);
      }
      if (status) status = journal_->cover(*file);
      // What a COMMITTED journal puts in place.
      if (status && final && !file->staged.empty()) status = journal_->replaced(*file);
      // A file being rewritten by a pass in large blocks (its images dense): the pages ahead
      // of it are journaled now, in one sequential copy, as far again as it has come, so that
      // the spills up to there and the commit add nothing to the journal and sync it no more.
      if (status && !final && passing(*file)) status = journal_->coverRest(*file);
    }
    if (!status) return status;
  }
  if (status = journal_->sync(); !status) return status;
  journal_->touchData();
  for (FileState* file : files) {
    const std::string& on_disk = file->staged.empty() ? file->name : file->staged;
    if (file->copy_to_staged) {
      if (status = copyToStaged(*file, fullPath(file->name), fullPath(on_disk)); !status) {
        return status;
      }
    }
    if (status = writeOut(*file, fullPath(on_disk), final); !status) return status;
  }
  if (!final) return Status::Ok();
  // The files, then the directories of those the unit made (staged files included), each once.
  std::vector<std::string> dirs;
  for (FileState* file : files) {
    if (!file->exists) continue;
    if (status = file->disk->syncData(); !status) return withName(file->name, status);
    const std::string dir = parentOf(fullPath(file->name));
    if ((!file->existed || !file->staged.empty()) &&
        std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) {
      dirs.push_back(dir);
    }
  }
  for (const std::string& dir : dirs) {
    if (status = platform::fileSystem().syncDir(dir); !status) return status;
  }
  return Status::Ok();
}

// The syncs of a commit, and why each is there. A killed program needs none of them: what it
// wrote is in the system's cache, and the next program reads it in the order it was written, so
// the journal alone (written before the data, emptied after) keeps a kill whole. The syncs are
// for a power failure, when writes not yet synced may reach the disk in any part and any order:
//
//   journal      fdatasync, before any data file byte changes: a data file changed on disk
//                without its original bytes in a journal that is there after the failure could
//                not be put back. (fdatasync: the journal's size comes with its data.) Only
//                when something was appended since the last one: a spill whose pages are all
//                journaled already syncs nothing. Records written to the journal file before a
//                spill (original bytes taken as images were made) are not synced then: no data
//                byte has changed yet, and a journal whose records reach the disk in part is
//                rolled back from its whole records, which put back bytes that never changed.
//                A pass that rewrites a whole file in large blocks has the rest of the file's
//                original bytes journaled at its first spill (transaction.h, step 1): the
//                bytes the later spills would have journaled (a page it then leaves as it is
//                is put back as it is), and one journal sync for the whole pass, not one a
//                spill.
//   its name     the directory synced when the journal file is new to this DataDirectory: made
//                by it, or found (emptied by another program, which may have died before it
//                synced the name) - a journal whose bytes are on the disk but whose name is not
//                is no journal. Then the file is kept open, and each later unit writes its
//                journal into it with no directory sync: at every lock the name is checked to
//                lead to that same file (its identity, from the stat the lock makes anyway),
//                so the name synced then is the name now. Nothing renames onto the journal, and
//                the handle held keeps the file's identity from going to another file.
//   data files   fdatasync each file the unit changed (never one it did not; a rewrite in place
//                then costs no file-system commit for the file's times), and the directory of
//                the files it created, once per directory: all of it on the disk before the
//                commit point, else a power failure after the commit point had reached the disk
//                would leave a file torn or missing.
//   commit point a unit that removes no file commits by emptying the journal (truncating it to
//                nothing), not synced. A power failure before the emptying reaches the disk
//                finds the journal and rolls the unit back whole: the last unit committed may
//                be lost that way (as with SQLite's synchronous=FULL), never torn. The next unit
//                writes its journal into the emptied file and fdatasyncs it before that unit
//                writes anything, which puts the emptying on the disk first: only the last unit
//                can be lost, and only whole.
//                Emptying, not rewriting the header in place: the next unit's journal goes to
//                blocks the empty file is given after the truncation, and a file system puts a
//                truncation on the disk before (or with) the blocks given after it, so a journal
//                that comes back unemptied holds what it held. A header overwritten in place
//                could come back as it was, with some of the next unit's records already over
//                its own, and roll the unit back only in part.
//                A unit that removes files needs the COMMITTED state byte instead (a rollback
//                journal cannot bring a removed file back): written and fdatasync'd before the
//                first removal. So does a unit that replaces a large file by a staged one: the
//                rename that puts it in place loses the original, so it comes after the commit
//                point, and a COMMITTED journal found by recovery does the renames still to do.
//   staged files as files the unit creates: fdatasync'd, their directory synced, before the
//                commit point (a staged file lost to the failure after it could not be put in
//                place). No original byte of the file they replace is journaled or synced (a
//                pass's staged file holds copies of the pages it left as they are, synced with
//                it).
//   removals     the directory of the removed files (and of the renamed staged ones) synced,
//                once per directory, before the journal is emptied: a removal or rename lost
//                after the emptying had reached the disk would bring the old file back beside
//                the files of the unit.
//   the journal  emptied, not synced (as above). A journal deleted instead would cost its
//                directory a sync at the next unit, when it is made again.
//
// So a unit of k changed files costs k + 1 fdatasync, and one directory sync when this
// DataDirectory first uses the journal file; one more per directory of created files, and when
// it removes files one for the state byte and one per directory of the removals. A line
// rewritten in a sales file: 2 (3 for a program's first unit); a line added to it with its
// index: 3. Recovery keeps its syncs and deletes the journal: it is rare, and it must be on the
// disk before its journal goes.
Status DataDirectory::commitUnit() {
  bool changed = journal_ != nullptr;
  for (auto& [name, state] : files_) changed = changed || state->changed();
  if (!changed) {
    for (auto& [name, state] : files_) resetView(*state);
    return Status::Ok();
  }
  // Steps 1 and 2, then the commit point.
  Status status = spill(true);
  const bool removes = status && journal_->removesFiles();
  if (status) status = removes ? journal_->markCommitted() : journal_->commitByEmptying();
  if (!status) {
    // Put the original bytes back from the journal. Should the journal itself fail to say
    // PENDING again, recovery reads what it says: either way the files come out whole.
    if (journal_ && removes) {
      platform::ignoreStatus(journal_->markPending(),
                             "a journal still saying COMMITTED is completed by the undo below");
    }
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
    noteOwnChange();
    // The journal said COMMITTED: the unit went through after all.
    if (committed) return Status::Ok();
    ++generation_;
    return status;
  }
  // Steps 4 and 5. The unit is committed whatever happens now; what is left is finished later.
  if (removes && !journal_->finish(*this)) needs_recovery_ = true;
  if (!needs_recovery_) kept_journal_ = journal_->keep();
  journal_.reset();
  for (auto& [name, state] : files_) resetView(*state);
  noteOwnChange();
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
