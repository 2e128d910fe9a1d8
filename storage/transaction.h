// Units of work over the files of one vendor directory: nothing lost, nothing torn, and two
// programs side by side on one directory.
//
// Every change a program makes to the files of a vendor directory - record files, indexes, the
// item master written by offset, the history files (history/hist#1.dat is part of the same
// directory) - goes through the directory's DataDirectory. A program killed at any instant, or
// stopped by a failed write or a full disk, leaves every file as before its current unit of work
// or as after it.
//
// Memory. Inside a unit, writes and truncates land in page images held in memory (4096-byte
// pages); every handle on the file reads them back. A unit keeps at most memoryBudget() bytes of
// images (kDefaultMemoryBudget): when a change goes beyond it, every image spills - the original
// bytes of the pages it overwrites go to the rollback journal, which is synced, and then the
// images are written in place. Files created inside a unit exist only in memory until commit or
// a spill; files removed inside a unit are removed at commit.
//
// The rollback journal, `corvasel.jnl` in the directory, is written at a spill and at commit
// (and, a piece at a time, as the unit goes: see step 1):
//
//   1. Journal records: for every file the unit changes on disk, before its first change there,
//      its original size (or that it did not exist); the original bytes of every page before it
//      is first overwritten or truncated away; at commit the names of the files the unit
//      removes. Each record carries its own checksum. The journal is synced (and its directory,
//      when the journal file is new to this DataDirectory) before any data file byte changes.
//      Original bytes already in memory when a page image is made (read to make it, or in the
//      block a pass has just read) are journaled then, so the file is not read for them again;
//      and at a spill, a file that a pass is rewriting in large blocks has its original bytes
//      ahead of the pass journaled in one sequential copy, as far again as the pass has come,
//      so that the spills up to there and the commit have nothing new to sync. A large file a
//      pass is reading in blocks keeps its original bytes out of the journal until its first
//      spill, which may stage it instead (step 2).
//   2. The data files are written: created, page images written, sizes set. At commit each is
//      synced (and the directories of created files). A large file the unit replaces whole
//      (emptied, then written anew: a restore, a rebuilt index) is not written over: its new
//      bytes go to a staged file beside it ("datafile.dat.new", a file the unit creates), and
//      its original bytes are not journaled at all; at commit the journal records the staged
//      file to put in its place. So is a large file a pass has rewritten more than half of at
//      its first spill (a posting, a receiving, a period reset over the item master): the pages
//      the pass left as they are are copied into the staged file (inside the system), its
//      images written over the rest, and the file itself is never written.
//   3. At commit, the commit point: for a unit that removes or replaces no file, the journal is
//      emptied (truncated to nothing; the commit is done); for one that does, the journal's
//      state byte becomes COMMITTED, journal synced.
//   4. The staged files are renamed over the files they replace, the files the unit removes
//      are removed; their directories synced.
//   5. The journal is emptied.
// The emptied journal file stays in the directory (as the lock file does), and the next unit -
// of this program or of another - writes its journal into it: no file made, named and deleted
// for each unit.
// Which syncs a commit needs, and why, is told at DataDirectory::commitUnit (transaction.cpp).
//
// Journal states on disk, and what recovery does with them (idempotent - a kill during recovery
// is recovered again):
//
//   no journal, or an   the files are consistent. An empty journal is left as it is.
//   empty one
//   invalid header      it was still being written in step 1 (as the unit went, or at the first
//                       spill or the commit): no data file was touched. Deleted.
//   PENDING             killed in step 2 (of a spill or the commit) or 3: data files may be
//                       partly written. Rolled back from every whole record (a record cut short
//                       was never synced, so nothing it covers was written): original bytes put
//                       back, files truncated to their original sizes, files created by the unit
//                       removed. Then the journal is deleted.
//   COMMITTED           killed in step 4 or 5: the unit is done. Its staged files still there
//                       are renamed into place and its removals finished, then the journal is
//                       deleted.
// After a power failure the same holds, but for one thing: the last unit committed before it may
// come back as PENDING (its journal's emptying had not reached the disk) and is rolled back
// whole.
//
// Two programs on one directory. The lock file `corvasel.lck` in the directory is locked with
// fcntl locks of the open file (released by the kernel when the process dies, so a killed
// program never leaves it held):
//   - a unit holds it exclusively from begin() of its outermost level to the end of its commit
//     or rollback (from begin(), not only from its first change: what the unit read before its
//     first write is then still what is on disk when it writes, so no update is lost);
//   - a read outside a unit (readAt, size, exists, openFile) holds it shared for that call, and
//     a ReadScope (unit_scope.h) holds it shared across several reads: readers see committed
//     states only;
//   - recovery runs only under the exclusive lock: a journal found while holding the lock
//     belongs to a program that died (or to a failed commit of this one), never to a live one;
//     an empty journal file is no journal at all: it is the one the last commit emptied. A
//     program keeps the journal file open between its units only while, at every lock, the
//     name still leads to that same file and it is still empty (another program may have
//     used it meanwhile and emptied it again, or deleted it in a recovery);
//   - whoever cannot get the lock within lockWaitMs() (kDefaultLockWaitMs; CORVASEL_LOCK_WAIT_MS
//     overrides it) gets a status for which isDirectoryBusy() is true, with the text
//     kDirectoryBusyMessage, and nothing was changed. Interactive programs show it and let the
//     user try again; batch programs show it and end with status 1 before writing anything.
//     While a wait lasts longer than kWaitNoticeMs the LockWaitNotice held is
//     shown (interactive programs show that they are waiting).
//   - Waiting is fair: a program waiting for the lock holds the lock file's gate, and no other
//     program takes the lock before it, so a program committing in a loop cannot starve it.
//   - The lock file keeps a change counter, raised at every commit and recovery: taking the
//     lock and finding it raised by another program changes generation() (cached headers and
//     index pages are read again) and drops cached file handles.
// A batch program holds the lock for its whole run (one unit), which must stay within seconds:
// a period clearing of 1,000,000 items holds it for about one second.
//
// In-process states of a DataDirectory:
//
//   CLEAN       depth 0, lock not held (or held shared by a ReadScope). Reads go to the files.
//               A write, truncate, creation or removal made now is a unit of its own
//               (autocommit): begin, the change, commit.
//   OPEN        depth >= 1, lock held exclusively (begin() nests by counting: only the
//               outermost commit() commits, so a library may wrap its own multi-write operation
//               in begin/commit inside a caller's unit). Changes are held in memory, or spilled
//               under the journal.
//   DOOMED      depth >= 1 after a rollback() of an inner level or a failed spill: the whole
//               unit was discarded (spilled pages rolled back from the journal); writes fail,
//               and each further commit() closes one level with an error, until depth 0 makes
//               the directory CLEAN again.
//   NEEDS_RECOVERY  a failed commit or rollback could not put the original bytes back (the disk
//               keeps failing). Every operation first retries the recovery of the journal (under
//               the exclusive lock) and fails while that fails, so no half-written file is ever
//               read.
//
// A failure in step 1, 2 or 3 rolls the unit back (on disk from the journal, in memory by
// discarding the page images) and commit() returns the error; generation() changes. (When a
// failed step 3 cannot even set the state byte back to PENDING, the journal decides: it says
// COMMITTED, so the unit is completed and commit() returns Ok.) A failure in step 4 or 5 does not
// undo a committed unit: commit() returns Ok and the remaining steps are finished before the
// next operation of this DataDirectory, or by the next program that takes the lock.
//
// Rules for callers:
//   - Commit before starting a child program: the child sees only what is on disk.
//   - Hold no unit and no ReadScope across a wait for a key: other programs wait meanwhile.
//   - Begin the unit before reading what it will change (not in a ReadScope before begin()).
//   - A handle from openFile() must not outlive its DataDirectory.
//   - Nothing else in the process may change the directory's files behind its back while a unit
//     is open (use removeFile(), not platform::fileSystem().remove()). Two DataDirectory objects
//     of one process on one directory exclude each other as two programs do.
//   - After a rollback, cached file contents are stale: compare generation() to drop caches.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "storage/directory_lock.h"

