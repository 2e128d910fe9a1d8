// The terminal backend: the page shown drawn inside the terminal with libchafa, keys still from
// the terminal. Where the terminal takes sixel, kitty or iTerm2 images and holds the page at two
// screen pixels a pixel or more, the page is one image scaled by whole pixels; otherwise it is laid
// out as graphics_terminal.h says: the text grid as terminal characters, the pixels around it as
// Unicode block symbols in colour.
#include "platform/graphics_terminal.h"

#include <chafa.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/graphics_backend.h"
#include "platform/graphics_font.h"
#include "platform/terminal.h"

extern char** environ;

namespace platform::graphics {
namespace {

constexpr int kCellWidth = kWidth / kTextColumns;  // pixels of a text grid cell
constexpr int kCellHeight = kHeight / kTextRows;

bool blankCharacter(uint8_t ch) { return ch == 0 || ch == ' ' || ch == 0xFF; }

bool glyphPixel(uint8_t ch, int x, int y) { return (glyph(ch)[y] & (0x80 >> x)) != 0; }

// The pixels of a region of one text grid cell, seen against the character placed there.
struct RegionLook {
  bool clean = true;   // nothing but the glyph in its colour on colour 0
  uint8_t ground = 0;  // the colour most of the non-glyph pixels have
};

RegionLook look(const Page& page, int row, int column, int x0, int x1, int y0, int y1) {
  RegionLook r;
  uint8_t ch = page.chars[row][column];
  uint8_t colour = page.colours[row][column];
  int counts[16] = {};
  int others = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      uint8_t p = page.pixels[row * kCellHeight + y][column * kCellWidth + x];
      if (glyphPixel(ch, x, y)) {
        if (p != colour) r.clean = false;
      } else {
        if (p != 0) r.clean = false;
        ++counts[p & 15];
        ++others;
      }
    }
  }
  if (others > 0) r.ground = static_cast<uint8_t>(std::max_element(counts, counts + 16) - counts);
  return r;
}

bool cellClean(const Page& page, int row, int column) {
  return look(page, row, column, 0, kCellWidth, 0, kCellHeight).clean;
}

TerminalLayout plainText(const Page& page, TerminalLayout layout) {
  for (TerminalCell& cell : layout.cells) cell = TerminalCell{U' ', 0, 0};
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      uint8_t ch = page.chars[row][column];
      TerminalCell& cell = layout.cells[row * layout.columns + column];
      cell.ch = ch == 0 ? U' ' : cp437ToUnicode(ch);
      cell.fg = page.colours[row][column];
    }
  }
  return layout;
}

}  // namespace

int pictureScale(int columns, int lines) {
  return std::max(1, std::min(columns / kPictureColumns, lines / kPictureLines));
}

bool textOnly(const Page& page) {
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      if (!blankCharacter(page.chars[row][column])) {
        if (!cellClean(page, row, column)) return false;
        continue;
      }
      for (int y = 0; y < kCellHeight; ++y) {
        const uint8_t* line = &page.pixels[row * kCellHeight + y][column * kCellWidth];
        for (int x = 0; x < kCellWidth; ++x) {
          if (line[x] != 0) return false;
        }
      }
    }
  }
  return true;
}

TerminalLayout layOut(const Page& page, int columns, int lines) {
  TerminalLayout layout;
  int s = pictureScale(columns, lines);
  layout.scale = s;
  layout.columns = kPictureColumns * s;
  layout.lines = kPictureLines * s;
  layout.cells.assign(static_cast<size_t>(layout.columns) * layout.lines, TerminalCell{});
  if (textOnly(page)) {
    layout.plain_text = true;
    return plainText(page, std::move(layout));
  }
  const int span = 2 * s;  // terminal columns of a grid cell; it has s lines
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      uint8_t ch = page.chars[row][column];
      if (blankCharacter(ch)) continue;
      for (int dy = 0; dy < s; ++dy) {
        for (int dx = 0; dx < span; ++dx) {
          // The pixels of this terminal cell within the grid cell (rounded outwards).
          int x0 = dx * kCellWidth / span, x1 = ((dx + 1) * kCellWidth + span - 1) / span;
          int y0 = dy * kCellHeight / s, y1 = ((dy + 1) * kCellHeight + s - 1) / s;
          RegionLook r = look(page, row, column, x0, x1, y0, y1);
          TerminalCell& cell = layout.cells[(row * s + dy) * layout.columns + column * span + dx];
          if (dx == 0 && dy == (s - 1) / 2) {
            cell = TerminalCell{cp437ToUnicode(ch), page.colours[row][column], r.ground};
          } else if (r.clean) {
            cell = TerminalCell{U' ', 0, 0};
          }
        }
      }
    }
  }
  return layout;
}

