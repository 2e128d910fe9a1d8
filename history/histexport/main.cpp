// histexport: the sales history of one store (or of the combined stores) as a CSV file for a
// spreadsheet, run in the vendor directory.
//
//   histexport store FILE    store "1".."5" or "ALL"; FILE "-" is the standard output
//   histexport --help
//
// One row per item and year slot with sales, items in control-number order (the items of the
// last transfer, as the listing shows them), after a header row:
//
//   control_number,description,stock_number,year,jan,feb,...,dec,total
//
// The months are the stored figures read unsigned, as the listing prints them; total is their
// sum (not cut to 16 bits as the listing's year total is); a slot has sales when any month is not
// 0. Texts are UTF-8 (the records' code page 437 converted), quoted as RFC 4180 has it, lines end
// in CRLF.
//
// The history files are only read, all of them in one committed state: an extract run meanwhile
// waits for the end of the reading. A FILE is written whole or not at all (a temporary file
// renamed), and never one with the ending of the suite's own files (".dat", ".ndx", ...).
// Status 0 when written; 1 for a usage error, no history, or a failure (told on the error output
// when FILE is "-").
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/graph_settings.h"
#include "common/history_file.h"
#include "common/suite_files.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/program.h"
#include "storage/transaction.h"
#include "storage/unit_scope.h"
#include "toolkit/csv.h"
#include "toolkit/text_values.h"

namespace {

using common::HistoryRecord;
using platform::Status;
namespace history_record = common::history_record;

// The program's texts.
constexpr char kUsage[] =
    "Usage: histexport STORE FILE   (STORE 1-5 or ALL; FILE - for standard output)\n";
constexpr char kHelp[] =
    "Usage: histexport STORE FILE\n"
    "\n"
    "Writes the sales history of store 1-5, or of the combined stores (ALL), as CSV for a\n"
    "spreadsheet; FILE - is the standard output. One row per item and year with sales:\n"
    "\n"
    "  control_number,description,stock_number,year,jan,...,dec,total\n"
    "\n"
    "Items in control-number order, months as the history listing prints them, total their\n"
    "sum. UTF-8 text, RFC 4180 quoting, CRLF line ends. Run it in the vendor directory.\n";
constexpr char kNoSettings[] = "\aNo sales history: %s is missing (extract the sales data first)\n";
constexpr char kNoHistory[] = "\aNo sales history for store %s (extract the sales data first)\n";
constexpr char kCannotRead[] = "\aCannot read the sales history: %s\n";
constexpr char kSuiteFile[] = "\aCannot export to %s: a file of the suite is never replaced\n";
constexpr char kCannotWrite[] = "\aCannot export to %s: %s\n";
constexpr char kExported[] = "Exported %zu %s of %zu %s to %s\n";
constexpr char kStandardOutput[] = "-";

constexpr const char* kMonthColumns[history_record::kMonths] = {
    "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

constexpr int kStatusOk = 0;
constexpr int kStatusFailed = 1;

struct Export {
  std::string csv;
  size_t rows = 0, items = 0;
};

std::string headerRow() {
  std::vector<std::string> fields = {"control_number", "description", "stock_number", "year"};
  for (const char* month : kMonthColumns) fields.push_back(month);
  fields.push_back("total");
  return toolkit::csvRecord(fields);
}

// The rows of one record: a row for each year slot with sales.
size_t addRows(const std::string& control, const HistoryRecord& r, int first_year,
               std::string* out) {
  size_t rows = 0;
  for (int slot = 1; slot <= history_record::kYearSlots; ++slot) {
    std::vector<std::string> fields = {
        platform::cp437ToUtf8(control), platform::cp437ToUtf8(r.description.str()),
        platform::cp437ToUtf8(r.stock_number.str()), std::to_string(first_year + slot - 1)};
    uint32_t total = 0;
    for (int month = 1; month <= history_record::kMonths; ++month) {
      total += r.sales(slot, month);
      fields.push_back(std::to_string(r.sales(slot, month)));
    }
    bool sales = false;
    for (int month = 1; month <= history_record::kMonths; ++month) {
      sales = sales || r.sales(slot, month) != 0;
    }
    if (!sales) continue;
    fields.push_back(std::to_string(total));
    *out += toolkit::csvRecord(fields);
    ++rows;
  }
  return rows;
}

// Reads the whole history of `store` into *out, in one read scope. Fails with *no_settings or
// *no_history when there is none to read (no graph settings file, no data file).
Status readHistory(storage::DataDirectory& dir, const std::string& store, Export* out,
                   bool* no_settings, bool* no_history) {
  *no_settings = *no_history = false;
  storage::ReadScope scope(dir);
  if (!scope.status()) return scope.status();
  int first_year = 0;
  Status status;
  const common::GraphSettings settings = common::readFirstYear(dir, &first_year, &status);
  if (settings == common::GraphSettings::kMissing) {
    *no_settings = true;
    return Status::Error("no graph settings file");
  }
  if (settings != common::GraphSettings::kRead) return status;
  std::unique_ptr<common::HistoryFile> history =
      common::HistoryFile::openForReading(dir, store, no_history, &status);
  if (!history) return *no_history ? Status::Error("no history data file") : status;
  out->csv = headerRow();
  storage::BtreeIndex& index = history->byControl();
  uint32_t n = 0;
  std::string control;
  for (status = index.first(&n, &control); status && n != 0; status = index.next(&n, &control)) {
    HistoryRecord record;
    if (status = history->read(n, &record); !status) return status;
    const size_t rows = addRows(control, record, first_year, &out->csv);
    out->rows += rows;
    if (rows > 0) ++out->items;
  }
  return status;
}

// Tells of a failure where it does not mix with the data: on the error output when the data
// goes to the standard output, else on the console.
void tell(bool to_standard_output, const std::string& text) {
  to_standard_output ? platform::errWrite(text) : platform::conWrite(text);
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("histexport");
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") {
    platform::conWrite(kHelp);
    return kStatusOk;
  }
  if (args.size() != 2 || !common::isHistoryStore(args[0])) {
    platform::conWrite(kUsage);
    return kStatusFailed;
  }
  const std::string& store = args[0];
  const std::string& path = args[1];
  const bool to_stdout = path == kStandardOutput;
  if (!to_stdout && common::isSuiteFileName(path)) {
    tell(to_stdout, toolkit::formatText(kSuiteFile, path.c_str()));
    return kStatusFailed;
  }
  Export out;
  bool no_settings = false, no_history = false;
  Status status =
      readHistory(storage::currentDataDirectory(), store, &out, &no_settings, &no_history);
  if (!status) {
    tell(to_stdout, no_settings  ? toolkit::formatText(kNoSettings, common::kGraphSettingsName)
                    : no_history ? toolkit::formatText(kNoHistory, store.c_str())
                                 : toolkit::formatText(kCannotRead, status.message.c_str()));
    return kStatusFailed;
  }
  status =
      to_stdout ? platform::writeStandardOutput(out.csv) : platform::writeFileAtomic(path, out.csv);
  if (!status) {
    tell(to_stdout, toolkit::formatText(kCannotWrite, path.c_str(), status.message.c_str()));
    return kStatusFailed;
  }
  if (!to_stdout) {
    platform::conPrintf(kExported, out.rows, out.rows == 1 ? "row" : "rows", out.items,
                        out.items == 1 ? "item" : "items", path.c_str());
  }
  return kStatusOk;
}
