#include "platform/printer_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <type_traits>
#include <vector>

#include "platform/cp437.h"

namespace platform {

namespace {

// US Letter in points; 66 lines of 12 points fill its 11 inches.
constexpr double kPageWidth = 612;
constexpr double kPageHeight = 792;
constexpr double kLineHeight = kPageHeight / kPdfPageLines;
constexpr double kMargin = 18;  // left and right: 80 columns of 7.2 points between them
constexpr double kTextWidth = kPageWidth - 2 * kMargin;
constexpr double kFontSize = 11;
constexpr double kBaseline = 9;  // from the top of a line
constexpr char kFont[] = "DejaVu Sans Mono";
// Columns beyond this are dropped: no printer line is longer.
constexpr int kMaxColumns = 255;
constexpr int kAttempts = 1000;

// "NAME.pdf", "NAME-2.pdf", "NAME-3.pdf"...
std::string candidate(const std::string& path, int attempt) {
  if (attempt == 1) return path;
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = has_extension ? path.substr(0, dot) : path;
  const std::string extension = has_extension ? path.substr(dot) : "";
  return stem + "-" + std::to_string(attempt) + extension;
}

// Cairo (and fontconfig under it) is loaded when the first PDF document starts, not linked: a
// program that prints to a file or a command, or does not print at all, then maps none of the
// dozen libraries cairo brings with it (X11, xcb, freetype, png...) at start-up.
struct Cairo {
#define CORVASEL_CAIRO_FUNCTIONS(F)                                                             \
  F(cairo_pdf_surface_create_for_stream)                                                       \
  F(cairo_create) F(cairo_select_font_face) F(cairo_set_font_size) F(cairo_text_extents)       \
  F(cairo_status) F(cairo_matrix_init_scale) F(cairo_set_font_matrix) F(cairo_set_source_rgb)  \
  F(cairo_move_to) F(cairo_show_text) F(cairo_show_page) F(cairo_destroy)                      \
  F(cairo_surface_finish) F(cairo_surface_status) F(cairo_surface_destroy)                     \
  F(cairo_debug_reset_static_data)
#define CORVASEL_CAIRO_POINTER(name) decltype(&::name) name = nullptr;
  CORVASEL_CAIRO_FUNCTIONS(CORVASEL_CAIRO_POINTER)
#undef CORVASEL_CAIRO_POINTER
  void (*FcFini)() = nullptr;
  bool loaded = false;
};

// The functions, or nullptr when the library or one of them is missing. Loaded once a process and
// kept: cairo's static data is given back after each document instead (see finish()).
const Cairo* cairo() {
  static const Cairo api = [] {
    Cairo c;
    void* library = ::dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
    void* fonts = library ? ::dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!fonts) return c;
    bool all = true;
    auto find = [&](void* from, auto& pointer, const char* name) {
      pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(::dlsym(from, name));
      all = all && pointer != nullptr;
    };
#define CORVASEL_CAIRO_FIND(name) find(library, c.name, #name);
    CORVASEL_CAIRO_FUNCTIONS(CORVASEL_CAIRO_FIND)
#undef CORVASEL_CAIRO_FIND
#undef CORVASEL_CAIRO_FUNCTIONS
    find(fonts, c.FcFini, "FcFini");
    c.loaded = all;
    return c;
  }();
  return api.loaded ? &api : nullptr;
}

}  // namespace

struct PdfPrinter::Document {
  const Cairo* lib = nullptr;
  int fd = -1;
  bool failed = false;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  double advance = 0.6;  // of the font at size 1

  // The page being printed: a row of code points per line, 0 where nothing is printed.
  std::array<std::vector<char32_t>, kPdfPageLines> page;
  int row = 0;
  int column = 0;
  bool pending = false;      // something other than a form feed reached this page
  bool after_break = false;  // the page began because the last one was full
  int pages = 0;