namespace storage {

class Journal;
struct KeptJournal;
class PagePool;

// Name of the journal, in the directory a DataDirectory manages.
inline constexpr const char* kJournalName = "corvasel.jnl";
// Page images a unit keeps in memory before it spills them.
inline constexpr uint64_t kDefaultMemoryBudget = 16u << 20;

class DataDirectory {
 public:
  // Opens the vendor directory `dir` and, when it can take the lock within the wait, finishes a
  // unit left by a killed process (see the journal states above) before anything is read (while
  // another program holds the lock, that happens at the first lock taken). Returns nullptr with
  // the error in *status when `dir` is not a directory or the journal cannot be recovered.
  static std::unique_ptr<DataDirectory> open(const std::string& dir, platform::Status* status);

  // Discards an open unit (nothing of it stays on disk).
  ~DataDirectory();
  DataDirectory(const DataDirectory&) = delete;
  DataDirectory& operator=(const DataDirectory&) = delete;

  // The directory as given to open().
  const std::string& path() const { return dir_; }

  // Opens `relative_name` (relative to the directory; "history/hist#1.dat" names a file in a
  // subdirectory; absolute names, ".." and the journal and lock file are refused). The modes are
  // those of platform::File: kRead and kReadWrite need an existing file; kCreate, kCreateNew and
  // kTruncate create or empty it as part of the current unit (or as a unit of their own outside
  // one). An existing file is also found by a case-insensitive match, as
  // platform::FileSystem::open does. The handle's writes and truncates are journaled as described
  // above; its sync() is a no-op inside a unit (commit syncs) and outside one (each change was
  // committed and synced). Returns nullptr with the error in *status.
  std::unique_ptr<platform::File> openFile(const std::string& relative_name,
                                           platform::OpenMode mode, platform::Status* status);

  // True when the file exists as the current unit sees it (created files included, removed files
  // not).
  bool exists(const std::string& relative_name);

