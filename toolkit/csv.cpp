#include "toolkit/csv.h"

namespace toolkit {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

bool parseCsv(std::string_view text, std::vector<CsvRecord>* records, std::string* error) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  size_t pos = 0;
  int line = 1;
  // Steps over one line end (CRLF, LF or a lone CR) at pos.
  auto skipLineEnd = [&] {
    if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
    ++pos;
    ++line;
  };
  while (pos < text.size()) {
    if (isLineEnd(text[pos])) {  // an empty line
      skipLineEnd();
      continue;
    }
    CsvRecord record;
    record.line = line;
    for (;;) {
      std::string field;
      if (pos < text.size() && text[pos] == '"') {
        const int opened = line;
        ++pos;
        for (;;) {
          if (pos == text.size()) {
            *error = lineProblem(opened, "a quoted field is never closed");
            return false;
          }
          const char c = text[pos];
          if (c == '"') {
            if (pos + 1 < text.size() && text[pos + 1] == '"') {
              field += '"';
              pos += 2;
              continue;
            }
            ++pos;
            break;
          }
          if (c == '\n' || (c == '\r' && !(pos + 1 < text.size() && text[pos + 1] == '\n'))) {
            ++line;
          }
          field += c;
          ++pos;
        }
        if (pos < text.size() && text[pos] != ',' && !isLineEnd(text[pos])) {
          *error = lineProblem(line, "characters after the closing quote of a field");
          return false;
        }
      } else {
        while (pos < text.size() && text[pos] != ',' && !isLineEnd(text[pos])) {
          if (text[pos] == '"') {
            *error = lineProblem(line, "a quote inside a field that does not start with one");
            return false;
          }
          field += text[pos++];
        }
      }
      record.fields.push_back(std::move(field));
      if (pos < text.size() && text[pos] == ',') {
        ++pos;
        continue;
      }
      break;
    }
    if (pos < text.size()) skipLineEnd();
    records->push_back(std::move(record));
  }
  return true;
}

std::string csvRecord(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& f = fields[i];
    if (f.find_first_of(",\"\r\n") == std::string::npos) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += "\r\n";
  return out;
}

std::string lineProblem(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

}  // namespace toolkit
