/*
 * Ties the toolkit's select list to the top frame: showList builds and draws the list there, and
 * runList then runs that same list, so showList has to come first.
 */
#include "shell/frame_list.h"

#include "shell/windows.h"

namespace shell {

namespace {

// Background in bits 4 to 6, foreground in bits 0 to 3, bit 7 clear: foreground 15 on background 1
// gives 0x1F.
uint8_t attributeOf(int foreground, int background) {
  return static_cast<uint8_t>(((background & 0x07) << 4) | (foreground & 0x0F));
}

// The list leaves the frame's colours as the current ones, as its lines are drawn in them.
void frameColours(const WindowFrame& f) {
  setForeground(f.foreground);
  setBackground(f.background);
}

}  // namespace

void showList(std::vector<std::string> items, int first) {
  WindowFrame* f = topFrame();
  if (f == nullptr) return;
  checkedVideoMode();
  // Frame coordinates count from 1, the list's from 0: a frame of 1, 1, 80, 25 becomes 0, 0, 79,
  // 24.
  f->list = toolkit::SelectList({f->left - 1, f->top - 1, f->right - 1, f->bottom - 1},
                                attributeOf(f->foreground, f->background));
  f->list.show(std::move(items), first);
  frameColours(*f);
}

int runList(int current, int highlight_foreground, int highlight_background,
            const ListKeyCallback& on_key) {
  WindowFrame* f = topFrame();
  // Without a frame the result is the same 0 as for Escape.
  if (f == nullptr) return 0;
  checkedVideoMode();
  const int result =
      f->list.run(current, attributeOf(highlight_foreground, highlight_background), on_key);
  frameColours(*f);
  return result;
}

}  // namespace shell
