/*
 * Folds each keyboard key into one int.
 */
#include "toolkit/menu_keys.h"

#include "platform/keyboard.h"

namespace toolkit {

int menuKey() {
  platform::Key key = platform::readKey();
  // Up, scan code 48h, gives C8h.
  if (key.ch == 0) return (key.scan & 0x7F) | 0x80;
  return key.ch & 0x7F;
}

void discardKey() { menuKey(); }

}  // namespace toolkit