  static cairo_status_t writeOut(void* closure, const unsigned char* data, unsigned int length) {
    auto* d = static_cast<Document*>(closure);
    while (length > 0) {
      const ssize_t w = ::write(d->fd, data, length);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        d->failed = true;
        return CAIRO_STATUS_WRITE_ERROR;
      }
      data += w;
      length -= static_cast<unsigned int>(w);
    }
    return CAIRO_STATUS_SUCCESS;
  }

  bool start() {
    lib = cairo();
    if (!lib) return false;
    surface = lib->cairo_pdf_surface_create_for_stream(writeOut, this, kPageWidth, kPageHeight);
    cr = lib->cairo_create(surface);
    lib->cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    lib->cairo_set_font_size(cr, 1);
    cairo_text_extents_t extents;
    lib->cairo_text_extents(cr, "M", &extents);
    if (extents.x_advance > 0) advance = extents.x_advance;
    return lib->cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  }

  void put(char32_t c) {
    if (column < kMaxColumns) {
      std::vector<char32_t>& line = page[row];
      if (static_cast<int>(line.size()) <= column) line.resize(column + 1, 0);
      if (c != U' ') line[column] = c;
    }
    ++column;
  }

  void showPage() {
    int columns = kPdfPageColumns;
    for (const auto& line : page) columns = std::max(columns, static_cast<int>(line.size()));
    const double cell = kTextWidth / columns;
    cairo_matrix_t font;
    lib->cairo_matrix_init_scale(&font, cell / advance, kFontSize);
    lib->cairo_set_font_matrix(cr, &font);
    lib->cairo_set_source_rgb(cr, 0, 0, 0);
    for (int y = 0; y < kPdfPageLines; ++y) {
      std::string text;
      for (char32_t c : page[y]) appendUtf8(text, c == 0 ? U' ' : c);
      if (text.find_first_not_of(' ') == std::string::npos) continue;
      lib->cairo_move_to(cr, kMargin, y * kLineHeight + kBaseline);
      lib->cairo_show_text(cr, text.c_str());
    }
    lib->cairo_show_page(cr);
    for (auto& line : page) line.clear();
    ++pages;
    pending = false;
    after_break = false;
  }

  void lineFeed() {
    if (++row < kPdfPageLines) return;
    showPage();
    row = 0;
    after_break = true;
  }

  void formFeed() {
    if (pending || !after_break) showPage();
    pending = false;
    after_break = false;
    row = 0;
    column = 0;
  }

  void print(uint8_t byte) {
    if (byte == '\f') return formFeed();
    pending = true;
    switch (byte) {
      case '\r':
        column = 0;
        return;
      case '\n':
        return lineFeed();
      case '\b':
        if (column > 0) --column;
        return;
      case '\t':
        column = (column / 8 + 1) * 8;
        return;
      default:
        if (byte < 0x20 || byte == 0x7F) return;
        put(cp437ToUnicode(byte));
    }
  }

  bool finish() {
    if (pending || pages == 0) showPage();
    lib->cairo_destroy(cr);
    cr = nullptr;
    lib->cairo_surface_finish(surface);
    const bool ok = lib->cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && !failed;
    lib->cairo_surface_destroy(surface);
    surface = nullptr;
    // Cairo and fontconfig keep their font caches for the life of the process; this is the only
    // user of either, so they are given back with the document (the next one builds them again).
    lib->cairo_debug_reset_static_data();
    lib->FcFini();
    return ok;
  }
};

PdfPrinter::PdfPrinter(std::string path, int fd)
    : path_(std::move(path)), document_(std::make_unique<Document>()) {
  document_->fd = fd;
}

PdfPrinter::~PdfPrinter() { close(); }

std::unique_ptr<PdfPrinter> PdfPrinter::open(const std::string& path, Status* status) {
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const std::string name = candidate(path, attempt);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      *status = systemError(errno);
      return nullptr;
    }
    std::unique_ptr<PdfPrinter> printer(new PdfPrinter(name, fd));
    if (!printer->document_->start()) {
      *status = Status::Error("can't start a PDF document (cairo)");
      return nullptr;
    }
    *status = Status::Ok();
    return printer;
  }
  *status = systemError(EEXIST);
  return nullptr;
}

bool PdfPrinter::write(std::string_view bytes) {
  if (!document_ || document_->failed) return false;
  for (char c : bytes) document_->print(static_cast<uint8_t>(c));
  return !document_->failed;
}

bool PdfPrinter::close() {
  if (!document_) return true;
  bool ok = true;
  if (document_->surface) ok = document_->finish();
  ok = ::close(document_->fd) == 0 && ok;
  document_.reset();
  return ok;
}

}  // namespace platform
