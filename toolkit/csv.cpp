#include "toolkit/csv.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace toolkit {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The bytes after the bytes held: kStopBytes of them, each a line feed (so every scan stops at
// the first, and one of 16 bytes at a time reads nothing that is not there).
constexpr char kScanStop = '\n';
constexpr size_t kStopBytes = 16;
constexpr size_t kFieldRoom = 64;  // fields a row holds room for before it grows

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

struct ByteSet {
  bool has[256] = {};
  constexpr explicit ByteSet(std::string_view bytes) {
    for (char c : bytes) has[static_cast<unsigned char>(c)] = true;
  }
  bool operator()(char c) const { return has[static_cast<unsigned char>(c)]; }
};
// The bytes that end the text of an unquoted field (or make it wrong), and those that end a run
// inside quotes: the closing (or doubled) quote and the line breaks, which are counted.
constexpr ByteSet kFieldStops(",\"\r\n");
constexpr ByteSet kQuotedStops("\"\r\n");

#if defined(__SSE2__)
// Of the 16 bytes at p, the commas and the other bytes of kFieldStops, as the bits of *commas
// and *others.
void fieldStopBits(const char* p, uint32_t* commas, uint32_t* others) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i other = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                     _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
  *commas = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(','))));
  *others = static_cast<uint32_t>(_mm_movemask_epi8(other));
}
#endif

}  // namespace

CsvReader::CsvReader(std::unique_ptr<platform::File> file)
    : file_(std::move(file)), buffer_(kStopBytes, kScanStop) {}

CsvReader::CsvReader(std::string_view text)
    : buffer_(text.begin(), text.end()), held_(text.size()), at_end_(true) {
  buffer_.resize(held_ + kStopBytes, kScanStop);
}

CsvReader::CsvReader(CsvChunk chunk)
    : file_(std::move(chunk.file)),
      buffer_(std::move(chunk.bytes)),
      held_(chunk.size),
      offset_(chunk.offset),
      at_end_(!file_ && chunk.failure.ok),
      started_(!chunk.at_start),
      failure_at_end_(std::move(chunk.failure)),
      line_(chunk.first_line) {
  buffer_.resize(held_ + kStopBytes);
  std::memset(buffer_.data() + held_, kScanStop, kStopBytes);
}

bool CsvReader::more() {
  if (at_end_ || !read_status_) return false;
  if (!file_) {  // a chunk, after which the file could not be read
    read_status_ = failure_at_end_;
    at_end_ = true;
    return false;
  }
  // What was taken is dropped, so the buffer holds the record being read and what comes now.
  std::memmove(buffer_.data(), buffer_.data() + pos_, held_ - pos_);
  held_ -= pos_;
  pos_ = 0;
  // As much again as a long record holds already: reading it over from its start after each
  // read stays linear in its length.
  const size_t wanted = std::max(kBlockBytes, held_);
  if (buffer_.size() < held_ + wanted + kStopBytes) buffer_.resize(held_ + wanted + kStopBytes);
  size_t got = 0;
  read_status_ = file_->readAt(offset_, buffer_.data() + held_, wanted, &got);
  if (!read_status_) got = 0;
  held_ += got;
  offset_ += got;
  std::memset(buffer_.data() + held_, kScanStop, kStopBytes);
  if (got == 0) at_end_ = true;
  return got > 0;
}

void CsvReader::skipToRecord() {
  if (!started_) {
    started_ = true;
    while (held_ - pos_ < kByteOrderMark.size() && more()) {
    }
    if (std::string_view(buffer_.data() + pos_, held_ - pos_).starts_with(kByteOrderMark)) {
      pos_ += kByteOrderMark.size();
    }
  }
  // Empty lines: each line end (CRLF, LF or a lone CR) counts one.
  for (;;) {
    if (pos_ == held_ && !more()) return;
    const char c = buffer_[pos_];
    if (!isLineEnd(c)) return;
    if (c == '\r') {
      if (pos_ + 1 == held_) more();  // keeps the byte at pos_
      if (pos_ + 1 < held_ && buffer_[pos_ + 1] == '\n') ++pos_;
    }
    ++pos_;
    ++line_;
  }
}

