// The record-file and index operations by handle, as the programs call them.
//
// Files are opened by name in the current directory, through the process's DataDirectory, so
// every change is journaled: inside a unit of work the caller opened it joins that unit, outside
// one each operation is a unit of its own (a B+tree split or an add never lands half-done).
// Handles are small numbers from 0; -1 means failure. lastStorageError() tells what failed.
//
// Record files: openRecords with length 0 opens an existing file of ours (its header gives the
// length). A non-zero length opens the existing file when its size fits that length, and creates
// the file only when it is missing: an existing file is never emptied by an open.
#pragma once

#include <cstdint>
#include <string>

namespace storage {

int openRecords(const char* name, uint32_t record_length);
void closeRecords(int handle);
// 0 when record `number` was read into buffer (its record length).
int readRecord(int handle, uint32_t number, void* buffer);
// 0 when record `number` was rewritten in place.
int writeRecord(int handle, uint32_t number, const void* buffer);
// The number of the new record, appended at the end; 0 on failure.
uint32_t addRecord(int handle, const void* buffer);
// 0 when record `number` became a deleted record.
int deleteRecord(int handle, uint32_t number);
// The highest record number (deleted records included); 0 on failure.
uint32_t recordCount(int handle);

// An index file; a missing one is created empty.
int openIndex(const char* name, uint32_t key_length);
void closeIndex(int handle);
// Keys are read up to the key length or their first zero byte.
// Non-zero when the key is present, its first record number stored; next and previous go on
// from the searched place, found or not.
int searchIndex(int handle, const char* key, uint32_t* record);
// 0 when the pair was added (`one` is 1, as the callers pass it).
int insertIndex(int handle, const char* key, uint32_t record, int one);
// 0 when exactly this pair was removed.
int removeIndex(int handle, const char* key, uint32_t record);
// Record numbers in key order; 0 when empty, past the last or before the first entry.
uint32_t firstIndex(int handle);
uint32_t nextIndex(int handle);
uint32_t previousIndex(int handle);

// The message of the last failed operation ("" when none failed yet).
const std::string& lastStorageError();

}  // namespace storage
