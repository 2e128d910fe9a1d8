// The PDF destination of the printer stream (CORVASEL_PRINTER=pdf:PATH): the bytes a program
// prints become pages of a PDF document, as a printer would put them on paper.
//
// A page is 66 lines of 80 columns (US Letter, 6 lines and 10 characters an inch), set in a
// monospaced font; a page whose lines run past column 80 is set condensed, so that its longest
// line fits, as a printer's condensed mode would (nothing is cut off). Printer bytes: "\r" back to
// column 0, "\n" one line down (the column stays), "\f" ends the page, "\b" one column back, "\t"
// to the next multiple of 8; other control bytes are ignored; every other byte is a code page 437
// character, shown as Unicode. A character printed over another one replaces it, a blank does
// not. Line 67 starts a new page by itself; a form feed right after such a break ends no empty
// page.
//
// Each page is written to the file when it ends, so a long report appears page by page; the
// document is complete once close() returns.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform {

inline constexpr int kPdfPageLines = 66;
inline constexpr int kPdfPageColumns = 80;

class PdfPrinter {
 public:
  // Makes a new PDF file at `path`; when a file of that name exists, the first free one of
  // "NAME-2.pdf", "NAME-3.pdf"... (for NAME.pdf), so that no earlier report is overwritten.
  // nullptr with the failure in *status.
  static std::unique_ptr<PdfPrinter> open(const std::string& path, Status* status);
  ~PdfPrinter();
  PdfPrinter(const PdfPrinter&) = delete;
  PdfPrinter& operator=(const PdfPrinter&) = delete;

  // The file being written.
  const std::string& path() const { return path_; }

  // Prints the bytes; false once the file could not be written.
  bool write(std::string_view bytes);
  // Ends the last page (when anything is on it, or when the document has no page yet) and
  // completes the file; false when it could not be written.
  bool close();

 private:
  struct Document;
  PdfPrinter(std::string path, int fd);

  std::string path_;
  std::unique_ptr<Document> document_;
};

}  // namespace platform
