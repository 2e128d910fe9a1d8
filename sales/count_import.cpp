/*
 * Loads counted quantities from a CSV file into a store's sales file, as one unit that is kept
 * whole or rolled back. The header is checked first and tells which column names the item; then
 * each row is matched to an item, checked against the stock on hand and entered in the item's
 * sales line. A row's problem goes into the report and does not stop the reading, but from then on
 * rows are only checked, not written. A failure of the files or malformed CSV stops the load at
 * once.
 */
#include "sales/count_import.h"

#include <map>
#include <memory>
#include <optional>

#include "common/item_master.h"
#include "common/sales_count.h"
#include "platform/cp437.h"
#include "toolkit/csv.h"
#include "toolkit/text_values.h"

namespace tillin {

namespace {

using platform::Status;
using toolkit::CsvRecord;
using toolkit::lineProblem;

constexpr char kControlColumn[] = "control_number";
constexpr char kStockColumn[] = "stock_number";
constexpr char kCountColumn[] = "count";

constexpr int kControlDigits = 5;
constexpr size_t kStockChars = 11;

// Which column holds what.
struct Columns {
  // The fields item and count are positions in a row, and width is the header's field count, which
  // each row has to match before those positions are used.
  bool by_stock = false;
  size_t item = 0, count = 0, width = 0;
};

// Adds every header problem before giving up, so the user sees them together: "count,count" gives
// two, the repeated column and the missing item column. The columns are filled in only when the
// problem count has not grown.
bool readHeader(const CsvRecord& header, Columns* columns, ProblemList* refused) {
  std::optional<size_t> control, stock, count;
  const size_t before = refused->count;
  for (size_t i = 0; i < header.fields.size(); ++i) {
    const std::string& name = header.fields[i];
    std::optional<size_t>* slot = name == kControlColumn ? &control
                                  : name == kStockColumn ? &stock
                                  : name == kCountColumn ? &count
                                                         : nullptr;
    if (slot == nullptr) {
      refused->add(lineProblem(header.line, "unknown column \"" + name + "\""));
    } else if (slot->has_value()) {
      refused->add(lineProblem(header.line, "column \"" + name + "\" named twice"));
    } else {
      *slot = i;
    }
  }
  if (control && stock) {
    refused->add(lineProblem(header.line,
                             "name the items by control_number or by stock_number, not by both"));
  } else if (!control && !stock) {
    refused->add(lineProblem(header.line, "no \"control_number\" or \"stock_number\" column"));
  }
  if (!count) refused->add(lineProblem(header.line, "no \"count\" column"));
  if (refused->count != before) return false;
  columns->by_stock = stock.has_value();
  columns->item = stock ? *stock : *control;
  columns->count = *count;
  columns->width = header.fields.size();
  return true;
}

// The count of a row: digits only, 0 to 32767.
std::optional<int32_t> countOf(std::string_view text) {
  text = toolkit::trimBlanks(text);
  // Six digits reach at most 999999, so the conversion below cannot overflow 32 bits. Leading
  // zeros count towards the limit: "000012" is 12, but "0000012" is refused.
  if (text.empty() || text.size() > 6) return std::nullopt;
  for (char c : text) {
    if (!toolkit::isDecimalDigit(c)) return std::nullopt;
  }
  const int32_t count = toolkit::decimalValue(text);
  if (count > common::kMaxLineCount) return std::nullopt;
  return count;
}

// Loads one row inside the unit. False with the row's problem added to `report`; *status tells
// a failure of the files (the load stops then).
class Loader {
 public:
  Loader(common::ItemMaster& master, common::SalesFile& sales, int store, bool accept_above,
         CountReport* report)
      : master_(master),
        sales_(sales),
        store_(store),
        accept_above_(accept_above),
        report_(report) {}

