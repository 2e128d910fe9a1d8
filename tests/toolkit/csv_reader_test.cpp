// The CSV reader reads its file a block at a time (an item import of any length): a record, a
// quoted field, a doubled quote or a CRLF cut by the end of a block comes out exactly as from
// the whole text, and a file that cannot be read is an error, never a short import.
#include "toolkit/csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

using toolkit::CsvReader;
using toolkit::CsvRecord;

// A file that gives at most `step` bytes a read, so that every byte boundary is a block end,
// and fails reads from `fail_at` on.
class TrickleFile : public platform::File {
 public:
  TrickleFile(std::string bytes, size_t step, uint64_t fail_at = UINT64_MAX)
      : bytes_(std::move(bytes)), step_(step), fail_at_(fail_at) {}
  platform::Status readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    *got = 0;
    if (offset >= fail_at_) return platform::Status::Error("Input/output error", 5);
    if (offset >= bytes_.size()) return platform::Status::Ok();
    *got = std::min({n, step_, static_cast<size_t>(bytes_.size() - offset)});
    std::memcpy(buffer, bytes_.data() + offset, *got);
    return platform::Status::Ok();
  }
  platform::Status writeAt(uint64_t, const void*, size_t) override { return unsupported(); }
  platform::Status size(uint64_t* bytes) override {
    *bytes = bytes_.size();
    return platform::Status::Ok();
  }
  platform::Status truncate(uint64_t) override { return unsupported(); }
  platform::Status sync() override { return unsupported(); }

 private:
  static platform::Status unsupported() { return platform::Status::Error("read only"); }
  std::string bytes_;
  size_t step_;
  uint64_t fail_at_;
};

struct Outcome {
  std::vector<CsvRecord> records;
  bool ok = true;
  std::string error;
};

// Up to `most` records of `reader` into *out; false once it has ended or failed.
bool readRecords(CsvReader& reader, Outcome* out, size_t most = SIZE_MAX) {
  for (size_t i = 0; i < most; ++i) {
    CsvRecord record;
    const CsvReader::Result got = reader.next(&record, &out->error);
    if (got == CsvReader::Result::kEnd) return false;
    if (got == CsvReader::Result::kError) {
      out->ok = false;
      return false;
    }
    out->records.push_back(record);
  }
  return true;
}

Outcome readAll(CsvReader& reader) {
  Outcome out;
  readRecords(reader, &out);
  return out;
}

void expectSame(const Outcome& a, const Outcome& b, const std::string& label) {
  ASSERT_EQ(a.ok, b.ok) << label;
  EXPECT_EQ(a.error, b.error) << label;
  ASSERT_EQ(a.records.size(), b.records.size()) << label;
  for (size_t i = 0; i < a.records.size(); ++i) {
    EXPECT_EQ(a.records[i].line, b.records[i].line) << label << " record " << i;
    EXPECT_EQ(a.records[i].fields, b.records[i].fields) << label << " record " << i;
  }
}

TEST(CsvReader, ABlockEndAnywhereGivesTheRecordsOfTheWholeText) {
  const std::string texts[] = {
      "\xEF\xBB\xBF" "control_number,description\r\n00001,\"a, \"\"b\"\"\"\r\n\r\n2,x\r\n",
      "a,\"two\r\nlines\",\"\"\"\"\n\nb,,\r3,\"\"\r\nlast,without end",
      "1,\"lone\rcr\"\r\n,\r\n",
      "1,\"never closed\r\n2,3\r\n",
      "1,\"x\"y\r\n",
      "1,a\"b\r\n",
      "\xEF\xBB",  // a cut byte order mark is text, not a mark
  };
  for (const std::string& text : texts) {
    // The whole text in memory at once: no block ends inside it.
    CsvReader from_text(text);
    const Outcome expected = readAll(from_text);
    for (size_t step : {1, 2, 3, 5, 7}) {
      CsvReader reader(std::make_unique<TrickleFile>(text, step));
      expectSame(readAll(reader), expected, "step " + std::to_string(step) + ": " + text);
    }
  }
  // What the whole text gives, for one of them.
  CsvReader reader(std::make_unique<TrickleFile>(texts[1], 1));
  const Outcome got = readAll(reader);
  ASSERT_TRUE(got.ok) << got.error;
  const std::vector<std::pair<int, std::vector<std::string>>> expected = {
      {1, {"a", "two\r\nlines", "\""}},
      {4, {"b", "", ""}},
      {5, {"3", ""}},
      {6, {"last", "without end"}},
  };
  ASSERT_EQ(got.records.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(got.records[i].line, expected[i].first) << i;
    EXPECT_EQ(got.records[i].fields, expected[i].second) << i;
  }
}

// A row read as views: its fields, and its text as the bytes of the file from its first byte to
// its line end, whatever blocks it was read in (a doubled quote, a CRLF or a line break inside
// quotes cut by a block end too).
TEST(CsvReader, ARowViewsItsFieldsAndTheBytesOfItsRecord) {
  const std::string text =
      "a,\"x \"\"y\"\" z\",\"\"\"\"\r\n"
      "\"two\r\nlines\",,\"\"\r\n"
      "\n"
      "last,without end";
  struct Row {
    int line;
    std::string text;
    std::vector<std::string> fields;
  };
  const std::vector<Row> expected = {
      {1, "a,\"x \"\"y\"\" z\",\"\"\"\"", {"a", "x \"y\" z", "\""}},
      {2, "\"two\r\nlines\",,\"\"", {"two\r\nlines", "", ""}},
      {5, "last,without end", {"last", "without end"}},
  };
  for (size_t step : {1, 2, 3, 4, 5, 7, 64}) {
    SCOPED_TRACE(step);
    CsvReader reader(std::make_unique<TrickleFile>(text, step));
    toolkit::CsvRow row;
    std::string error;
    for (const Row& want : expected) {
      ASSERT_EQ(reader.next(&row, &error), CsvReader::Result::kRecord) << error;
      EXPECT_EQ(row.line, want.line);
      EXPECT_EQ(row.text, want.text);
      EXPECT_EQ(std::vector<std::string>(row.fields.begin(), row.fields.end()), want.fields);
    }
    EXPECT_EQ(reader.next(&row, &error), CsvReader::Result::kEnd);
  }
}

