#include "tools/itemedit/item_transfer.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "common/item_pass.h"
#include "common/suite_files.h"
#include "platform/cp437.h"
#include "storage/indexed_file.h"
#include "toolkit/csv.h"
#include "toolkit/text_values.h"
#include "tools/itemedit/item_fields.h"

namespace itemedit {

namespace {

using toolkit::appendCsvRecord;
using toolkit::CsvReader;
using toolkit::CsvRecord;
using toolkit::lineProblem;

constexpr size_t kControlColumn = 0;  // the table's first field is the control number

// The columns of the header: for each column the field it names. False with problems added.
bool readHeader(const CsvRecord& header, std::vector<size_t>* columns, ImportReport* report) {
  const auto fields = itemFields();
  std::map<std::string, size_t> by_name;
  for (size_t i = 0; i < fields.size(); ++i) by_name[fields[i].name] = i;
  std::map<size_t, bool> seen;
  const size_t before = report->problem_count;
  for (const std::string& name : header.fields) {
    auto found = by_name.find(name);
    if (found == by_name.end()) {
      report->problem(lineProblem(header.line, "unknown column \"" + name + "\""));
      continue;
    }
    if (seen[found->second]) {
      report->problem(lineProblem(header.line, "column \"" + name + "\" named twice"));
    }
    seen[found->second] = true;
    columns->push_back(found->second);
  }
  if (!seen[kControlColumn]) {
    report->problem(lineProblem(header.line, "no \"" + fields[kControlColumn].name + "\" column"));
  }
  return report->problem_count == before;
}

// An imported control number is 1 to 5 digits: it names an item and nothing else.
bool importableControl(std::string_view text) {
  const std::string_view digits = toolkit::trimBlanks(text);
  if (digits.empty() || digits.size() > 5) return false;
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The line of the row that named each control number so far (0: none yet), by the number: an
// imported control number is 1 to 5 digits.
using RowLines = std::vector<int>;
constexpr size_t kControlNumbers = 100000;

// A row's fields as code page 437 text, kept from row to row: `views` a field each, pointing at
// the row's own text where it is printable ASCII (the same bytes) and into `converted` where it
// had to be converted.
struct RowTexts {
  std::vector<std::string> converted;
  std::vector<std::string_view> views;
};

bool printableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// One row onto the record it names (the item master's, or a new one). False with problems
// added. `lines` holds the line of each control number the rows before named: a second row for
// one item is refused, naming both lines.
bool readRow(const CsvRecord& row, const std::vector<size_t>& columns, common::ItemMaster& master,
             RowLines* lines, RowTexts* texts, common::ItemRecord* item, uint32_t* existing,
             platform::Status* status, ImportReport* report) {
  const auto fields = itemFields();
  if (row.fields.size() != columns.size()) {
    report->problem(lineProblem(row.line, std::to_string(row.fields.size()) +
                                              " fields where the header has " +
                                              std::to_string(columns.size())));
    return false;
  }
  texts->converted.resize(columns.size());
  texts->views.resize(columns.size());
  bool ok = true;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (printableAscii(row.fields[c])) {
      texts->views[c] = row.fields[c];
      continue;
    }
    std::string problem;
    std::optional<std::string> text = platform::utf8ToCp437(row.fields[c], &problem);
    if (!text) {
      report->problem(lineProblem(row.line, fields[columns[c]].name + ": " + problem));
      ok = false;
      continue;
    }
    texts->converted[c] = std::move(*text);
    texts->views[c] = texts->converted[c];
  }
  if (!ok) return false;
  const std::vector<std::string_view>& text = texts->views;
  // A value of column c that the field does not take, told with the value as the row has it.
  auto valueProblem = [&](size_t c, const std::string& problem) {
    report->problem(lineProblem(
        row.line, fields[columns[c]].name + ": " + problem + " (\"" + row.fields[c] + "\")"));
  };
  // The control number first: it says which record the other columns go to.
  common::ItemRecord key_only;
  std::string control;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c] != kControlColumn) continue;
    std::string problem = setField(&key_only, fields[kControlColumn], text[c]);
    if (problem.empty() && !importableControl(text[c])) {
      problem = "a control number is 1 to 5 digits";
    }
    if (!problem.empty()) {
      valueProblem(c, problem);
      return false;
    }
    control = key_only.controlKey();
    int& first = (*lines)[std::stoul(control) % kControlNumbers];
    if (first != 0) {
      report->problem(lineProblem(row.line, fields[kControlColumn].name + ": " + control +
                                                " is on line " + std::to_string(first) +
                                                " already (one row an item)"));
      return false;
    }
    first = row.line;
  }
  *status = master.findByControl(control, existing, item);
  if (!*status) return false;
  if (*existing == 0) *item = key_only;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c] == kControlColumn) continue;
    const std::string problem = setField(item, fields[columns[c]], text[c]);
    if (!problem.empty()) {
      valueProblem(c, problem);
      ok = false;
    }
  }
  return ok;
}

