// Units of work over the files of one vendor directory: nothing lost, nothing torn.
//
// Every change a program makes to the files of a vendor directory - record files, indexes, the
// item master written by offset, the history files (history/hist#1.dat is part of the same
// directory) - goes through the directory's DataDirectory. A program killed at any instant, or
// stopped by a failed write or a full disk, leaves every file as before its current unit of work
// or as after it.
//
// How. Inside a unit, writes and truncates land in page images held in memory (4096-byte pages);
// every handle on the file reads them back, and nothing on disk changes until commit. Files
// created inside a unit exist only in memory until commit; files removed inside a unit are
// removed at commit. Commit makes the unit atomic with a rollback journal, `corvasel.jnl` in the
// directory:
//
//   1. The journal is written: for every file the unit changes, its original size and the
//      original bytes of every page the unit overwrites or truncates away; the names of the files
//      the unit creates and removes. Then its header, state PENDING, with a checksum of the whole.
//      Journal synced, directory synced.
//   2. The data files are written: created, page images written, sizes set, each synced (and the
//      directories of created files).
//   3. The journal's state byte becomes COMMITTED; journal synced.        <- the commit point
//   4. The files the unit removes are removed; their directories synced.
//   5. The journal is deleted; directory synced.
//
// Journal states on disk, and what the next DataDirectory::open does with them before anything
// is read (recovery, idempotent - a kill during recovery is recovered again):
//
//   no journal          the files are consistent.
//   invalid journal     incomplete or bad checksum: it was still being written in step 1, so no
//                       data file was touched. Deleted.
//   PENDING             killed in step 2 or 3: data files may be partly written. Rolled back:
//                       original bytes put back, files truncated to their original sizes, files
//                       created by the unit removed. Then the journal is deleted.
//   COMMITTED           killed in step 4 or 5: the unit is done. Its removals are finished, then
//                       the journal is deleted.
//
// In-process states of a DataDirectory:
//
//   CLEAN       depth 0. Reads go to the files. A write, truncate, creation or removal made now
//               is a unit of its own (autocommit): begin, the change, commit.
//   OPEN        depth >= 1 (begin() nests by counting: only the outermost commit() commits, so a
//               library may wrap its own multi-write operation in begin/commit inside a caller's
//               unit). Changes are held in memory.
//   DOOMED      depth >= 1 after a rollback() of an inner level: the whole unit was discarded;
//               writes fail, and each further commit() closes one level with an error, until
//               depth 0 makes the directory CLEAN again.
//   NEEDS_RECOVERY  a failed commit could not put the original bytes back (the disk keeps
//               failing). Every operation first retries the recovery of the journal and fails
//               while that fails, so no half-written file is ever read.
//
// A failure in step 1, 2 or 3 rolls the unit back (on disk from the journal, in memory by
// discarding the page images) and commit() returns the error; generation() changes. (When a
// failed step 3 cannot even set the state byte back to PENDING, the journal decides: it says
// COMMITTED, so the unit is completed and commit() returns Ok.) A failure in step 4 or 5 does not
// undo a committed unit: commit() returns Ok and the remaining steps are finished before the
// next operation of this DataDirectory, or by the next open of the directory.
//
// Rules for callers:
//   - Commit before starting a child program: the child sees only what is on disk.
//   - A handle from openFile() must not outlive its DataDirectory.
//   - Nothing else in the process may change the directory's files behind its back while a unit
//     is open (use removeFile(), not platform::fileSystem().remove()).
//   - After a rollback, cached file contents are stale: compare generation() to drop caches.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace storage {

// Name of the journal, in the directory a DataDirectory manages.
inline constexpr const char* kJournalName = "corvasel.jnl";

class DataDirectory {
 public:
  // Opens the vendor directory `dir` and finishes a unit left by a killed process (see the
  // journal states above) before anything is read. Returns nullptr with the error in *status
  // when `dir` is not a directory or the journal cannot be recovered.
  static std::unique_ptr<DataDirectory> open(const std::string& dir, platform::Status* status);

  // Discards an open unit (nothing of it reaches the disk).
  ~DataDirectory();
  DataDirectory(const DataDirectory&) = delete;
  DataDirectory& operator=(const DataDirectory&) = delete;

  // The directory as given to open().
  const std::string& path() const { return dir_; }

  // Opens `relative_name` (relative to the directory; "history/hist#1.dat" names a file in a
  // subdirectory; absolute names and ".." are refused). The modes are those of platform::File:
  // kRead and kReadWrite need an existing file; kCreate, kCreateNew and kTruncate create or empty
  // it as part of the current unit (or as a unit of their own outside one). An existing file is
  // also found by a case-insensitive match, as platform::FileSystem::open does. The handle's
  // writes and truncates are journaled as described above; its sync() is a no-op inside a unit
  // (commit syncs) and outside one (each change was committed and synced). Returns nullptr with
  // the error in *status.
  std::unique_ptr<platform::File> openFile(const std::string& relative_name,
                                           platform::OpenMode mode, platform::Status* status);

  // True when the file exists as the current unit sees it (created files included, removed files
  // not).
  bool exists(const std::string& relative_name);

  // Removes a file: inside a unit at commit (undone by rollback), outside a unit at once, as a
  // unit of its own. Open handles on it fail from then on. Removing a missing file is an error.
  platform::Status removeFile(const std::string& relative_name);

  // Starts a unit of work, or one more nested level of the open unit.
  platform::Status begin();
  // Ends one level; the outermost level commits the unit (steps 1-5 above). Error when no unit
  // is open, when the unit is DOOMED, or when the commit failed (the unit is then rolled back).
  platform::Status commit();
  // Discards the whole unit and ends one level (see DOOMED). No-op when no unit is open.
  void rollback();

  // Nesting depth of the open unit; 0 when none is open.
  int depth() const { return depth_; }
  // Changes at every rollback, explicit or after a failed commit: readers drop their caches.
  uint64_t generation() const { return generation_; }
  // The counter behind generation(), for structures that compare it before each operation; it
  // lives as long as the DataDirectory.
  const uint64_t* generationCounter() const { return &generation_; }

  struct FileState;  // one file as the current unit sees it (transaction.cpp)

 private:
  explicit DataDirectory(std::string dir);

  friend class JournaledFile;
  friend class Journal;
  friend DataDirectory& currentDataDirectory();

  // Resolves a name to the state of its file, or nullptr with *status set when the name is not
  // acceptable.
  std::shared_ptr<FileState> lookup(const std::string& relative_name, platform::Status* status);
  std::string fullPath(const std::string& relative_name) const;
  // Runs `change` on the unit's view of `state` inside the current unit, or inside a unit of its
  // own when none is open.
  template <typename Change>
  platform::Status inUnit(Change change, const std::shared_ptr<FileState>& state);
  // Retries recovery when a failed commit left the disk in need of it.
  platform::Status settle();
  platform::Status commitUnit();
  void discardUnit();

  std::string dir_;
  int depth_ = 0;
  bool doomed_ = false;
  bool needs_recovery_ = false;
  uint64_t generation_ = 0;
  // Every file looked up so far, by its relative name as spelled on disk (or as created).
  std::map<std::string, std::shared_ptr<FileState>> files_;
};

// The process's DataDirectory for the current working directory, opened (and recovered) on first
// use and kept for the life of the process. When recovery failed, the directory is in
// NEEDS_RECOVERY: every openFile() and begin() returns the error (and retries the recovery).
DataDirectory& currentDataDirectory();

}  // namespace storage
