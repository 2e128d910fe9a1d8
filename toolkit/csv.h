// CSV text as RFC 4180 has it: records of comma-separated fields ending in CRLF; a field that
// holds a comma, a double quote or a line break is enclosed in double quotes, and a double quote
// inside it is doubled. Reading also takes LF line ends, a last record without a line end and a
// UTF-8 byte order mark at the start; empty lines are skipped.
#pragma once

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

// Reads a CSV file one record at a time, a block of the file in memory at once: a file of any
// length is read in memory of the order of its longest record.
class CsvReader {
 public:
  static constexpr size_t kBlockBytes = 256 * 1024;

  explicit CsvReader(std::unique_ptr<platform::File> file);
  // Reads from the text itself (no file).
  explicit CsvReader(std::string_view text);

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
  int line_ = 1;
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
