/*
 * Gives out small integer handles for open record files and B+tree indexes, and turns each failed
 * Status into a return value plus a kept message. A call looks its object up by handle, checks
 * what it can, and then reads directly or makes its change inside storage::inUnit on the process's
 * data directory. The handle tables and the message are plain statics without a lock, so calls
 * from several threads must be kept apart by the caller.
 */
#include "storage/record_toolkit.h"

#include <cstring>
#include <memory>
#include <vector>

#include "storage/btree_index.h"
#include "storage/record_file.h"
#include "storage/transaction.h"
#include "storage/unit_scope.h"

namespace storage {

namespace {

using platform::OpenMode;
using platform::Status;
using storage::BtreeIndex;
using storage::RecordFile;

// A success does not clear the text: it tells of the last failure, which need not be the last
// call. Return values alone tell whether a call worked.
std::string& lastError() {
  static std::string text;
  return text;
}

// Records the failure's text; true when the status is ok.
bool succeeded(const Status& status) {
  if (!status) lastError() = status.message;
  return status.ok;
}

// One vector for each T, with the handle as its index, so a record file and an index may both have
// handle 0. Closing empties a slot without erasing it, which keeps the other handles' numbers as
// they are.
template <typename T>
std::vector<std::unique_ptr<T>>& table() {
  static std::vector<std::unique_ptr<T>> open;
  return open;
}

template <typename T>
int addHandle(std::unique_ptr<T> item) {
  auto& open = table<T>();
  // The lowest empty slot is taken first: with 0, 1 and 2 given out and 1 closed, the next open
  // returns 1. A caller must therefore forget a handle once it is closed.
  for (size_t i = 0; i < open.size(); ++i) {
    if (!open[i]) {
      open[i] = std::move(item);
      return static_cast<int>(i);
    }
  }
  open.push_back(std::move(item));
  return static_cast<int>(open.size() - 1);
}

// The table keeps ownership; the pointer lasts until the handle is closed, even when the vector
// grows, because only the owning pointers move. The range is tested before the slot is touched.
template <typename T>
T* lookup(int handle) {
  auto& open = table<T>();
  if (handle < 0 || static_cast<size_t>(handle) >= open.size() || !open[handle]) {
    lastError() = "handle " + std::to_string(handle) + " is not open";
    return nullptr;
  }
  return open[handle].get();
}

template <typename T>
void closeHandle(int handle) {
  if (lookup<T>(handle)) table<T>()[handle].reset();
}

storage::DataDirectory& directory() { return storage::currentDataDirectory(); }

// The key as the caller gives it: at most `length` bytes, ending at a zero byte.
std::string_view keyOf(const char* key, uint32_t length) {
  // A key filling its whole length needs no zero byte after it, and null gives an empty key. The
  // view points into the caller's bytes, which must stay in place during the call.
  return key ? std::string_view(key, strnlen(key, length)) : std::string_view();
}

// Refuses a record number that names no record before a unit is opened for the change.
bool recordExists(RecordFile& records, uint32_t number) {
  uint32_t count = 0;
  if (!succeeded(records.recordCount(&count))) return false;
  // Deleted records are within the count and pass this test.
  if (number == 0 || number > count) {
    lastError() = records.name() + ": there is no record " + std::to_string(number);
    return false;
  }
  return true;
}

}  // namespace

int openRecords(const char* name, uint32_t record_length) {
  storage::DataDirectory& dir = directory();
  Status status;
  std::unique_ptr<RecordFile> records;
  // Length 0 never creates a file: a missing name goes to openFile() as well and fails there.
  if (record_length == 0 || dir.exists(name)) {
    auto file = dir.openFile(name, OpenMode::kReadWrite, &status);
    // A file that cannot be opened for writing is tried again for reading, and status then holds
    // the second result. Records can be read through such a handle, while a write to the file
    // fails with EBADF.
    if (!file) file = dir.openFile(name, OpenMode::kRead, &status);
    if (file) {
      records =
          RecordFile::open(std::move(file), name, record_length, dir.generationCounter(), &status);
    }
  } else {
    // Making the file and writing its header belong to one unit, so that no file is left without
    // its header. kCreateNew fails if the name has appeared since exists() was asked, instead of
    // cutting that file off.
    status = storage::inUnit(dir, [&] {
      Status made;
      auto file = dir.openFile(name, OpenMode::kCreateNew, &made);
      if (file) {
        records = RecordFile::create(std::move(file), name, record_length, dir.generationCounter(),
                                     &made);
      }
      return made;
    });
    // The unit can still fail at its commit, after create() has returned an object; that object
    // must not get a handle.
    if (!status) records.reset();
  }
  if (!succeeded(status) || !records) return -1;
  return addHandle(std::move(records));
}

void closeRecords(int handle) { closeHandle<RecordFile>(handle); }

int readRecord(int handle, uint32_t number, void* buffer) {
  RecordFile* records = lookup<RecordFile>(handle);
  return records && succeeded(records->read(number, buffer)) ? 0 : -1;
}

int writeRecord(int handle, uint32_t number, const void* buffer) {
  RecordFile* records = lookup<RecordFile>(handle);
  if (!records || !recordExists(*records, number)) return -1;
  return succeeded(storage::inUnit(directory(), [&] { return records->write(number, buffer); }))
             ? 0
             : -1;
}

uint32_t addRecord(int handle, const void* buffer) {
  RecordFile* records = lookup<RecordFile>(handle);
  if (!records) return 0;
  uint32_t number = 0;
  const Status status = storage::inUnit(directory(), [&] { return records->add(buffer, &number); });
  // add() may have set number before the commit failed, so the unit's status decides. Records
  // count from 1, which leaves 0 free to mean failure.
  return succeeded(status) ? number : 0;
}

int deleteRecord(int handle, uint32_t number) {
  RecordFile* records = lookup<RecordFile>(handle);
  if (!records || !recordExists(*records, number)) return -1;
  return succeeded(storage::inUnit(directory(), [&] { return records->remove(number); })) ? 0 : -1;
}

uint32_t recordCount(int handle) {
  RecordFile* records = lookup<RecordFile>(handle);
  uint32_t count = 0;
  // succeeded() is called for the message only. An empty file gives 0 too, so the count alone does
  // not show a failure.
  if (records) succeeded(records->recordCount(&count));
  return count;
}

int openIndex(const char* name, uint32_t key_length) {
  storage::DataDirectory& dir = directory();
  Status status;
  // kCreate keeps the content of an existing file. Unlike openRecords(), there is no second try
  // for reading only: an index without write access does not open.
  auto file = dir.openFile(name, OpenMode::kCreate, &status);
  std::unique_ptr<BtreeIndex> index;
  if (file) {
    index = BtreeIndex::open(std::move(file), name, key_length, dir.generationCounter(), &status);
  }
  if (!succeeded(status) || !index) return -1;
  return addHandle(std::move(index));
}

void closeIndex(int handle) { closeHandle<BtreeIndex>(handle); }

int searchIndex(int handle, const char* key, uint32_t* record) {
  BtreeIndex* index = lookup<BtreeIndex>(handle);
  bool found = false;
  uint32_t number = 0;
  if (index) succeeded(index->search(keyOf(key, index->keyLength()), &found, &number));
  // The caller's record is left as it was when the key is absent or the search failed, and may be
  // null when only presence matters.
  if (found && record) *record = number;
  return found ? 1 : 0;
}

int insertIndex(int handle, const char* key, uint32_t record, int /*one*/) {
  BtreeIndex* index = lookup<BtreeIndex>(handle);
  if (!index) return -1;
  const std::string_view k = keyOf(key, index->keyLength());
  bool present = false;
  // The test is for the pair of key and record, not the key alone: one key may stand for several
  // records, but the same pair is refused the second time.
  if (!succeeded(index->contains(k, record, &present))) return -1;
  if (present || record == 0) {
    lastError() = index->name() + (present ? ": the entry is in the index already"
                                           : ": record number 0 cannot be indexed");
    return -1;
  }
  return succeeded(storage::inUnit(directory(), [&] { return index->insert(k, record); })) ? 0 : -1;
}

int removeIndex(int handle, const char* key, uint32_t record) {
  BtreeIndex* index = lookup<BtreeIndex>(handle);
  if (!index) return -1;
  const std::string_view k = keyOf(key, index->keyLength());
  bool present = false;
  if (!succeeded(index->contains(k, record, &present))) return -1;
  // Asked before a unit is opened, so a missing pair gets its own message and starts no change.
  if (!present) {
    lastError() = index->name() + ": the entry is not in the index";
    return -1;
  }
  return succeeded(storage::inUnit(directory(), [&] { return index->remove(k, record); })) ? 0 : -1;
}

// 0 can mean "no entry" because insertIndex() refuses record number 0.
uint32_t firstIndex(int handle) {
  BtreeIndex* index = lookup<BtreeIndex>(handle);
  uint32_t record = 0;
  if (index) succeeded(index->first(&record));
  return record;
}

// The place belongs to the index object behind the handle: a searchIndex() or firstIndex() between
// two calls changes where the walk goes on.
uint32_t nextIndex(int handle) {
  BtreeIndex* index = lookup<BtreeIndex>(handle);
  uint32_t record = 0;
  if (index) succeeded(index->next(&record));
  return record;
}

uint32_t previousIndex(int handle) {
  BtreeIndex* index = lookup<BtreeIndex>(handle);
  uint32_t record = 0;
  if (index) succeeded(index->previous(&record));
  return record;
}

// The reference is to the kept text itself, so a later failure changes what it reads; copy the
// string to keep it.
const std::string& lastStorageError() { return lastError(); }

}  // namespace storage