TEST(CsvReader, AFileThatCannotBeReadIsAnErrorNotAnEnd) {
  const std::string text = "control_number\r\n1\r\n2\r\n3\r\n";
  for (uint64_t fail_at : {uint64_t{0}, uint64_t{5}, uint64_t{18}, uint64_t{text.size() - 1}}) {
    CsvReader reader(std::make_unique<TrickleFile>(text, 3, fail_at));
    const Outcome got = readAll(reader);
    EXPECT_FALSE(got.ok) << fail_at;
    EXPECT_NE(got.error.find("cannot be read: Input/output error"), std::string::npos)
        << fail_at << ": " << got.error;
  }
}

}  // namespace

// The records of the chunks a reader cuts the rest of its file into, each chunk read by a reader
// of its own and the readers taken in turn up to the first error.
Outcome readChunked(CsvReader& reader, size_t records_first, size_t least,
                    int most_lines = INT_MAX) {
  Outcome out;
  if (!readRecords(reader, &out, records_first)) return out;
  toolkit::CsvChunk chunk;
  bool last = false;
  while (!last && reader.nextChunk(&chunk, least, most_lines)) {
    last = chunk.last;
    CsvReader part(std::move(chunk));
    const Outcome got = readAll(part);
    out.records.insert(out.records.end(), got.records.begin(), got.records.end());
    if (!got.ok) {
      out.ok = false;
      out.error = got.error;
      return out;
    }
  }
  EXPECT_TRUE(last);
  EXPECT_FALSE(reader.nextChunk(&chunk, least));
  return out;
}

// Cut into chunks, a file gives what it gives read whole: the same records on the same lines,
// and the same first error (of the text, or of a read that fails) at the same line, whatever
// the chunks' size (in bytes or in lines) and the file's blocks. Cuts never fall inside
// quotes; text that is not CSV or a record too long for a chunk ends the cutting with the rest
// of the file as the last chunk.
TEST(CsvReader, ChunksGiveTheRecordsAndTheErrorOfTheWholeFile) {
  std::vector<std::string> texts = {
      "\xEF\xBB\xBF" "control_number,description\r\n00001,\"a, \"\"b\"\"\"\r\n\r\n2,x\r\n",
      "a,\"two\r\nlines\",\"\"\"\"\n\nb,,\r3,\"\"\r\nlast,without end",
      "1,\"lone\rcr\"\r\n,\r\n2,\"\r\n\"\r\n",
      "h\r\n1,\"never closed\r\n2,3\r\n4,5\r\n",
      "h\r\n1,2\r\n1,\"x\"y\r\n3,\"4\"\r\n",
      "h\r\n1,2\r\n1,a\"b\r\n\"3\",4\r\n5,6\r\n",
      "h\n\n\n1\n2\r\r3\r\n",
      "\xEF\xBB",
  };
  // Texts of the bytes that matter, at random (the same ones each run).
  uint32_t seed = 12345;
  const auto random = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int t = 0; t < 300; ++t) {
    static constexpr char kBytes[] = ",\"\r\nab\n,";
    std::string text;
    for (uint32_t n = random(80); n > 0; --n) text += kBytes[random(sizeof kBytes - 1)];
    texts.push_back(text);
  }
  // A long file: every row of the chunks is there, in order, on its line.
  std::string long_text = "a,b\r\n";
  for (int n = 0; n < 3000; ++n) {
    long_text += std::to_string(n) + (n % 7 == 0 ? ",\"x\r\ny\"\r\n" : ",\"\"\"q\"\"\"\n");
  }
  texts.push_back(long_text);
  for (const std::string& text : texts) {
    for (size_t step : {1, 3, 16, 4096}) {
      CsvReader whole(std::make_unique<TrickleFile>(text, step));
      const Outcome expected = readAll(whole);
      for (size_t least : {1, 2, 5, 16, 100, 65536}) {
        for (const int most_lines : {INT_MAX, 1, 40}) {
          for (size_t first : {0, 1}) {
            CsvReader reader(std::make_unique<TrickleFile>(text, step));
            expectSame(readChunked(reader, first, least, most_lines), expected,
                       "step " + std::to_string(step) + ", least " + std::to_string(least) +
                           ", lines " + std::to_string(most_lines) + ", first " +
                           std::to_string(first) + ": " + text.substr(0, 80));
            if (HasFailure()) return;
          }
        }
      }
    }
  }
  // A read that fails partway: the records before it and the failure, as read whole.
  for (uint64_t fail_at : {uint64_t{0}, uint64_t{7}, uint64_t{1000}, uint64_t{20000}}) {
    for (size_t least : {1, 64, 4096}) {
      CsvReader whole(std::make_unique<TrickleFile>(long_text, 512, fail_at));
      const Outcome expected = readAll(whole);
      ASSERT_FALSE(expected.ok);
      CsvReader reader(std::make_unique<TrickleFile>(long_text, 512, fail_at));
      expectSame(readChunked(reader, 1, least), expected,
                 "failing at " + std::to_string(fail_at) + ", least " + std::to_string(least));
    }
  }
}
