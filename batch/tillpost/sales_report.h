// The printed report of tillpost: the posting report (mode "P") or the sales edit list.
//
// Lines end with "\r\n" at the start of the next one; a page holds 60 item lines under a header
// of three lines, and every page but the first starts with "\r\n\f". The line counter starts
// above the page limit, so the first item line prints the first header; a report without lines
// prints only its total line. Each line is priced with the unit price stored in it: the
// extension is units sold times that price (32-bit), added to the report total.
#pragma once

#include <cstdint>
#include <string>

#include "common/sales_file.h"
#include "toolkit/print_stream.h"

namespace tillpost {

enum class ReportKind { kPosting, kEditList };

// Item lines on a page.
inline constexpr int kReportPageLines = 60;

class SalesReport {
 public:
  // `date` is today's long date text (30 characters), `title` the store's title.
  SalesReport(ReportKind kind, std::string date, std::string title)
      : kind_(kind), date_(std::move(date)), title_(std::move(title)) {}

  // Adds the bytes that print the line to `block`: the page break and header first when a page
  // begins.
  void line(const common::SalesLine& line, toolkit::PrintBlock* block);
  // Adds the TOTAL SALES line and the form feed that end the report.
  void total(toolkit::PrintBlock* block) const;

 private:
  void header(toolkit::PrintBlock* block) const;

  ReportKind kind_;
  std::string date_;
  std::string title_;
  uint16_t line_counter_ = 60;
  uint16_t page_ = 0;
  int32_t total_ = 0;
};

}  // namespace tillpost