  // Checks run from the row's shape to its item, its count, a repeated item and the stock on hand,
  // and stop at the first problem, so a row adds at most one entry to the report's lists.
  Status row(const CsvRecord& row, const Columns& columns) {
    if (row.fields.size() != columns.width) {
      return refuse(row, std::to_string(row.fields.size()) + " fields where the header has " +
                             std::to_string(columns.width));
    }
    uint32_t n = 0;
    common::ItemRecord item;
    // An OK status with n still 0 means findItem has already refused the row; a failed status ends
    // the load.
    if (Status status = findItem(row, columns, &n, &item); !status || n == 0) return status;
    const std::optional<int32_t> count = countOf(row.fields[columns.count]);
    if (!count) {
      return refuse(row,
                    "count \"" + row.fields[columns.count] + "\" is not a number from 0 to 32767");
    }
    // Keyed by record number, not by the text given, so two spellings of one item still collide. A
    // row refused earlier for its count is not remembered, so a later good row for the same item
    // is not called a repeat.
    const auto [first, fresh] = named_.emplace(n, row.line);
    if (!fresh) {
      return refuse(row, "item " + item.controlKey() + " is named a second time (first at line " +
                             std::to_string(first->second) + ")");
    }

    // The line as the entry screen shows it for the item: the stored one, or a new one.
    common::SalesLine line = common::lineForItem(item, store_);
    // Stays 0 when the item has no line in the sales file; that later chooses between adding and
    // rewriting.
    uint32_t stored_at = 0;
    Status status = sales_.find(line.controlKey(), &stored_at);
    if (status && stored_at != 0) status = sales_.read(stored_at, &line);
    if (!status) return status;
    // Copied before the count is entered, so that needsStoring can compare the changed line with
    // what the file holds.
    const common::SalesLine stored = line;

    switch (common::checkCount(line, *count)) {
      case common::CountCheck::kCountOutOfRange:  // countOf lets none through
      case common::CountCheck::kUnitsOutOfRange:
        return refuse(row, "count " + std::to_string(*count) + " of item " + item.controlKey() +
                               " against " + std::to_string(line.previousOnHand()) +
                               " on hand gives units sold outside -32767 to 32767");
      case common::CountCheck::kAboveOnHand:
        // Listed even when such counts are accepted, so the report names them either way. Without
        // acceptance the row ends here and is not counted as entered.
        report_->above.add(
            lineProblem(row.line, item.controlKey() + " " + item.description.str() + ": count " +
                                      std::to_string(*count) + ", " +
                                      std::to_string(line.previousOnHand()) + " on hand"));
        if (!accept_above_) return Status::Ok();
        ++report_->entered_above;
        break;
      case common::CountCheck::kTaken:
        break;
    }
    // Counts rows that passed the checks, including those not written because of an earlier
    // problem or because their line needs no storing. importCounts sets it back to 0 when the load
    // fails.
    ++report_->entered;
    if (!writing()) return Status::Ok();  // the rest is only read, to report every problem
    common::typeCount(&line, toolkit::numberText(*count));
    common::enterCount(&line, *count);
    if (!common::needsStoring(line, stored_at != 0 ? &stored : nullptr)) return Status::Ok();
    uint32_t added = 0;
    return stored_at != 0 ? sales_.rewrite(stored_at, line) : sales_.add(line, &added);
  }

  // True while every row so far can be written.
  bool writing() const {
    // A refused row stops the writing in either mode; a count above the stock on hand does so only
    // when such counts are not accepted.
    return report_->refused.empty() && (accept_above_ || report_->above.empty());
  }

 private:
  // Returns OK on purpose: an error status would end the load, and the remaining rows would go
  // unchecked.
  Status refuse(const CsvRecord& row, const std::string& what) {
    report_->refused.add(lineProblem(row.line, what));
    return Status::Ok();
  }

  // The item the row names; *n 0 when there is none (the row refused).
  Status findItem(const CsvRecord& row, const Columns& columns, uint32_t* n,
                  common::ItemRecord* item) {
    *n = 0;
    const std::string& given = row.fields[columns.item];
    std::string problem;
    std::optional<std::string> text = platform::utf8ToCp437(given, &problem);
    if (!text)
      return refuse(row, (columns.by_stock ? "stock number: " : "control number: ") + problem);
    const std::string key(toolkit::trimBlanks(*text));
    if (columns.by_stock) {
      if (key.empty()) return refuse(row, "no stock number");
      // Measured after the conversion to CP437, where each character is one byte; the UTF-8 text
      // may be longer.
      if (key.size() > kStockChars) {
        return refuse(row, "stock number \"" + given + "\" is longer than 11 characters");
      }
      Status status = master_.findByStock(key, n, item);
      // Not found is an OK status with *n at 0 and becomes the row's problem; a failed lookup is
      // passed on as a failure of the files.
      if (status && *n == 0) {
        return refuse(row, "stock number \"" + given + "\" is not in the item master");
      }
      return status;
    }
    // Short numbers are filled with zeros before the lookup, so "42" is looked up as "00042".
    const std::string control = toolkit::zeroFilledKey(key, kControlDigits);
    bool digits = control.size() == kControlDigits;
    for (char c : control) digits = digits && toolkit::isDecimalDigit(c);
    if (!digits) return refuse(row, "control number \"" + given + "\" is not 1 to 5 digits");
    Status status = master_.findByControl(control, n, item);
    if (status && *n == 0) {
      return refuse(row, "control number " + control + " is not in the item master");
    }
    return status;
  }