bool CsvReader::splitPlain(CsvRow* row) {
#if defined(__SSE2__)
  if (!read_status_) return false;
  const char* const start = buffer_.data() + pos_;
  const char* const end = buffer_.data() + held_;
  std::vector<std::string_view>& fields = row->fields;
  if (fields.size() < kFieldRoom) fields.resize(kFieldRoom);
  std::string_view* out = fields.data();  // of fields.size(), held apart so that stores of a
  size_t room = fields.size();            // view need not read them again
  const char* field = start;
  size_t count = 0;
  auto put = [&](const char* to) {
    if (count == room) {
      fields.resize(2 * room);
      out = fields.data();
      room = fields.size();
    }
    out[count++] = std::string_view(field, static_cast<size_t>(to - field));
  };
  for (const char* block = start;; block += 16) {
    uint32_t commas = 0, others = 0;
    fieldStopBits(block, &commas, &others);
    // The commas before the first other stop each end a field.
    for (uint32_t bits = others == 0 ? commas : commas & ((others & (0 - others)) - 1); bits != 0;
         bits &= bits - 1) {
      const char* const at = block + __builtin_ctz(bits);
      put(at);
      field = at + 1;
    }
    if (others == 0) continue;
    // A quote, a line end, or the first of the bytes after those held: `end`.
    const char* const at = block + __builtin_ctz(others);
    if (*at == '"' || at == end) return false;
    const char* after = at + 1;  // past the line end
    if (*at == '\r') {
      if (after == end) return false;
      if (*after == '\n') ++after;
    }
    put(at);
    fields.resize(count);
    row->line = line_;
    row->text = std::string_view(start, static_cast<size_t>(at - start));
    pos_ = static_cast<size_t>(after - buffer_.data());
    ++line_;
    return true;
  }
#else
  (void)row;
  return false;
#endif
}

void CsvReader::scan(int most_lines) {
  const char* const base = buffer_.data() + pos_;
  const size_t limit = held_ - pos_ - 1;  // the last byte held waits for the one after it
  size_t i = scanned_;
#if defined(__SSE2__)
  // The line ends of each 16 bytes are summed in the lanes of a vector, added up every so
  // often (a lane holds up to 255).
  const __m128i quote = _mm_set1_epi8('"'), feed = _mm_set1_epi8('\n'), ret = _mm_set1_epi8('\r');
  while (i + 64 <= limit) {
    __m128i ends = _mm_setzero_si128();
    for (int round = 0; round < 63 && i + 64 <= limit; ++round, i += 64) {
      uint64_t quotes = 0, feeds = 0;
      for (int k = 0; k < 4; ++k) {
        const char* const at = base + i + 16 * k;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        const __m128i is_feed = _mm_cmpeq_epi8(bytes, feed);
        // A line end is a line feed, or a carriage return that no line feed follows.
        const __m128i is_end = _mm_or_si128(
            is_feed, _mm_andnot_si128(_mm_cmpeq_epi8(next, feed), _mm_cmpeq_epi8(bytes, ret)));
        ends = _mm_sub_epi8(ends, is_end);
        quotes |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)))}
                  << (16 * k);
        feeds |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(is_feed))} << (16 * k);
      }
      // Whether quotes are open after each byte: the quotes up to it, added without carry.
      uint64_t open = quotes;
      open ^= open << 1;
      open ^= open << 2;
      open ^= open << 4;
      open ^= open << 8;
      open ^= open << 16;
      open ^= open << 32;
      if (quoted_) open = ~open;
      if (const uint64_t cuts = feeds & ~open; cuts != 0) {
        cut_ = i + static_cast<size_t>(63 - __builtin_clzll(cuts)) + 1;
      }
      quoted_ = (open >> 63) != 0;
    }
    const __m128i sums = _mm_sad_epu8(ends, _mm_setzero_si128());
    scanned_lines_ += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    if (scanned_lines_ >= most_lines && cut_ > 0) {
      scanned_ = i;
      return;
    }
  }
