// CSV text as RFC 4180 has it: records of comma-separated fields ending in CRLF; a field that
// holds a comma, a double quote or a line break is enclosed in double quotes, and a double quote
// inside it is doubled. Reading also takes LF line ends, a last record without a line end and a
// UTF-8 byte order mark at the start; empty lines are skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

struct CsvRecord {
  int line = 0;  // the line of the file where the record starts (from 1)
  std::vector<std::string> fields;
};

// Splits `text` into records. False with *error ("line 7: ...") for a quote that is never
// closed or stray characters after a closing quote.
bool parseCsv(std::string_view text, std::vector<CsvRecord>* records, std::string* error);

// One record: the fields, quoted where needed, joined by commas, then CRLF.
std::string csvRecord(const std::vector<std::string>& fields);

// How a problem at a line of the file is told: "line 7: what".
std::string lineProblem(int line, const std::string& what);

}  // namespace toolkit