// The reader's error: a file that cannot be read is told as that failure alone (the problems of
// the rows before it go); text that is not CSV as a problem at its line.
platform::Status readerFailed(const CsvReader& reader, const std::string& error,
                        ImportReport* report) {
  if (!reader.readStatus()) {
    report->problems.clear();
    report->problem_count = 0;
    report->unreadable = true;
    return reader.readStatus();
  }
  report->problem(error);
  return platform::Status::Error("the file is not a CSV file");
}

}  // namespace

platform::Status exportItems(storage::DataDirectory& dir, common::ItemMaster& master,
                             const std::string& path, int* count) {
  *count = 0;
  if (common::isSuiteFileName(path)) {
    return platform::Status::Error("a file of the suite is never replaced by an export");
  }
  platform::Status status;
  std::unique_ptr<platform::AtomicFileWriter> file =
      platform::AtomicFileWriter::open(path, &status);
  if (!file) return status;
  const auto fields = itemFields();
  std::vector<std::string> row;
  for (const ItemField& f : fields) row.push_back(f.name);
  std::string out;
  appendCsvRecord(row, &out);
  status = common::forEachLiveItem(
      dir, master, [&](uint32_t, const common::ItemRecord& item) -> platform::Status {
        for (size_t i = 0; i < fields.size(); ++i) {
          row[i] = platform::cp437ToUtf8(fieldText(item, fields[i], false));
        }
        appendCsvRecord(row, &out);
        ++*count;
        if (out.size() < platform::AtomicFileWriter::kBlockBytes) return platform::Status::Ok();
        platform::Status written = file->append(out);
        out.clear();
        return written;
      });
  if (status) status = file->append(out);
  if (!status) return status;
  return file->commit();
}

platform::Status importItems(storage::DataDirectory& dir, common::ItemMaster& master,
                             CsvReader& reader, ImportReport* report) {
  CsvRecord record;
  std::string error;
  switch (reader.next(&record, &error)) {
    case CsvReader::Result::kError:
      return readerFailed(reader, error, report);
    case CsvReader::Result::kEnd:
      report->problem(lineProblem(1, "no header"));
      return platform::Status::Error("the file is empty");
    case CsvReader::Result::kRecord:
      break;
  }
  std::vector<size_t> columns;
  if (!readHeader(record, &columns, report)) {
    return platform::Status::Error("the header is wrong");
  }
  platform::Status status = dir.begin();
  if (!status) return status;
  RowLines lines(kControlNumbers, 0);
  RowTexts texts;
  // New items are appended through one appender: the indexes take them all at the end. No row
  // looks up an item a row before it added (a second row for one item is refused first).
  auto appender = std::make_unique<storage::IndexedFile::Appender>(master.file());
  status = appender->status();
  bool reader_failed = false;
  while (status) {
    const CsvReader::Result got = reader.next(&record, &error);
    if (got == CsvReader::Result::kEnd) break;
    if (got == CsvReader::Result::kError) {
      reader_failed = true;
      break;
    }
    common::ItemRecord item;
    uint32_t existing = 0;
    if (!readRow(record, columns, master, &lines, &texts, &item, &existing, &status, report)) {
      if (!status) break;
      continue;
    }
    if (report->problem_count > 0) continue;  // keep reading rows to report them all
    if (existing != 0) {
      status = master.write(existing, item);
      ++report->updated;
    } else {
      uint32_t n = 0;
      status = appender->add(common::encodeItem(item).data(), &n);
      ++report->added;
    }
    if (!status) break;
  }
  if (status && report->problem_count == 0 && !reader_failed) status = appender->finish();
  appender.reset();  // rolls its level back when it did not finish
  if (!status || report->problem_count > 0 || reader_failed) {
    dir.rollback();
    report->added = report->updated = 0;
    if (!status) return status;
    if (reader_failed) return readerFailed(reader, error, report);
    const size_t count = report->problem_count;
    return platform::Status::Error(
        std::to_string(count) + (count == 1 ? " wrong value" : " wrong values") + " in the file");
  }
  return dir.commit();
}

}  // namespace itemedit
