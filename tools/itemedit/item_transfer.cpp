#include "tools/itemedit/item_transfer.h"

#include <algorithm>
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
#include "toolkit/hand_over.h"
#include "toolkit/text_values.h"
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

// Rows onto the records they name (the item master's, or new ones), with the columns of the
// header.
class RowReader {
 public:
  // `look_up` false: the item master holds no item, so no row names one of its items.
  RowReader(const std::vector<size_t>& columns, common::ItemMaster& master, bool look_up,
            ImportReport* report)
      : columns_(columns),
        master_(master),
        look_up_(look_up),
        report_(report),
        lines_(kControlNumbers, 0) {
    for (size_t c = 0; c < columns_.size(); ++c) {
      if (columns_[c] == kControlColumn) control_column_ = c;
      column_fields_.push_back(&fields_[columns_[c]]);
    }
    problems_.resize(columns_.size());
  }

  // One row onto the record it names. False with problems added (or *status not ok). A second
  // row for one item is refused, naming both lines.
  bool read(const CsvRow& row, common::ItemRecord* item, uint32_t* existing,
            platform::Status* status);

 private:
  // The fields of a row that is not all printable ASCII, as code page 437 text (views_ a field
  // each, into the row where a field is printable ASCII and into converted_ where it had to be
  // converted). False with problems added.
  bool convert(const CsvRow& row);
  // A value of column c that the field does not take, told with the value as the row has it.
  void valueProblem(const CsvRow& row, size_t c, const std::string& problem) {
    report_->problem(lineProblem(row.line, fields_[columns_[c]].name + ": " + problem + " (\"" +
                                               std::string(row.fields[c]) + "\")"));
  }

  const std::span<const ItemField> fields_ = itemFields();
  const std::vector<size_t>& columns_;
  size_t control_column_ = 0;
  common::ItemMaster& master_;
  const bool look_up_;
  ImportReport* report_;
  std::vector<const ItemField*> column_fields_;  // the field of each column
  std::vector<FieldProblem> problems_;           // of each column of a row
  std::vector<int> lines_;
  std::vector<std::string> converted_;
  std::vector<std::string_view> views_;
};

bool RowReader::convert(const CsvRow& row) {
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
      report_->problem(lineProblem(row.line, fields_[columns_[c]].name + ": " + problem));
      ok = false;
      continue;
    }
    converted_[c] = std::move(*text);
    views_[c] = converted_[c];
  }
  return ok;
}