namespace {

struct CellSize {
  int width = 10, height = 20;  // pixels of one character cell, when the terminal does not say
};

CellSize cellSize(int columns, int lines) {
  CellSize size;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel > 0 && ws.ws_ypixel > 0 &&
      columns > 0 && lines > 0) {
    size.width = ws.ws_xpixel / columns;
    size.height = ws.ws_ypixel / lines;
  }
  if (size.width <= 0 || size.height <= 0) size = CellSize{};
  return size;
}

ChafaPixelMode pixelMode(ChafaTermInfo* info) {
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
    return CHAFA_PIXEL_MODE_KITTY;
  }
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) {
    return CHAFA_PIXEL_MODE_ITERM2;
  }
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) return CHAFA_PIXEL_MODE_SIXELS;
  return CHAFA_PIXEL_MODE_SYMBOLS;
}

// Whether the terminal's primary device attributes (ESC [ ? Ps ; ... c) list sixel graphics
// (4): xterm started as a VT340, for one, says so only there.
bool answersSixels() {
  std::string answer = terminal::ask("\x1b[c", 'c', 300);
  if (answer.rfind("\x1b[?", 0) != 0) return false;
  std::string list = answer.substr(3, answer.size() - 4);
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = std::min(list.find(';', start), list.size());
    if (list.compare(start, end - start, "4") == 0) return true;
    start = end + 1;
  }
  return false;
}

ChafaCanvasMode canvasMode(ChafaTermInfo* info) {
  const char* colourterm = std::getenv("COLORTERM");
  bool direct = colourterm && (std::strcmp(colourterm, "truecolor") == 0 ||
                               std::strcmp(colourterm, "24bit") == 0);
  if (direct && chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) {
    return CHAFA_CANVAS_MODE_TRUECOLOR;
  }
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) {
    return CHAFA_CANVAS_MODE_INDEXED_256;
  }
  return CHAFA_CANVAS_MODE_INDEXED_16;
}

// Symbol output puts each row at its own line: its line ends become CR LF, since the terminal may
// not return the carriage on a bare line feed in raw mode.
std::string rowsFromTop(const GString* printed) {
  std::string out;
  out.reserve(printed->len + 64);
  for (gsize i = 0; i < printed->len; ++i) {
    if (printed->str[i] == '\n') out += '\r';
    out += printed->str[i];
  }
  return out;
}

gint packed(int index) {
  Rgb c = paletteColour(index);
  return static_cast<gint>(c.r) << 16 | c.g << 8 | c.b;
}

// The page as RGB, each pixel repeated `sx` times across and `sy` times down, in a picture of
// width x height (black beyond the page).
std::vector<uint8_t> rgbPicture(const Page& page, int sx, int sy, int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
  Rgb palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = paletteColour(i);
  for (int y = 0; y < kHeight * sy && y < height; ++y) {
    for (int x = 0; x < kWidth * sx && x < width; ++x) {
      const Rgb& c = palette[page.pixels[y / sy][x / sx] & 15];
      uint8_t* px = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      px[0] = c.r;
      px[1] = c.g;
      px[2] = c.b;
    }
  }
  return rgb;
}

class TerminalImage : public Backend {
 public:
  TerminalImage() {
    info_ = chafa_term_db_detect(chafa_term_db_get_default(), environ);
    mode_ = pixelMode(info_);
    // The terminal database goes by the environment alone; a terminal it does not know for
    // images is asked whether it draws sixels.
    if (mode_ == CHAFA_PIXEL_MODE_SYMBOLS && answersSixels() &&
        chafa_term_info_set_seq(info_, CHAFA_TERM_SEQ_BEGIN_SIXELS, "\x1bP%1;%2;%3q", nullptr) &&
        chafa_term_info_set_seq(info_, CHAFA_TERM_SEQ_END_SIXELS, "\x1b\\", nullptr)) {
      mode_ = CHAFA_PIXEL_MODE_SIXELS;
    }
  }

  ~TerminalImage() override {
    terminal::clearImage();
    chafa_term_info_unref(info_);
  }

  void show(const Page& page) override {
    std::memcpy(&shown_, &page, sizeof page);
    if (!registered_) {
      terminal::setImage([this](int columns, int lines) { return render(columns, lines); });
      registered_ = true;
    }
  }

