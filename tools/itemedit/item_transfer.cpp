#include "tools/itemedit/item_transfer.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <thread>

#include "common/item_pass.h"
#include "common/suite_files.h"
#include "platform/cp437.h"
#include "storage/indexed_file.h"
#include "toolkit/csv.h"
#include "toolkit/text_values.h"
#include "toolkit/work_in_order.h"
#include "tools/itemedit/item_fields.h"

namespace itemedit {

namespace {

using toolkit::appendCsvRecord;
using toolkit::CsvReader;
using toolkit::CsvRow;
using toolkit::lineProblem;

constexpr size_t kControlColumn = 0;  // the table's first field is the control number

// The columns of the header: for each column the field it names. False with problems added.
bool readHeader(const CsvRow& header, std::vector<size_t>* columns, ImportReport* report) {
  const auto fields = itemFields();
  std::map<std::string, size_t, std::less<>> by_name;
  for (size_t i = 0; i < fields.size(); ++i) by_name[fields[i].name] = i;
  std::map<size_t, bool> seen;
  const size_t before = report->problem_count;
  for (const std::string_view name : header.fields) {
    auto found = by_name.find(name);
    if (found == by_name.end()) {
      report->problem(lineProblem(header.line, "unknown column \"" + std::string(name) + "\""));
      continue;
    }
    if (seen[found->second]) {
      report->problem(lineProblem(header.line, "column \"" + std::string(name) + "\" named twice"));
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

// An imported control number is 1 to 5 digits: the line of the row that named each so far (0:
// none yet), by the number.
constexpr size_t kControlNumbers = 100000;

bool printableAscii(std::string_view text) {
  // Every byte looked at, without a branch each (a row's bytes at once, by the vector).
  unsigned char outside = 0;
  for (const char c : text) outside |= static_cast<unsigned char>(c - 0x20) >= 0x5F;
  return outside == 0;
}

// What a row alone tells, with the columns of the header: its fields as code page 437 text,
// its control number and its values. Each problem is added to *problems with its line.
class RowChecker {
 public:
  explicit RowChecker(const std::vector<size_t>& columns) : columns_(columns) {
    for (size_t c = 0; c < columns_.size(); ++c) {
      if (columns_[c] == kControlColumn) control_column_ = c;
      column_fields_.push_back(&fields_[columns_[c]]);
    }
    problems_.resize(columns_.size());
  }

  // The row's control number into *number and a record of it alone into *key_only. False with
  // problems added when the row is refused before (its fields are not those of the header, a
  // text has no code page 437 form, the control number is wrong).
  bool control(const CsvRow& row, common::ItemRecord* key_only, size_t* number,
               std::vector<std::string>* problems);
  // The row's other values onto *item. False with problems added. REQUIRES: control(row) true.
  bool values(const CsvRow& row, common::ItemRecord* item, std::vector<std::string>* problems);

 private:
  // The fields of a row that is not all printable ASCII, as code page 437 text (views_ a field
  // each, into the row where a field is printable ASCII and into converted_ where it had to be
  // converted). False with problems added.
  bool convert(const CsvRow& row, std::vector<std::string>* problems);
  // A value of column c that the field does not take, told with the value as the row has it.
  std::string valueProblem(const CsvRow& row, size_t c, const std::string& problem) const {
    return lineProblem(row.line, fields_[columns_[c]].name + ": " + problem + " (\"" +
                                     std::string(row.fields[c]) + "\")");
  }

  const std::span<const ItemField> fields_ = itemFields();
  const std::vector<size_t>& columns_;
  size_t control_column_ = 0;
  std::vector<const ItemField*> column_fields_;  // the field of each column
  std::vector<FieldProblem> problems_;           // of each column of a row
  std::vector<std::string> converted_;
  std::vector<std::string_view> views_;
  const std::vector<std::string_view>* text_ = nullptr;  // of the row: its fields or views_
};

bool RowChecker::convert(const CsvRow& row, std::vector<std::string>* problems) {
  converted_.resize(columns_.size());
  views_.resize(columns_.size());
  bool ok = true;
  for (size_t c = 0; c < columns_.size(); ++c) {
    if (printableAscii(row.fields[c])) {
      views_[c] = row.fields[c];
      continue;
    }
    std::string problem;
    std::optional<std::string> text = platform::utf8ToCp437(std::string(row.fields[c]), &problem);
    if (!text) {
      problems->push_back(lineProblem(row.line, fields_[columns_[c]].name + ": " + problem));
      ok = false;
      continue;
    }
    converted_[c] = std::move(*text);
    views_[c] = converted_[c];
  }
  return ok;
}

bool RowChecker::control(const CsvRow& row, common::ItemRecord* key_only, size_t* number,
                         std::vector<std::string>* problems) {
  if (row.fields.size() != columns_.size()) {
    problems->push_back(lineProblem(row.line, std::to_string(row.fields.size()) +
                                                  " fields where the header has " +
                                                  std::to_string(columns_.size())));
    return false;
  }
  // A row of printable ASCII alone (the bytes of its fields among them) is its code page 437
  // text already.
  const bool ascii = printableAscii(row.text);
  if (!ascii && !convert(row, problems)) return false;
  text_ = ascii ? &row.fields : &views_;
  // The control number first: it says which record the other columns go to.
  const size_t c = control_column_;
  const std::string_view text = (*text_)[c];
  const FieldProblem problem = putField(key_only, fields_[kControlColumn], text);
  if (problem != FieldProblem::kNone) {
    problems->push_back(valueProblem(row, c, problemText(problem, fields_[kControlColumn], text)));
    return false;
  }
  if (!importableControl(text)) {
    problems->push_back(valueProblem(row, c, "a control number is 1 to 5 digits"));
    return false;
  }
  *number = 0;
  for (size_t i = 0; i < common::item_record::kControlKeyLength; ++i) {
    *number = *number * 10 + static_cast<size_t>(key_only->control_number.bytes[i] - '0');
  }
  return true;
}

bool RowChecker::values(const CsvRow& row, common::ItemRecord* item,
                        std::vector<std::string>* problems) {
  const std::vector<std::string_view>& text = *text_;
  if (putFields(item, column_fields_, text.data(), control_column_, problems_.data()) == 0) {
    return true;
  }
  for (size_t k = 0; k < columns_.size(); ++k) {
    if (problems_[k] != FieldProblem::kNone) {
      problems->push_back(
          valueProblem(row, k, problemText(problems_[k], *column_fields_[k], text[k])));
    }
  }
  return false;
}

// The rows of one file, in its order: a second row for one item is refused, naming both lines.
class SeenControls {
 public:
  SeenControls() : lines_(kControlNumbers, 0) {}
  // True when `number` is new (it is taken for `line` then); else false, with the problem.
  bool take(size_t number, int line, std::string* problem) {
    int& first = lines_[number % kControlNumbers];
    if (first == 0) {
      first = line;
      return true;
    }
    char control[8];
    std::snprintf(control, sizeof control, "%05zu", number % kControlNumbers);
    *problem = lineProblem(line, itemFields()[kControlColumn].name + ": " + control +
                                     " is on line " + std::to_string(first) +
                                     " already (one row an item)");
    return false;
  }

 private:
  std::vector<int> lines_;
};

// The reader's error: a file that cannot be read is told as that failure alone (the problems of
// the rows before it go); text that is not CSV as a problem at its line.
platform::Status readerFailed(const platform::Status& read_status, const std::string& error,
                              ImportReport* report) {
  if (!read_status) {
    report->problems.clear();
    report->problem_count = 0;
    report->unreadable = true;
    return read_status;
  }
  report->problem(error);
  return platform::Status::Error("the file is not a CSV file");
}

void tell(std::vector<std::string>* problems, ImportReport* report) {
  for (std::string& problem : *problems) report->problem(std::move(problem));
  problems->clear();
}

// The rows after the header, a row at a time: each read, checked, and written into the unit
// (an update in place, a new item to the appender) while no row so far had a problem. A reader
// error ends them (*read_status, *error); so does a failure to write, as the status.
platform::Status readRows(CsvReader& reader, common::ItemMaster& master,
                          const std::vector<size_t>& columns,
                          storage::IndexedFile::Appender& appender, ImportReport* report,
                          bool* reader_failed, platform::Status* read_status, std::string* error) {
  RowChecker checker(columns);
  SeenControls seen;
  std::vector<std::string> problems;
  CsvRow row;
  platform::Status status;
  while (status) {
    const CsvReader::Result got = reader.next(&row, error);
    if (got == CsvReader::Result::kEnd) break;
    if (got == CsvReader::Result::kError) {
      *reader_failed = true;
      *read_status = reader.readStatus();
      break;
    }
    common::ItemRecord key_only, item;
    size_t number = 0;
    std::string repeated;
    if (!checker.control(row, &key_only, &number, &problems)) {
      tell(&problems, report);
      continue;
    }
    if (!seen.take(number, row.line, &repeated)) {
      report->problem(std::move(repeated));
      continue;
    }
    const std::string_view control(key_only.control_number.bytes.data(),
                                   common::item_record::kControlKeyLength);
    uint32_t existing = 0;
    status = master.findByControl(control, &existing, &item);
    if (!status) break;
    if (existing == 0) item = key_only;
    if (!checker.values(row, &item, &problems)) {
      tell(&problems, report);
      continue;
    }
    if (report->problem_count > 0) continue;  // keep reading rows to report them all
    if (existing != 0) {
      status = master.write(existing, item);
      ++report->updated;
    } else {
      uint32_t n = 0;
      status = appender.add(common::encodeItem(item).data(), &n);
      ++report->added;
    }
  }
  return status;
}

// The rows are cut into chunks of whole records (a block of the file, or fewer lines: a
// chunk's records stay a few megabytes however short its rows), each checked on one of a few
// threads: up to four, leaving two processors to the cutting and the writing.
constexpr size_t kMostCheckingThreads = 4;
constexpr int kChunkLines = 1024;

size_t checkingThreads() {
  const size_t processors = std::thread::hardware_concurrency();
  return std::clamp<size_t>(processors > 2 ? processors - 2 : 1, 1, kMostCheckingThreads);
}

// A chunk of the rows, checked apart from the others: what readRows would tell of each row but
// whether its control number came before.
struct CheckedRow {
  int line;
  int32_t control;    // the control number, or -1: the row was refused before it was known
  uint32_t problems;  // how many it has
  uint32_t told;      // of them, those whose words are kept (the first ones, in turn)
};
struct CheckedChunk {
  std::vector<CheckedRow> rows;
  // The words of the problems the report may keep: a problem beyond the first kProblemsKept of
  // the rows before it, each row's first counted once (a second row for an item tells that
  // alone), can never be one the report keeps, so its words are not held.
  std::vector<std::string> problems;
  // The records of the rows whose values all went in (no problem and a control number), in
  // turn.
  std::vector<uint8_t> records;
  // The chunk's reader met an error after its rows (error; read_status not ok: the file could
  // not be read).
  bool reader_failed = false;
  std::string error;
  platform::Status read_status;
};

CheckedChunk checkChunk(toolkit::CsvChunk& chunk, const std::vector<size_t>& columns) {
  CheckedChunk out;
  CsvReader reader(std::move(chunk));
  RowChecker checker(columns);
  out.records.reserve(size_t{kChunkLines} * common::item_record::kSize);
  CsvRow row;
  size_t before_rows = 0;  // problems of the rows so far that the report certainly counts
  for (;;) {
    const CsvReader::Result got = reader.next(&row, &out.error);
    if (got == CsvReader::Result::kEnd) break;
    if (got == CsvReader::Result::kError) {
      out.reader_failed = true;
      out.read_status = reader.readStatus();
      break;
    }
    const size_t before = out.problems.size();
    common::ItemRecord item;
    size_t number = 0;
    int32_t control = -1;
    if (checker.control(row, &item, &number, &out.problems)) {
      control = static_cast<int32_t>(number);
      if (checker.values(row, &item, &out.problems)) {
        out.records.resize(out.records.size() + common::item_record::kSize);
        common::encodeItem(item, out.records.data() + out.records.size() -
                                     common::item_record::kSize);
      }
    }
    const size_t problems = out.problems.size() - before;
    constexpr size_t kKept = ImportReport::kProblemsKept;
    const size_t told = std::min(problems, kKept - std::min(kKept, before_rows));
    out.problems.resize(before + told);
    before_rows += control < 0 ? problems : std::min<size_t>(problems, 1);
    out.rows.push_back({row.line, control, static_cast<uint32_t>(problems),
                        static_cast<uint32_t>(told)});
  }
  return out;
}

// readRows for an item master that holds no item, so that no row reads a file of the directory:
// the rows are cut into chunks on a thread of their own and checked on a few more, and this
// thread takes the chunks in the file's order, tells their problems, refuses the second row of
// an item and writes the records into the unit while no row so far had a problem. What is told
// is what readRows tells: a failure to write ends it as though no row after the one it met had
// been read (their problems and a reader error go).
platform::Status readRowsApart(CsvReader& reader, const std::vector<size_t>& columns,
                               storage::IndexedFile::Appender& appender, ImportReport* report,
                               bool* reader_failed, platform::Status* read_status,
                               std::string* error) {
  const size_t threads = checkingThreads();
  toolkit::WorkInOrder<toolkit::CsvChunk, CheckedChunk> checking(
      threads, 2 * threads + 2,
      [&columns](toolkit::CsvChunk& chunk) { return checkChunk(chunk, columns); });
  std::thread cutting([&] {
    toolkit::CsvChunk chunk;
    while (reader.nextChunk(&chunk, CsvReader::kBlockBytes, kChunkLines)) {
      const bool last = chunk.last;
      if (!checking.put(std::move(chunk)) || last) break;
    }
    checking.close();
  });
  SeenControls seen;
  platform::Status status;
  for (CheckedChunk chunk; status && checking.take(&chunk);) {
    size_t problem = 0, record = 0;
    size_t to_append = 0;  // the chunk's records of the rows before its first problem
    std::string repeated;
    for (const CheckedRow& row : chunk.rows) {
      const size_t first = problem;
      problem += row.told;
      if (row.control >= 0 && !seen.take(static_cast<size_t>(row.control), row.line, &repeated)) {
        report->problem(std::move(repeated));  // its values are not looked at
        record += row.problems == 0 ? 1 : 0;
        continue;
      }
      for (size_t p = first; p < problem; ++p) report->problem(std::move(chunk.problems[p]));
      report->problem_count += row.problems - row.told;  // none of them kept
      if (row.control < 0 || row.problems > 0) continue;
      ++record;
      if (report->problem_count > 0) continue;  // keep reading rows to report them all
      to_append = record;
    }
    // Written together: a problem told between them writes nothing.
    if (to_append > 0) {
      status = appender.addMany(chunk.records.data(), static_cast<uint32_t>(to_append));
      report->added += static_cast<int>(to_append);
    }
    if (status && chunk.reader_failed) {
      *reader_failed = true;
      *read_status = std::move(chunk.read_status);
      *error = std::move(chunk.error);
      break;
    }
  }
  checking.stop();
  cutting.join();
  if (!status) {
    report->problems.clear();
    report->problem_count = 0;
  }
  return status;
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
  CsvRow row;
  std::string error;
  switch (reader.next(&row, &error)) {
    case CsvReader::Result::kError:
      return readerFailed(reader.readStatus(), error, report);
    case CsvReader::Result::kEnd:
      report->problem(lineProblem(1, "no header"));
      return platform::Status::Error("the file is empty");
    case CsvReader::Result::kRecord:
      break;
  }
  std::vector<size_t> columns;
  if (!readHeader(row, &columns, report)) {
    return platform::Status::Error("the header is wrong");
  }
  platform::Status status = dir.begin();
  if (!status) return status;
  // An item master that holds no record and no control number entry at the unit's start finds
  // no row's item: the rows are not looked up (a second row for one item is refused by its line
  // alone). Where either cannot be read, the rows look up as always and meet that.
  uint32_t count = 0, first_entry = 0;
  const bool look_up = !(master.file().recordCount(&count) && count == 0 &&
                         master.byControl().first(&first_entry) && first_entry == 0);
  // New items are appended through one appender: the indexes take them all at the end. No row
  // looks up an item a row before it added (a second row for one item is refused first).
  auto appender = std::make_unique<storage::IndexedFile::Appender>(master.file());
  status = appender->status();
  bool reader_failed = false;
  platform::Status read_status;
  if (status) {
    status = look_up ? readRows(reader, master, columns, *appender, report, &reader_failed,
                                &read_status, &error)
                     : readRowsApart(reader, columns, *appender, report, &reader_failed,
                                     &read_status, &error);
  }
  if (status && report->problem_count == 0 && !reader_failed) status = appender->finish();
  appender.reset();  // rolls its level back when it did not finish
  if (!status || report->problem_count > 0 || reader_failed) {
    dir.rollback();
    report->added = report->updated = 0;
    if (!status) return status;
    if (reader_failed) return readerFailed(read_status, error, report);
    const size_t count = report->problem_count;
    return platform::Status::Error(
        std::to_string(count) + (count == 1 ? " wrong value" : " wrong values") + " in the file");
  }
  return dir.commit();
}

}  // namespace itemedit