bool RowReader::read(const CsvRow& row, common::ItemRecord* item, uint32_t* existing,
                     platform::Status* status) {
  if (row.fields.size() != columns_.size()) {
    report_->problem(lineProblem(row.line, std::to_string(row.fields.size()) +
                                               " fields where the header has " +
                                               std::to_string(columns_.size())));
    return false;
  }
  // A row of printable ASCII alone (the bytes of its fields among them) is its code page 437
  // text already.
  const bool ascii = printableAscii(row.text);
  if (!ascii && !convert(row)) return false;
  const std::vector<std::string_view>& text = ascii ? row.fields : views_;
  // The control number first: it says which record the other columns go to.
  const size_t c = control_column_;
  common::ItemRecord key_only;
  const FieldProblem problem = putField(&key_only, fields_[kControlColumn], text[c]);
  if (problem != FieldProblem::kNone) {
    valueProblem(row, c, problemText(problem, fields_[kControlColumn], text[c]));
    return false;
  }
  if (!importableControl(text[c])) {
    valueProblem(row, c, "a control number is 1 to 5 digits");
    return false;
  }
  const std::string_view control(key_only.control_number.bytes.data(),
                                 common::item_record::kControlKeyLength);
  size_t number = 0;
  for (char digit : control) number = number * 10 + static_cast<size_t>(digit - '0');
  int& first = lines_[number % kControlNumbers];
  if (first != 0) {
    report_->problem(lineProblem(
        row.line, fields_[kControlColumn].name + ": " + std::string(control) + " is on line " +
                      std::to_string(first) + " already (one row an item)"));
    return false;
  }
  first = row.line;
  *existing = 0;
  if (look_up_) {
    *status = master_.findByControl(control, existing, item);
    if (!*status) return false;
  }
  if (*existing == 0) *item = key_only;
  if (putFields(item, column_fields_, text.data(), c, problems_.data()) == 0) return true;
  for (size_t k = 0; k < columns_.size(); ++k) {
    if (problems_[k] != FieldProblem::kNone) {
      valueProblem(row, k, problemText(problems_[k], *column_fields_[k], text[k]));
    }
  }
  return false;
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

// The rows after the header, a row at a time: each read, checked, and written into the unit
// (an update in place, a new item to the appender) while no row so far had a problem. A reader
// error ends them (*reader_failed, *error); so does a failure to write, as the status.
platform::Status readRows(CsvReader& reader, common::ItemMaster& master, RowReader& rows,
                          storage::IndexedFile::Appender& appender, ImportReport* report,
                          bool* reader_failed, std::string* error) {
  CsvRow row;
  platform::Status status;
  while (status) {
    const CsvReader::Result got = reader.next(&row, error);
    if (got == CsvReader::Result::kEnd) break;
    if (got == CsvReader::Result::kError) {
      *reader_failed = true;
      break;
    }
    common::ItemRecord item;
    uint32_t existing = 0;
    if (!rows.read(row, &item, &existing, &status)) {
      if (!status) break;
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

// The new items' records, a block of rows at a time.
using RecordBlock = std::vector<uint8_t>;
constexpr size_t kRowsABlock = 1024;
constexpr size_t kBlocksAhead = 4;

// readRows for an item master that holds no item, so that no row reads a file of the directory:
// the rows are read and checked on a thread of their own, which hands their records over a
// block at a time while no row so far had a problem, and this thread writes them into the unit
// meanwhile. What is told is what readRows tells: a failure to write ends it as though no row
// after the one it met had been read (their problems and a reader error go).
platform::Status readRowsApart(CsvReader& reader, RowReader& rows,
                               storage::IndexedFile::Appender& appender, ImportReport* report,
                               bool* reader_failed, std::string* error) {
  toolkit::HandOver<RecordBlock> blocks(kBlocksAhead);
  bool failed_to_read = false;
  std::string reader_error;
  std::thread reading([&] {
    CsvRow row;
    RecordBlock block;
    while (!blocks.stopped()) {
      const CsvReader::Result got = reader.next(&row, &reader_error);
      if (got == CsvReader::Result::kEnd) break;
      if (got == CsvReader::Result::kError) {
        failed_to_read = true;
        break;
      }
      common::ItemRecord item;
      uint32_t existing = 0;
      platform::Status looked_up;  // stays ok: no row is looked up
      if (!rows.read(row, &item, &existing, &looked_up)) continue;
      if (report->problem_count > 0) continue;  // keep reading rows to report them all
      if (block.empty()) block.reserve(kRowsABlock * common::item_record::kSize);
      block.resize(block.size() + common::item_record::kSize);
      common::encodeItem(item, block.data() + block.size() - common::item_record::kSize);
      if (block.size() == kRowsABlock * common::item_record::kSize) {
        if (!blocks.put(std::move(block))) break;
        block = RecordBlock();
      }
    }
    if (!block.empty()) blocks.put(std::move(block));
    blocks.close();
  });
  platform::Status status;
  for (RecordBlock block; status && blocks.take(&block);) {
    for (size_t at = 0; status && at < block.size(); at += common::item_record::kSize) {
      uint32_t n = 0;
      status = appender.add(block.data() + at, &n);
      ++report->added;
    }
  }
  blocks.stop();
  reading.join();
  if (!status) {
    report->problems.clear();
    report->problem_count = 0;
    return status;
  }
  *reader_failed = failed_to_read;
  *error = std::move(reader_error);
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
      return readerFailed(reader, error, report);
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
  RowReader rows(columns, master, look_up, report);
  // New items are appended through one appender: the indexes take them all at the end. No row
  // looks up an item a row before it added (a second row for one item is refused first).
  auto appender = std::make_unique<storage::IndexedFile::Appender>(master.file());
  status = appender->status();
  bool reader_failed = false;
  if (status) {
    status = look_up ? readRows(reader, master, rows, *appender, report, &reader_failed, &error)
                     : readRowsApart(reader, rows, *appender, report, &reader_failed, &error);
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