 private:
  std::string render(int columns, int lines) {
    if (rendered_valid_ && columns == rendered_columns_ && lines == rendered_lines_ &&
        std::memcmp(&rendered_page_, &shown_, sizeof shown_) == 0) {
      return rendered_;
    }
    CellSize cell = cellSize(columns, lines);
    // An image down to the last line would scroll the terminal when the cursor passes under it.
    int scale = std::min(columns * cell.width / kWidth, (lines - 1) * cell.height / kHeight);
    rendered_ = mode_ != CHAFA_PIXEL_MODE_SYMBOLS && scale >= 2 ? image(scale, cell)
                                                                : symbols(columns, lines);
    std::memcpy(&rendered_page_, &shown_, sizeof shown_);
    rendered_columns_ = columns;
    rendered_lines_ = lines;
    rendered_valid_ = true;
    return rendered_;
  }

  // The page as one image, each pixel `scale` x `scale` screen pixels, padded to whole cells so
  // that libchafa draws it without resampling.
  std::string image(int scale, CellSize cell) {
    int width_cells = (kWidth * scale + cell.width - 1) / cell.width;
    int height_cells = (kHeight * scale + cell.height - 1) / cell.height;
    int width = width_cells * cell.width, height = height_cells * cell.height;
    std::vector<uint8_t> rgb = rgbPicture(shown_, scale, scale, width, height);
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, width_cells, height_cells);
    chafa_canvas_config_set_cell_geometry(config, cell.width, cell.height);
    chafa_canvas_config_set_pixel_mode(config, mode_);
    chafa_canvas_config_set_canvas_mode(config, canvasMode(info_));
    std::string out = print(config, rgb, width, height, nullptr);
    chafa_canvas_config_unref(config);
    return out;
  }

  std::string symbols(int columns, int lines) {
    TerminalLayout layout = layOut(shown_, columns, lines);
    // libchafa fits its symbols to 8 x 8 pixels a cell: given the page at that size it has
    // nothing to resample, and the edges of bars and dots stay where they are.
    const int width = layout.columns * CHAFA_SYMBOL_WIDTH_PIXELS;
    const int height = layout.lines * CHAFA_SYMBOL_HEIGHT_PIXELS;
    std::vector<uint8_t> rgb = rgbPicture(shown_, width / kWidth, height / kHeight, width, height);
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(
        symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, layout.columns, layout.lines);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    chafa_canvas_config_set_canvas_mode(config, canvasMode(info_));
    chafa_canvas_config_set_symbol_map(config, symbols);
    // The palette's own colours, nearest of the terminal's: no contrast or saturation added.
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    std::string out = print(config, rgb, width, height, &layout);
    chafa_canvas_config_unref(config);
    chafa_symbol_map_unref(symbols);
    return out;
  }

  // Draws the pixels on a canvas of `config`, puts the layout's characters over them, and gives
  // the bytes to send.
  std::string print(ChafaCanvasConfig* config, const std::vector<uint8_t>& rgb, int width,
                    int height, const TerminalLayout* layout) {
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), width, height, width * 3);
    if (layout) {
      for (int line = 0; line < layout->lines; ++line) {
        for (int column = 0; column < layout->columns; ++column) {
          const TerminalCell& cell = layout->at(column, line);
          if (cell.ch == 0) continue;
          // A character the locale would show wider or narrower than one column would shift the
          // line.
          char32_t ch = wcwidth(static_cast<wchar_t>(cell.ch)) == 1 ? cell.ch : U'?';
          chafa_canvas_set_char_at(canvas, column, line, ch);
          chafa_canvas_set_colors_at(canvas, column, line, packed(cell.fg), packed(cell.bg));
        }
      }
    }
    GString* printed = chafa_canvas_print(canvas, info_);
    std::string out = rowsFromTop(printed);
    g_string_free(printed, TRUE);
    chafa_canvas_unref(canvas);
    return out;
  }

  ChafaTermInfo* info_ = nullptr;
  ChafaPixelMode mode_ = CHAFA_PIXEL_MODE_SYMBOLS;
  Page shown_{};
  bool registered_ = false;
  // The bytes last rendered, for the page and terminal size they were rendered for.
  std::string rendered_;
  Page rendered_page_{};
  int rendered_columns_ = 0, rendered_lines_ = 0;
  bool rendered_valid_ = false;
};

}  // namespace

std::unique_ptr<Backend> openTerminalImage() {
  if (!terminal::available()) return nullptr;
  return std::make_unique<TerminalImage>();
}

}  // namespace platform::graphics