#endif
  for (; i < limit && (scanned_lines_ < most_lines || cut_ == 0); ++i) {
    const char c = base[i];
    if (c == '"') {
      quoted_ = !quoted_;
    } else if (c == '\n') {
      ++scanned_lines_;
      if (!quoted_) cut_ = i + 1;
    } else if (c == '\r' && base[i + 1] != '\n') {
      ++scanned_lines_;
    }
  }
  scanned_ = i;
}

int CsvReader::lineEnds(size_t from, size_t to) const {
  const char* const base = buffer_.data() + pos_;
  int lines = 0;
  for (size_t i = from; i < to; ++i) {
    lines += base[i] == '\n' || (base[i] == '\r' && base[i + 1] != '\n') ? 1 : 0;
  }
  return lines;
}

bool CsvReader::nextChunk(CsvChunk* chunk, size_t least, int most_lines) {
  if (chunked_all_) return false;
  least = std::max<size_t>(least, 1);
  const auto take = [&](size_t bytes, int lines) {
    chunk->bytes.resize(bytes + kStopBytes);
    std::memcpy(chunk->bytes.data(), buffer_.data() + pos_, bytes);
    std::memset(chunk->bytes.data() + bytes, kScanStop, kStopBytes);
    chunk->size = bytes;
    chunk->first_line = line_;
    chunk->at_start = !started_;
    chunk->last = false;
    chunk->failure = platform::Status::Ok();
    chunk->file.reset();
    chunk->offset = 0;
    started_ = true;
    pos_ += bytes;
    line_ += lines;
  };
  for (;;) {
    if (at_end_ || !read_status_) {  // nothing more comes: the rest is the last chunk
      take(held_ - pos_, 0);
      chunk->last = chunked_all_ = true;
      chunk->failure = read_status_;
      return true;
    }
    if (held_ - pos_ >= least || scanned_lines_ >= most_lines) {
      scan(most_lines);
      if (cut_ > 0) {
        const size_t cut = cut_;
        const int lines = scanned_lines_ - lineEnds(cut, scanned_);
        take(cut, lines);
        scanned_ -= cut;
        scanned_lines_ -= lines;
        cut_ = 0;
        return true;
      }
      if (held_ - pos_ >= 4 * least) {  // the rest, read on from the file by the chunk's reader
        take(held_ - pos_, 0);
        chunk->last = chunked_all_ = true;
        chunk->file = std::move(file_);
        chunk->offset = offset_;
        return true;
      }
    }
    more();  // keeps the bytes from pos_ on
  }
}

