/*
 * Turns a page into log text or a PNG file. logSnapshot() takes the shown page while a graphics
 * mode is set, and serves the log file and the PNG folder independently, according to their
 * environment variables. Files that cannot be opened or written are passed over without stopping
 * the program.
 */
#include "platform/graphics_log.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/cp437.h"
#include "platform/environment.h"
#include "platform/program.h"

namespace platform::graphics {

std::string snapshotText(const std::string& program, int number) {
  static const char kHex[] = "0123456789abcdef";
  const Page& p = page(number);
  std::string out = "@@ " + program + " page " + std::to_string(number) + " mode " +
                    std::to_string(static_cast<int>(mode())) + "\n";
  // Three bytes a character is enough, as the code page 437 characters need at most three in
  // UTF-8.
  out.reserve(out.size() + kHeight * (kWidth + 1) + kTextRows * (kTextColumns * 3 + 1));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) out += kHex[p.pixels[y][x] & 15];
    out += '\n';
  }
  for (int r = 0; r < kTextRows; ++r) {
    for (int c = 0; c < kTextColumns; ++c) appendUtf8(out, cp437ToUnicode(p.chars[r][c]));
    out += '\n';
  }
  return out;
}

bool writePng(const std::string& path, int number) {
  const Page& p = page(number);
  std::vector<png_color> colours;
  for (int i = 0; i < paletteSize(); ++i) {
    Rgb c = paletteColour(i);
    colours.push_back({c.r, c.g, c.b});
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = static_cast<png_uint_32>(colours.size());
  // The pixel bytes are written as indices into the colour map, so they must stay below its size;
  // the drawing functions mask colours for the current mode.
  int ok = png_image_write_to_file(&image, path.c_str(), 0, p.pixels, kWidth, colours.data());
  png_image_free(&image);
  return ok != 0;
}

void logSnapshot() {
  if (!active()) return;
  int shown = shownPage();
  if (auto log = getEnv("CORVASEL_GRAPHLOG"); log && !log->empty()) {
    if (FILE* f = std::fopen(log->c_str(), "ab")) {
      std::string text = snapshotText(programName(), shown);
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
  if (auto dir = getEnv("CORVASEL_GRAPHPNG"); dir && !dir->empty()) {
    static int count = 0;
    // The number goes up even if the write fails, so a failed page leaves a gap.
    writePng(*dir + "/" + programName() + "-" + std::to_string(++count) + ".png", shown);
  }
}

}  // namespace platform::graphics
