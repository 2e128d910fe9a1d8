// CSV text as RFC 4180 has it: records of comma-separated fields ending in CRLF; a field that
// holds a comma, a double quote or a line break is enclosed in double quotes, and a double quote
// inside it is doubled. Reading also takes LF line ends, a last record without a line end and a
// UTF-8 byte order mark at the start; empty lines are skipped.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace toolkit {

struct CsvRecord {
  int line = 0;  // the line of the file where the record starts (from 1)
  std::vector<std::string> fields;
};

// Reads a CSV file one record at a time, a block of the file in memory at once: a file of any
// length is read in memory of the order of its longest record.
class CsvReader {
 public:
  static constexpr size_t kBlockBytes = 256 * 1024;

  explicit CsvReader(std::unique_ptr<platform::File> file) : file_(std::move(file)) {}
  // Reads from the text itself (no file).
  explicit CsvReader(std::string_view text) : buffer_(text), at_end_(true) {}

  enum class Result { kRecord, kEnd, kError };
  // The next record into *record (its fields replaced; the vector's room is reused). kError
  // with *error ("line 7: ...") for a quote that is never closed, stray characters after a
  // closing quote, or a failure to read the file.
  Result next(CsvRecord* record, std::string* error);
  // Not ok once the file could not be read (a kError then is that failure, not a fault of the
  // text).
  const platform::Status& readStatus() const { return read_status_; }

 private:
  // Makes at least one more byte available at pos_ unless the file has ended; false at the end
  // or on a read failure (read_failed_ then).
  bool more();
  bool has() { return pos_ < buffer_.size() || more(); }
  char peek() const { return buffer_[pos_]; }
  // The byte after pos_, reading on when it is not in the buffer yet; 0 at the end.
  char peekNext();
  void skipLineEnd();

  std::unique_ptr<platform::File> file_;
  std::string buffer_;
  size_t pos_ = 0;
  uint64_t offset_ = 0;  // of the file, where the next block is read
  bool at_end_ = false;
  bool started_ = false;
  platform::Status read_status_;
  int line_ = 1;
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