  // Removes a file: inside a unit at commit (undone by rollback), outside a unit at once, as a
  // unit of its own. Open handles on it fail from then on. Removing a missing file is an error.
  platform::Status removeFile(const std::string& relative_name);

  // Starts a unit of work (taking the lock exclusively; busy when it does not come within the
  // wait, and then no unit is open), or one more nested level of the open unit.
  platform::Status begin();
  // Ends one level; the outermost level commits the unit (steps 1-5 above) and releases the
  // lock. Error when no unit is open, when the unit is DOOMED, or when the commit failed (the
  // unit is then rolled back).
  platform::Status commit();
  // Discards the whole unit and ends one level (see DOOMED). No-op when no unit is open.
  void rollback();
  // Writes the open unit's page images out now, as a spill beyond the budget does (the journal
  // first): for a caller with other work to do while the disk takes them. A failure discards
  // the unit as a failed spill does (DOOMED).
  platform::Status writeOutNow();

  // Holds the lock shared until the matching endRead() (they nest; inside a unit they do
  // nothing more), so that several reads see one committed state. Busy when the lock does not
  // come within the wait. Use ReadScope (unit_scope.h) rather than calling these directly.
  platform::Status beginRead();
  void endRead();

  // Nesting depth of the open unit; 0 when none is open.
  int depth() const { return depth_; }
  // Changes at every rollback, explicit or after a failed commit, and when another program
  // committed since this one last held the lock: readers drop their caches.
  uint64_t generation() const { return generation_; }
  // The counter behind generation(), for structures that compare it before each operation; it
  // lives as long as the DataDirectory.
  const uint64_t* generationCounter() const { return &generation_; }

  // Bytes of page images a unit keeps before it spills (tests set a tiny budget).
  uint64_t memoryBudget() const { return budget_; }
  void setMemoryBudget(uint64_t bytes) { budget_ = bytes; }

  struct FileState;  // one file as the current unit sees it (page_images.h)

 private:
  explicit DataDirectory(std::string dir);

  friend class JournaledFile;
  friend class Journal;
  friend class SharedRead;
  friend DataDirectory& currentDataDirectory();

  // Resolves a name to the state of its file, or nullptr with *status set when the name is not
  // acceptable.
  std::shared_ptr<FileState> lookup(const std::string& relative_name, platform::Status* status);
  std::string fullPath(const std::string& relative_name) const;
  // Runs `change` on the unit's view of `state` inside the current unit, or inside a unit of its
  // own when none is open.
  template <typename Change>
  platform::Status inUnit(Change change, const std::shared_ptr<FileState>& state);
  // Takes the lock in `mode` (waiting), notes other programs' commits, and recovers a journal
  // left on disk (under the exclusive lock).
  platform::Status lock(LockMode mode);
  // Raises the lock file's change counter after this program's commit or recovery, and notes
  // the raised value as seen.
  void noteOwnChange();
  // Lets the lock go when neither a unit nor a read scope needs it.
  void unlockIfIdle();
  // Retries recovery when a failed commit left the disk in need of it.
  platform::Status settle();
  platform::Status recoverLocked();
  // Whether a journal lies in the directory: its exact name first (one stat); a spelling in
  // another case (a journal copied from a DOS disk) is looked for by reading the directory once
  // per process, not at every lock.
  bool journalOnDisk();
  platform::Status spill(bool final);
  // A name beside `name` for the staged file of a file the unit replaces whole: one that neither
  // the directory nor this unit has.
  std::string stagedName(const std::string& name);
  platform::Status commitUnit();
  void discardUnit();
  void dropDiskHandles();
  uint64_t imageBytes() const;

  std::string dir_;
  int depth_ = 0;
  int read_depth_ = 0;
  bool doomed_ = false;
  bool needs_recovery_ = false;
  bool journal_spelling_checked_ = false;
  bool journal_in_other_case_ = false;
  uint64_t generation_ = 0;
  uint64_t budget_ = kDefaultMemoryBudget;
  // The lock file; null when it could not be opened (a directory nobody can write).
  std::unique_ptr<DirectoryLock> lock_;
  uint64_t seen_counter_ = 0;
  // The memory of the unit's page images (page_images.h).
  std::unique_ptr<PagePool> pool_;
  // The journal of the open unit, from its first spill or its commit.
  std::unique_ptr<Journal> journal_;
  // Between units, the journal file the last commit emptied, open for the next unit; checked at
  // every lock to be still the directory's journal, and still empty.
  std::unique_ptr<KeptJournal> kept_journal_;
  // Every file looked up so far, by its relative name as spelled on disk (or as created).
  std::map<std::string, std::shared_ptr<FileState>> files_;
};

// The process's DataDirectory for the current working directory, opened (and recovered) on first
// use and kept for the life of the process. When recovery failed, the directory is in
// NEEDS_RECOVERY: every openFile() and begin() returns the error (and retries the recovery).
DataDirectory& currentDataDirectory();

}  // namespace storage
