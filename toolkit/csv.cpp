#include "toolkit/csv.h"

namespace toolkit {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// The bytes that end the text of an unquoted field (or make it wrong): comma, quote, line ends.
struct FieldStops {
  bool stop[256] = {};
  constexpr FieldStops() {
    for (unsigned char c : {',', '"', '\r', '\n'}) stop[c] = true;
  }
};
constexpr FieldStops kFieldStops;

}  // namespace

bool CsvReader::more() {
  if (at_end_ || !read_status_) return false;
  // What was taken is dropped, so the buffer holds the record being read and one block.
  buffer_.erase(0, pos_);
  pos_ = 0;
  const size_t kept = buffer_.size();
  buffer_.resize(kept + kBlockBytes);
  size_t got = 0;
  read_status_ = file_->readAt(offset_, buffer_.data() + kept, kBlockBytes, &got);
  if (!read_status_) got = 0;
  buffer_.resize(kept + got);
  offset_ += got;
  if (got == 0) at_end_ = true;
  return got > 0;
}

char CsvReader::peekNext() {
  if (pos_ + 1 >= buffer_.size()) more();  // keeps the byte at pos_
  return pos_ + 1 < buffer_.size() ? buffer_[pos_ + 1] : 0;
}

// Steps over one line end (CRLF, LF or a lone CR) at pos_.
void CsvReader::skipLineEnd() {
  if (peek() == '\r' && peekNext() == '\n') ++pos_;
  ++pos_;
  ++line_;
}

CsvReader::Result CsvReader::next(CsvRecord* record, std::string* error) {
  auto failed = [&](int line, const std::string& what) {
    *error = lineProblem(line, what);
    return Result::kError;
  };
  if (!started_) {
    started_ = true;
    while (buffer_.size() - pos_ < kByteOrderMark.size() && more()) {
    }
    if (std::string_view(buffer_).substr(pos_).starts_with(kByteOrderMark)) {
      pos_ += kByteOrderMark.size();
    }
  }
  while (has() && isLineEnd(peek())) skipLineEnd();  // empty lines
  if (!has()) {
    if (!read_status_) return failed(line_, "cannot be read: " + read_status_.message);
    return Result::kEnd;
  }
  record->line = line_;
  size_t count = 0;
  for (;;) {
    if (record->fields.size() == count) record->fields.emplace_back();
    std::string& field = record->fields[count++];
    field.clear();
    if (has() && peek() == '"') {
      const int opened = line_;
      ++pos_;
      for (;;) {
        if (!has()) {
          if (!read_status_) return failed(line_, "cannot be read: " + read_status_.message);
          return failed(opened, "a quoted field is never closed");
        }
        const char c = peek();
        if (c == '"') {
          if (peekNext() == '"') {
            field += '"';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        if (c == '\n' || (c == '\r' && peekNext() != '\n')) ++line_;
        field += c;
        ++pos_;
      }
      if (has() && peek() != ',' && !isLineEnd(peek())) {
        return failed(line_, "characters after the closing quote of a field");
      }
    } else {
      // A run of the buffer at a time, up to the comma, line end or quote that ends it.
      while (has()) {
        const char* from = buffer_.data() + pos_;
        const char* end = buffer_.data() + buffer_.size();
        const char* to = from;
        while (to < end && !kFieldStops.stop[static_cast<unsigned char>(*to)]) ++to;
        field.append(from, to);
        pos_ += static_cast<size_t>(to - from);
        if (to == end) continue;
        if (*to == '"') {
          return failed(line_, "a quote inside a field that does not start with one");
        }
        break;
      }
    }
    if (has() && peek() == ',') {
      ++pos_;
      continue;
    }
    break;
  }
  record->fields.resize(count);
  if (has()) skipLineEnd();
  if (!read_status_) return failed(line_, "cannot be read: " + read_status_.message);
  return Result::kRecord;
}

bool parseCsv(std::string_view text, std::vector<CsvRecord>* records, std::string* error) {
  CsvReader reader(text);
  for (;;) {
    CsvRecord record;
    switch (reader.next(&record, error)) {
      case CsvReader::Result::kRecord:
        records->push_back(std::move(record));
        break;
      case CsvReader::Result::kEnd:
        return true;
      case CsvReader::Result::kError:
        return false;
    }
  }
}

void appendCsvRecord(const std::vector<std::string>& fields, std::string* out) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) *out += ',';
    const std::string& f = fields[i];
    if (f.find_first_of(",\"\r\n") == std::string::npos) {
      *out += f;
      continue;
    }
    *out += '"';
    for (char c : f) {
      if (c == '"') *out += '"';
      *out += c;
    }
    *out += '"';
  }
  *out += "\r\n";
}

std::string csvRecord(const std::vector<std::string>& fields) {
  std::string out;
  appendCsvRecord(fields, &out);
  return out;
}

std::string lineProblem(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

}  // namespace toolkit
