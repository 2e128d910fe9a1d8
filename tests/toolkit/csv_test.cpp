// The CSV reader and writer shared by the programs that load and write spreadsheets: the line of
// every record as the user's editor numbers it, the forms spreadsheets write (byte order mark,
// CRLF, quoted fields), and the refusals with their line.
#include "toolkit/csv.h"

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::pair<int, std::vector<std::string>>>;  // line, fields

// Parses text that must be accepted and returns comparable rows. EXPECT is used because ASSERT
// needs a void function, so after a refusal the test goes on with the records read so far.
Rows parsed(std::string_view text) {
  std::vector<toolkit::CsvRecord> records;
  std::string error;
  EXPECT_TRUE(toolkit::parseCsv(text, &records, &error)) << error;
  Rows rows;
  for (const auto& r : records) rows.push_back({r.line, r.fields});
  return rows;
}

TEST(Csv, RecordsAndTheLinesTheyStartOn) {
  struct Case {
    const char* what;
    std::string text;
    Rows rows;
  };
  const Case cases[] = {
      {"CRLF with a byte order mark",
       "\xEF\xBB\xBF"
       "a,b\r\n1,2\r\n",
       {{1, {"a", "b"}}, {2, {"1", "2"}}}},
      {"LF, no line end at the end", "a,b\n1,2", {{1, {"a", "b"}}, {2, {"1", "2"}}}},
      {"a lone CR", "a\r1\r", {{1, {"a"}}, {2, {"1"}}}},
      {"empty lines are skipped but counted", "a\r\n\r\n\n1\r\n", {{1, {"a"}}, {4, {"1"}}}},
      {"empty fields", ",x,\r\n", {{1, {"", "x", ""}}}},
      {"quoted comma, doubled quote",
       "\"1,5\",\"say \"\"hi\"\"\"\r\n",
       {{1, {"1,5", "say \"hi\""}}}},
      {"a line break inside quotes moves the next record down",
       "\"two\r\nlines\",x\r\nnext\r\n",
       {{1, {"two\r\nlines", "x"}}, {3, {"next"}}}},
      {"an empty quoted field", "\"\",a\n", {{1, {"", "a"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parsed(c.text), c.rows);
  }
}

TEST(Csv, BrokenQuotesAreRefusedWithTheirLine) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"a\r\n\"never closed,\r\nb\r\n", "line 2: a quoted field is never closed"},
      {"a\r\nb\r\n\"x\"y,z\r\n", "line 3: characters after the closing quote of a field"},
      {"a\nb\"c\n", "line 2: a quote inside a field that does not start with one"},
      {"\"one\ntwo\"x\n", "line 2: characters after the closing quote of a field"},
  };
  for (const Case& c : cases) {
    std::vector<toolkit::CsvRecord> records;
    std::string error;
    EXPECT_FALSE(toolkit::parseCsv(c.text, &records, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(Csv, WrittenRecordsQuoteOnlyWhatNeedsItAndReadBackTheSame) {
  const std::vector<std::string> fields = {"plain", "1,5", "say \"hi\"", "two\r\nlines", "", "é"};
  const std::string line = toolkit::csvRecord(fields);
  EXPECT_EQ(line, "plain,\"1,5\",\"say \"\"hi\"\"\",\"two\r\nlines\",,é\r\n");
  EXPECT_EQ(parsed(line + line), (Rows{{1, fields}, {3, fields}}));
}

}  // namespace
