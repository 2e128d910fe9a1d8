/*
 * Draws a framed selection list with the toolkit's box and select list, and picks the frame
 * colours from the current video mode.
 */
#include "tools/loaddisk/archive_list.h"

#include <algorithm>

#include "platform/screen.h"
#include "toolkit/box.h"
#include "toolkit/select_list.h"

namespace loaddisk {

namespace {

// The menu shell's colours: red on cyan (black on white in monochrome), the chosen line bright
// white on black.
constexpr uint8_t kColourLines = 0x34, kMonochromeLines = 0x70, kHighlight = 0x0F;
// Video mode 7 is the monochrome text mode.
constexpr int kMonochromeMode = 7;

}  // namespace

ListFrame menuLookFrame(int left, int top, int right, int bottom) {
  const bool mono = platform::videoMode() == kMonochromeMode;
  return {left, top, right, bottom, mono ? kMonochromeLines : kColourLines, kHighlight};
}

int runSelectionList(const ListFrame& frame, const std::vector<std::string>& lines, int current) {
  const int count = static_cast<int>(lines.size());
  const int height = frame.bottom - frame.top - 1;
  if (count == 0 || height < 1) return 0;
  const toolkit::BoxRect rect = {frame.left, frame.top, frame.right, frame.bottom};
  toolkit::drawBox(rect, toolkit::BoxLines::kSingle, frame.normal_attr, toolkit::BoxInside::kBlank);
  current = std::clamp(current, 1, count);
  toolkit::SelectList list(rect, frame.normal_attr);
  list.show(lines, std::max(1, current - height + 1));
  return list.run(current, frame.highlight_attr,
                  [](int, int) { return toolkit::kListBeep; });
}

}  // namespace loaddisk
