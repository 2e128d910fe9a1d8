#include "tools/loaddisk/archive_list.h"

#include <algorithm>

#include "platform/screen.h"
#include "toolkit/console_kit.h"

namespace loaddisk {

namespace {

// Code page 437 single-line box characters.
constexpr uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9;
constexpr uint8_t kHorizontal = 0xC4, kVertical = 0xB3;

// The menu shell's colours: red on cyan (black on white in monochrome), the chosen line bright
// white on black.
constexpr uint8_t kColourLines = 0x34, kMonochromeLines = 0x70, kHighlight = 0x0F;
constexpr int kMonochromeMode = 7;

void drawBox(const ListFrame& f) {
  for (int x = f.left; x <= f.right; ++x) {
    const bool corner_left = x == f.left, corner_right = x == f.right;
    platform::putCell(x, f.top,
                      corner_left    ? kTopLeft
                      : corner_right ? kTopRight
                                     : kHorizontal,
                      f.normal_attr);
    platform::putCell(x, f.bottom,
                      corner_left    ? kBottomLeft
                      : corner_right ? kBottomRight
                                     : kHorizontal,
                      f.normal_attr);
  }
  for (int y = f.top + 1; y < f.bottom; ++y) {
    platform::putCell(f.left, y, kVertical, f.normal_attr);
    platform::putCell(f.right, y, kVertical, f.normal_attr);
  }
}

void drawLine(const ListFrame& f, int row, const std::string& text, uint8_t attr) {
  const int width = f.right - f.left - 1;
  for (int i = 0; i < width; ++i) {
    const uint8_t ch = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
    platform::putCell(f.left + 1 + i, row, ch, attr);
  }
}

}  // namespace

ListFrame menuLookFrame(int left, int top, int right, int bottom) {
  const bool mono = platform::videoMode() == kMonochromeMode;
  return {left, top, right, bottom, mono ? kMonochromeLines : kColourLines, kHighlight};
}

int runSelectionList(const ListFrame& frame, const std::vector<std::string>& lines, int current) {
  const int count = static_cast<int>(lines.size());
  const int height = frame.bottom - frame.top - 1;
  if (count == 0 || height < 1) return 0;
  int chosen = std::clamp(current, 1, count) - 1;
  int first = std::max(0, chosen - height + 1);
  drawBox(frame);
  for (;;) {
    first = std::clamp(first, std::max(0, chosen - height + 1), chosen);
    for (int row = 0; row < height; ++row) {
      const int n = first + row;
      drawLine(frame, frame.top + 1 + row, n < count ? lines[n] : std::string(),
               n == chosen ? frame.highlight_attr : frame.normal_attr);
    }
    platform::setCursor(0, platform::kRows);  // hidden below the screen
    switch (toolkit::readKey()) {
      case toolkit::key::kEnter:
        return chosen + 1;
      case toolkit::key::kEscape:
        return 0;
      case toolkit::key::kUp:
        chosen = chosen == 0 ? count - 1 : chosen - 1;
        break;
      case toolkit::key::kDown:
        chosen = chosen == count - 1 ? 0 : chosen + 1;
        break;
      case toolkit::key::kPgUp:
        chosen = std::max(0, chosen - height);
        first = std::max(0, first - height);
        break;
      case toolkit::key::kPgDn:
        chosen = std::min(count - 1, chosen + height);
        first = std::min(std::max(0, count - height), first + height);
        break;
      case toolkit::key::kHome:
        chosen = 0;
        break;
      case toolkit::key::kEnd:
        chosen = count - 1;
        break;
      default:
        platform::bell();
        break;
    }
  }
}

}  // namespace loaddisk
