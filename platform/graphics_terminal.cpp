// The terminal backend: the page shown drawn inside the terminal with libchafa, as a sixel, kitty
// or iTerm2 image where the terminal takes one, else as Unicode block symbols in colour. Keys
// still come from the terminal.
#include <chafa.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics_backend.h"
#include "platform/terminal.h"

extern char** environ;

namespace platform::graphics {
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

class TerminalImage : public Backend {
 public:
  TerminalImage() {
    info_ = chafa_term_db_detect(chafa_term_db_get_default(), environ);
    mode_ = pixelMode(info_);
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
    std::vector<uint8_t> rgb(kWidth * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        Rgb c = paletteColour(shown_.pixels[y][x]);
        uint8_t* px = &rgb[(y * kWidth + x) * 3];
        px[0] = c.r;
        px[1] = c.g;
        px[2] = c.b;
      }
    }
    CellSize cell = cellSize(columns, lines);
    int width = columns, height = lines;
    chafa_calc_canvas_geometry(kWidth, kHeight, &width, &height,
                               static_cast<float>(cell.width) / static_cast<float>(cell.height),
                               TRUE, FALSE);
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(
        symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, width, height);
    chafa_canvas_config_set_cell_geometry(config, cell.width, cell.height);
    chafa_canvas_config_set_pixel_mode(config, mode_);
    chafa_canvas_config_set_canvas_mode(config, canvasMode(info_));
    chafa_canvas_config_set_symbol_map(config, symbols);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), kWidth, kHeight, kWidth * 3);
    GString* printed = chafa_canvas_print(canvas, info_);
    std::string out = rowsFromTop(printed);
    g_string_free(printed, TRUE);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    chafa_symbol_map_unref(symbols);
    return out;
  }

  ChafaTermInfo* info_ = nullptr;
  ChafaPixelMode mode_ = CHAFA_PIXEL_MODE_SYMBOLS;
  Page shown_{};
  bool registered_ = false;
};

}  // namespace

std::unique_ptr<Backend> openTerminalImage() {
  if (!terminal::available()) return nullptr;
  return std::make_unique<TerminalImage>();
}

}  // namespace platform::graphics
