// The rollback journal of a vendor directory, `corvasel.jnl`: what a unit of work appends before
// its page images reach the data files (at a spill and at commit), the state byte that is its
// commit point, and the recovery that rolls a killed unit back or finishes a committed one. The
// steps and states it goes through are described in transaction.h; its format in journal.cpp.
// Only DataDirectory uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/large_memory.h"
#include "storage/page_images.h"
#include "storage/transaction.h"

namespace storage {

// The journal file a DataDirectory keeps open between its units: emptied by the last commit,
// `identity` the file it is, `named` when the directory was synced with the journal's name on it.
struct KeptJournal {
  std::unique_ptr<platform::File> file;
  platform::FileIdentity identity;
  bool named = false;
};

// The rollback journal: appended at spills and at commit, replayed by recovery.
class Journal {
 public:
  explicit Journal(DataDirectory& dir) : dir_(dir), path_(dir.fullPath(kJournalName)) {}

  // Begins the journal in memory with its header, state PENDING. Its file is the kept one when
  // there is one (the caller has checked, under the lock, that it is still the empty journal of
  // the directory), else it is made (or emptied) at the first write of what it holds.
  void start(std::unique_ptr<KeptJournal> kept);
  // Takes the original bytes [offset, offset + n) of a page of `file`, read as its image was
  // made (after the file's start record, the first time): held in memory, extending the record
  // of the bytes just before them, until write().
  void original(FileState& file, uint64_t offset, const uint8_t* bytes, size_t n);
  // Whether it holds a piece worth writing to its file now; write() writes what it holds.
  bool holdsPiece() const { return buffer_.size() >= kCopyChunk; }
  platform::Status write() { return flush(); }
  // Appends the records `file` needs before the images and truncation waiting in its view
  // reach the disk: its start record, and the original bytes of every page they change there.
  platform::Status cover(FileState& file);
  // Appends the original bytes of the pages of `file` after its last image (those not yet
  // journaled), as far again as the last image lies from the file's start and to its original
  // end at most, unless the page after the last image is journaled already. A pass through a
  // large file then syncs the journal at the spills that double its way, and one that stops
  // early has journaled no more than it went through.
  platform::Status coverRest(FileState& file);
  // Appends the record of a file the unit removes (at commit).
  platform::Status removed(const std::string& name);
  // Appends the start record of the staged file that takes the new bytes of `file`, which the
  // unit replaces whole (file.staged names it): a file that did not exist.
  platform::Status staging(FileState& file);
  // Appends the record of the staged file to be renamed over `file` (at commit).
  platform::Status replaced(FileState& file);
  // Everything appended reaches the disk (and the journal's name, the first time).
  platform::Status sync();
  // Whether the unit removes files or replaces them by staged ones: its commit point is then the
  // state byte, else the journal's emptying.
  bool removesFiles() const { return !removals_.empty() || !replacements_.empty(); }
  // The state byte: COMMITTED is the commit point of a unit that removes files; PENDING again
  // after a failed one.
  platform::Status markCommitted();
  platform::Status markPending();
  // The commit point of a unit that removes no file: the journal is emptied (not synced: see the
  // commit in transaction.cpp). Error when it still holds its records.
  platform::Status commitByEmptying();
  // Steps 4 and 5 of a committed unit that removes files: the removals, then the journal is
  // emptied.
  platform::Status finish(DataDirectory& dir);
  // The emptied journal file, for the next unit; null when it cannot be kept (this file system
  // cannot tell files apart, so the next unit could not check it is still the journal).
  std::unique_ptr<KeptJournal> keep();
  // The data files are about to be written (by a spill or the commit).
  void touchData() { data_touched_ = true; }
  // Undoes the unit on disk: from the journal once a data file may have changed, else only the
  // journal goes. *committed as for recover().
  platform::Status undo(bool* committed) {
    *committed = false;
    if (written_ == 0 && !data_touched_) {  // nothing of it reached the disk
      buffer_.clear();
      open_ = {};
      return platform::Status::Ok();
    }
    return data_touched_ ? recover(nullptr, committed) : removeJournal();
  }

  // Finishes whatever journal is on disk: rolls a PENDING one back, completes a COMMITTED one,
  // deletes an invalid one. *found tells whether there was one, *committed whether it was a
  // COMMITTED one, completed (either may be null).
  platform::Status recover(bool* found, bool* committed);

 private:
  platform::Status appendRecord(const std::vector<uint8_t>& head, const uint8_t* bytes, size_t n);
  void put(const std::vector<uint8_t>& head, const uint8_t* bytes, size_t n);
  void closeOriginal();
  platform::Status flush();
  platform::Status copyOriginals(FileState& file, uint64_t first_page, uint64_t end_page);
  platform::Status setState(uint8_t state);
  // Recovery of a valid journal, in its steps. Every step can be done again, so a recovery that
  // is itself interrupted is simply run again.
  struct Replay;  // what recovery gathers from the records (journal.cpp)
  platform::Status replay(platform::File& journal, const uint8_t* header);
  platform::Status readRecords(platform::File& journal, uint32_t salt, Replay& replay);
  platform::Status openTarget(Replay& replay, const std::string& name, platform::File** file);
  platform::Status restoreOriginalSizes(Replay& replay);
  platform::Status finishRemovals(const Replay& replay);
  // Deletes the journal (after a recovery, or a unit undone before it touched a data file); the
  // deletion reaches the disk before this returns.
  platform::Status removeJournal();

  DataDirectory& dir_;
  std::string path_;
  std::unique_ptr<platform::File> file_;  // open while the unit appends to it
  platform::FileIdentity identity_;       // of file_
  uint32_t salt_ = 0;
  uint64_t written_ = 0;  // bytes of the file written so far
  uint64_t synced_ = 0;   // of which synced
  platform::LargeBytes buffer_;
  // The record of original bytes original() may still extend: where it starts in buffer_, the
  // file and offset its next byte would have, and the checksum so far.
  struct OpenOriginal {
    bool open = false;
    size_t at = 0;
    const FileState* file = nullptr;
    uint64_t next = 0;
    size_t bytes = 0;
    uint32_t crc = 0;
  } open_;
  bool named_ = false;  // the directory was synced since the journal was made
  bool data_touched_ = false;
  std::vector<std::string> removals_;
  std::vector<std::pair<std::string, std::string>> replacements_;  // (file, staged file)
};

}  // namespace storage
