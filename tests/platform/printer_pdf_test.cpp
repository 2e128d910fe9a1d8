// Printing to PDF: pages as a printer makes them (form feeds, 66 lines, a form feed right after a
// full page), the text kept, no earlier PDF overwritten, and a report program printing to
// CORVASEL_PRINTER=pdf:PATH. Pages are counted with pdfinfo and the text read with pdftotext
// (poppler-utils).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/printer_pdf.h"
#include "tests/reports/report_fixture.h"

namespace report_test {
namespace {

std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// The page count pdfinfo reads from the file; -1 when it cannot read it as a PDF.
int pages(const std::string& path) {
  const std::string info = commandOutput("pdfinfo '" + path + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  if (at == std::string::npos) return -1;
  return std::stoi(info.substr(at + 6));
}

std::string text(const std::string& path) {
  return commandOutput("pdftotext -layout '" + path + "' - 2>/dev/null");
}

// Prints `bytes` into a new PDF at `path` and closes it.
void printPdf(const std::string& path, const std::string& bytes) {
  platform::Status status;
  auto pdf = platform::PdfPrinter::open(path, &status);
  ASSERT_NE(pdf, nullptr) << status.message;
  ASSERT_TRUE(pdf->write(bytes));
  ASSERT_TRUE(pdf->close());
}

std::string lines(int count) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += "line " + std::to_string(i) + "\r\n";
  return out;
}

TEST(PdfPrinter, PagesAsAPrinterMakesThem) {
  struct Case {
    const char* what;
    std::string bytes;
    int pages;
  };
  const Case cases[] = {
      {"one line", "hello", 1},
      {"a page per form feed", "one\r\n\ftwo\r\n\fthree\r\n\f", 3},
      {"text after the last form feed", "one\r\n\ftwo", 2},
      {"a blank page asked for", "one\f\f", 2},
      {"nothing but a form feed", "\f", 1},
      {"66 lines fill a page", lines(65) + "line 66", 1},
      {"line 67 starts the next", lines(66) + "line 67", 2},
      {"a form feed right after a full page ends no empty one", lines(66) + "\f" + "next", 2},
      {"lines longer than 80 columns", std::string(130, 'x') + "\r\n" + std::string(20, 'y'), 1},
  };
  for (const Case& c : cases) {
    corvasel_test::TempDir dir;
    printPdf(dir / "out.pdf", c.bytes);
    EXPECT_EQ(pages(dir / "out.pdf"), c.pages) << c.what;
  }
}

TEST(PdfPrinter, KeepsTheTextWithItsColumnsAndCodePage437) {
  corvasel_test::TempDir dir;
  // Overprinting a line after "\r" keeps what a blank does not cover; "\x9C" is the pound sign.
  printPdf(dir / "out.pdf",
           "Cntrl   Description\r\n=====   ===========\r\n00001   Hammer \x9C"
           "5\r"
           "                  X\r\n");
  const std::string t = text(dir / "out.pdf");
  EXPECT_NE(t.find("Cntrl   Description"), std::string::npos) << t;
  EXPECT_NE(t.find("=====   ==========="), std::string::npos) << t;
  EXPECT_NE(t.find("00001   Hammer \xC2\xA3"
                   "5 X"),
            std::string::npos)
      << t;
}

TEST(PdfPrinter, AnEarlierPdfOfTheSameNameIsKept) {
  corvasel_test::TempDir dir;
  printPdf(dir / "out.pdf", "first");
  printPdf(dir / "out.pdf", "second");
  printPdf(dir / "out.pdf", "third");
  EXPECT_NE(text(dir / "out.pdf").find("first"), std::string::npos);
  EXPECT_NE(text(dir / "out-2.pdf").find("second"), std::string::npos);
  EXPECT_NE(text(dir / "out-3.pdf").find("third"), std::string::npos);
  platform::Status status;
  EXPECT_EQ(platform::PdfPrinter::open(dir / "missing/out.pdf", &status), nullptr);
  EXPECT_FALSE(status);
}

TEST(PdfPrinter, AThreePageReportPrintedToPdf) {
  Shop shop;
  shop.writeTitles({"Main Street"});
  std::vector<common::ItemRecord> items = numberedItems(60);
  for (common::ItemRecord& r : items) r.store(1).on_hand = 1;
  shop.writeItems(items);
  const std::string pdf = shop.path("form.pdf");
  const corvasel_test::Outcome o = shop.run(
      {.program = "cntform", .args = {"1", "C"}, .env = {{"CORVASEL_PRINTER", "pdf:" + pdf}}});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(pages(pdf), 3);  // 59 items, the 60th, the summary page
  const std::string t = text(pdf);
  // pdftotext spaces the words of a line only roughly.
  EXPECT_NE(t.find("Main Street    Page 2"), std::string::npos) << t;
  EXPECT_NE(t.find("00060 Item"), std::string::npos) << t;
  EXPECT_NE(t.find("SUMMARY PAGE TOTALS:"), std::string::npos) << t;
}

}  // namespace
}  // namespace report_test