  common::ItemMaster& master_;
  common::SalesFile& sales_;
  const int store_;
  const bool accept_above_;
  CountReport* report_;
  std::map<uint32_t, int> named_;  // item record -> the line that named it
};

// The caller's words bring their own leading space: 1 gives "1 row", 3 gives "3 rows".
std::string counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

// A file that cannot be read, or text that is not CSV, is all that is told of the load: the
// problems of the rows before it go.
Status notCsv(const toolkit::CsvReader& reader, const std::string& error, CountReport* report) {
  report->refused.clear();
  report->above.clear();
  // Separates a failed read of the file, which sets unreadable and returns the reader's own
  // status, from text that breaks the CSV rules, which is reported as a refusal.
  if (!reader.readStatus()) {
    report->unreadable = true;
    return reader.readStatus();
  }
  report->refused.add(error);
  return Status::Error("the file is not a CSV file");
}

// The rows after the header, read one at a time, inside the open unit of `dir`.
Status loadRows(storage::DataDirectory& dir, const common::SalesFileNames& names,
                toolkit::CsvReader& reader, const Columns& columns, bool accept_above,
                CountReport* report) {
  Status status;
  std::unique_ptr<common::ItemMaster> master = common::ItemMaster::open(dir, &status);
  if (!master)
    return Status::Error(std::string(common::kItemDataName) + ": " + status.message, status.code);
  std::string empty_index;
  // Lookups through an empty index would find nothing, and the rows would be refused as unknown
  // items although the index is at fault.
  if (!(status = master->findEmptyIndex(&empty_index))) return status;
  if (!empty_index.empty()) {
    return Status::Error("the index " + empty_index +
                         " is empty but datafile.dat is not: run fixfiles (REPAIR)");
  }
  std::unique_ptr<common::SalesFile> sales =
      common::SalesFile::open(dir, names, true, common::SalesIndexCheck::kEveryLine, &status);
  if (!sales) return Status::Error(names.records + ": " + status.message, status.code);
  Loader loader(*master, *sales, names.store, accept_above, report);
  CsvRecord row;
  std::string error;
  for (;;) {
    const toolkit::CsvReader::Result got = reader.next(&row, &error);
    if (got == toolkit::CsvReader::Result::kEnd) break;
    if (got == toolkit::CsvReader::Result::kError) return notCsv(reader, error, report);
    if (!(status = loader.row(row, columns))) return status;
  }
  if (loader.writing()) return status;
  // Refused rows take precedence in the closing message; counts above the stock are named there
  // only when nothing was refused.
  if (!report->refused.empty()) {
    return Status::Error(counted(report->refused.count, " row", " rows") + " refused");
  }
  return Status::Error(counted(report->above.count, " count", " counts") +
                       " above the stock on hand (--accept-negative enters them)");
}

}  // namespace

Status importCounts(storage::DataDirectory& dir, const common::SalesFileNames& names,
                    toolkit::CsvReader& reader, bool accept_above_on_hand, CountReport* report) {
  CsvRecord header;
  std::string error;
  // The header is read before the unit is opened, so an empty file or a wrong header needs no
  // rollback.
  switch (reader.next(&header, &error)) {
    case toolkit::CsvReader::Result::kError:
      return notCsv(reader, error, report);
    case toolkit::CsvReader::Result::kEnd:
      report->refused.add(lineProblem(1, "no header"));
      return Status::Error("the file is empty");
    case toolkit::CsvReader::Result::kRecord:
      break;
  }
  Columns columns;
  if (!readHeader(header, &columns, &report->refused)) {
    return Status::Error("the header is wrong");
  }
  Status status = dir.begin();
  if (!status) return status;
  status = loadRows(dir, names, reader, columns, accept_above_on_hand, report);
  // Rows written before the first problem are undone here. The lists of problems stay in the
  // report for the caller, while the entered counts go to 0 because nothing was kept.
  if (!status) {
    dir.rollback();
    report->entered = report->entered_above = 0;
    return status;
  }
  status = dir.commit();
  if (!status) report->entered = report->entered_above = 0;
  return status;
}

}  // namespace tillin
