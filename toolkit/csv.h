// CSV text as RFC 4180 has it: records of comma-separated fields ending in CRLF; a field that
// holds a comma, a double quote or a line break is enclosed in double quotes, and a double quote
// inside it is doubled. Reading also takes LF line ends, a last record without a line end and a
// UTF-8 byte order mark at the start; empty lines are skipped.
#pragma once

#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace toolkit {

struct CsvRecord {
  int line = 0;  // the line of the file where the record starts (from 1)
  std::vector<std::string> fields;
};

// A record as views into the reader's memory, valid until its next call: for a reader of many
// records that copies nothing it does not keep.
struct CsvRow {
  int line = 0;           // the line of the file where the record starts (from 1)
  std::string_view text;  // the record's bytes as the file has them, without its line end
  std::vector<std::string_view> fields;
};

// Whole records of a CSV file, cut from the rest (CsvReader::nextChunk) so that they can be split
// apart from it, on a thread of their own (a CsvReader made from the chunk).
struct CsvChunk {
  std::vector<char> bytes;  // the chunk's bytes, then line feeds that stop a scan
  size_t size = 0;          // of the chunk's bytes
  int first_line = 1;       // the line of the file where the chunk starts
  bool at_start = false;    // it starts the file (a byte order mark may come first)
  bool last = false;        // nothing of the file comes after it
  // Not ok: the file could not be read on after the chunk (a reader of the chunk meets it
  // where a reader of the whole file would have read on).
  platform::Status failure;
  // Of a last chunk cut where no record is known to end (no line feed outside quotes within
  // bounds: a very long record, or text that is not CSV): the file, read on from `offset` by
  // the chunk's reader as by a reader of the whole file.
  std::unique_ptr<platform::File> file;
  uint64_t offset = 0;
};

// Reads a CSV file one record at a time, a block of the file in memory at once: a file of any
// length is read in memory of the order of its longest record.
class CsvReader {
 public:
  static constexpr size_t kBlockBytes = 256 * 1024;

  explicit CsvReader(std::unique_ptr<platform::File> file);
  // Reads from the text itself (no file).
  explicit CsvReader(std::string_view text);
  // Reads the records of a chunk, with the lines of the file, as a reader of the whole file
  // reads them there.
  explicit CsvReader(CsvChunk chunk);

  enum class Result { kRecord, kEnd, kError };
  // The next record into *row (the vector's room is reused). kError with *error ("line 7:
  // ...") for a quote that is never closed, stray characters after a closing quote, or a
  // failure to read the file.
  Result next(CsvRow* row, std::string* error);
  // The same, the fields copied into *record.
  Result next(CsvRecord* record, std::string* error);
  // Not ok once the file could not be read (a kError then is that failure, not a fault of the
  // text).
  const platform::Status& readStatus() const { return read_status_; }

  // The rest of the file after the records given so far, as chunks each ending with a line feed
  // outside quotes: of at least `least` bytes, or about `most_lines` line ends when those come
  // first (or what is left). The records of the chunks, each read by a reader of its own, are
  // the records next() would have given, with the same lines and the same error at the same
  // place (and the same reads of the file while records are shorter than a block). The cuts
  // follow the quotes, so they fall between records wherever the text before them is CSV: the
  // first fault of the text lies in the chunk its record starts in, and what comes after it is
  // of no use. Past 4 x `least` bytes without a cut, the rest of the file is the last chunk
  // (read on from the file by its reader), so memory stays that of next(). False after the
  // last chunk (chunk->last). next() is not called once a chunk has been taken.
  bool nextChunk(CsvChunk* chunk, size_t least = kBlockBytes, int most_lines = INT_MAX);

 private:
  enum class Step { kDone, kMore, kError };
  // Reads on after the bytes held, keeping those from pos_ on; false at the end of the file or
  // on a read failure (read_status_ then).
  bool more();
  // Steps over the byte order mark at the start and the empty lines at pos_.
  void skipToRecord();
  // Splits the record at pos_ when it lies whole in the bytes held and has no quote (nearly every
  // record of a file), a block of bytes at a time; false for any other, which split() takes (the
  // reader unchanged).
  bool splitPlain(CsvRow* row);
  // Scans the bytes held after pos_ + scanned_ but the last (whose line end may be a CRLF) for
  // quotes and line ends: the last line feed outside quotes found is cut_. Stops early, a few
  // kilobytes past `most_lines` line ends, once a cut has been found.
  void scan(int most_lines);
  // The line ends among the bytes from pos_ + from to pos_ + to (not past the bytes scanned).
  int lineEnds(size_t from, size_t to) const;
  // Splits the record at pos_ out of the bytes held. kMore when it reaches the end of them
  // before the end of the file (or a read failure) has been met: nothing of the reader has
  // changed then but the quoted fields' room, and it starts over from pos_ once more is read.
  Step split(CsvRow* row, std::string* error);

  std::unique_ptr<platform::File> file_;
  // The bytes read and not yet taken, from pos_ to held_, and after them bytes that stop every
  // scan (line feeds), so that a scan needs no bound of its own.
  std::vector<char> buffer_;
  size_t held_ = 0;
  size_t pos_ = 0;
  uint64_t offset_ = 0;  // of the file, where the next block is read
  bool at_end_ = false;
  bool started_ = false;
  platform::Status read_status_;
  platform::Status failure_at_end_;  // of a chunk: met where the file could not be read on
  int line_ = 1;
  // Of nextChunk, as offsets from pos_: the bytes scanned, whether quotes are open after them,
  // the line ends among them, and the end of the last line feed outside quotes (0: none yet).
  size_t scanned_ = 0;
  bool quoted_ = false;
  int scanned_lines_ = 0;
  size_t cut_ = 0;
  bool chunked_all_ = false;
  // The quoted fields with doubled quotes of the record, undoubled (the other fields are views
  // of buffer_).
  std::string unquoted_;
  std::vector<std::pair<size_t, size_t>> unquoted_fields_;  // field, its start in unquoted_
  CsvRow row_;  // of next(CsvRecord*)
};

// Splits `text` into records (all at once: for short texts). False with *error as
// CsvReader::next.
bool parseCsv(std::string_view text, std::vector<CsvRecord>* records, std::string* error);

// One record: the fields, quoted where needed, joined by commas, then CRLF, appended to *out.
void appendCsvRecord(const std::vector<std::string>& fields, std::string* out);
std::string csvRecord(const std::vector<std::string>& fields);

// How a problem at a line of the file is told: "line 7: what".
std::string lineProblem(int line, const std::string& what);

}  // namespace toolkit