CsvReader::Step CsvReader::split(CsvRow* row, std::string* error) {
  const char* const start = buffer_.data() + pos_;
  const char* const end = buffer_.data() + held_;  // *end is kScanStop
  const bool whole = at_end_;  // nothing more comes: the end of the bytes held ends the record
  // A read failed: what is held is split as far as it goes, and then the failure is the error.
  const bool unreadable = !read_status_;
  const char* p = start;
  int line = line_;
  unquoted_.clear();
  unquoted_fields_.clear();
  auto failed = [&](int at, const std::string& what) {
    *error = lineProblem(at, what);
    return Step::kError;
  };
  auto read_failure = [&] { return failed(line, "cannot be read: " + read_status_.message); };
  size_t count = 0;
  for (;;) {
    std::string_view field;
    if (*p == '"') {
      const int opened = line;
      const char* const from = ++p;
      const char* run = from;  // where the text not yet undoubled starts
      bool doubled = false;
      size_t undoubled_at = 0;
      for (;;) {
        const char* q = p;
        while (!kQuotedStops(*q)) ++q;
        if (q == end) {
          if (!whole) return Step::kMore;
          if (unreadable) return read_failure();
          return failed(opened, "a quoted field is never closed");
        }
        if (*q != '"') {  // a line break inside the field
          if (*q == '\r') {
            if (q + 1 == end && !whole) return Step::kMore;
            if (q + 1 == end || q[1] != '\n') ++line;
          } else {
            ++line;
          }
          p = q + 1;
          continue;
        }
        if (q + 1 == end && !whole) return Step::kMore;
        if (q + 1 < end && q[1] == '"') {  // a doubled quote stands for one
          if (!doubled) {
            doubled = true;
            undoubled_at = unquoted_.size();
          }
          unquoted_.append(run, q + 1);
          run = p = q + 2;
          continue;
        }
        if (doubled) {
          unquoted_.append(run, q);
          unquoted_fields_.push_back({count, undoubled_at});
        } else {
          field = std::string_view(from, static_cast<size_t>(q - from));
        }
        p = q + 1;
        break;
      }
      if (p == end && !whole) return Step::kMore;
      if (p < end && *p != ',' && !isLineEnd(*p)) {
        return failed(line, "characters after the closing quote of a field");
      }
    } else {
      const char* q = p;
      while (!kFieldStops(*q)) ++q;
      if (q == end && !whole) return Step::kMore;
      if (q < end && *q == '"') {
        return failed(line, "a quote inside a field that does not start with one");
      }
      field = std::string_view(p, static_cast<size_t>(q - p));
      p = q;
    }
    if (count == row->fields.size()) {
      row->fields.push_back(field);
    } else {
      row->fields[count] = field;
    }
    ++count;
    if (p < end && *p == ',') {
      ++p;
      continue;
    }
    break;
  }
  const char* const text_end = p;
  if (p < end) {  // the line end
    if (*p == '\r') {
      if (p + 1 == end && !whole) return Step::kMore;
      if (p + 1 < end && p[1] == '\n') ++p;
    }
    ++p;
    ++line;
  }
  if (unreadable) return read_failure();
  row->fields.resize(count);
  // Room of unquoted_ may have moved as it grew: its views are taken once it is whole.
  for (size_t k = 0; k < unquoted_fields_.size(); ++k) {
    const size_t from = unquoted_fields_[k].second;
    const size_t to =
        k + 1 < unquoted_fields_.size() ? unquoted_fields_[k + 1].second : unquoted_.size();
    row->fields[unquoted_fields_[k].first] = std::string_view(unquoted_).substr(from, to - from);
  }
  row->line = line_;
  row->text = std::string_view(start, static_cast<size_t>(text_end - start));
  pos_ = static_cast<size_t>(p - buffer_.data());
  line_ = line;
  return Step::kDone;
}

CsvReader::Result CsvReader::next(CsvRow* row, std::string* error) {
  skipToRecord();
  if (pos_ == held_) {
    if (read_status_) return Result::kEnd;
    *error = lineProblem(line_, "cannot be read: " + read_status_.message);
    return Result::kError;
  }
  if (splitPlain(row)) return Result::kRecord;
  for (;;) {
    switch (split(row, error)) {
      case Step::kDone:
        return Result::kRecord;
      case Step::kError:
        return Result::kError;
      case Step::kMore:
        // Read on and split the record again from its start; at the end of the file (or a
        // failure to read it) the bytes held end it.
        more();
        break;
    }
  }
}

CsvReader::Result CsvReader::next(CsvRecord* record, std::string* error) {
  const Result got = next(&row_, error);
  if (got != Result::kRecord) return got;
  record->line = row_.line;
  record->fields.resize(row_.fields.size());
  for (size_t i = 0; i < row_.fields.size(); ++i) record->fields[i].assign(row_.fields[i]);
  return got;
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
