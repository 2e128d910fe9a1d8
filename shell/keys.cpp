#include "shell/keys.h"

#include "platform/keyboard.h"

namespace shell {

namespace {
// Scan code of an extended key whose character half has been returned; -1 when none.
int pending_scan = -1;
}  // namespace

int rawKey() {
  if (pending_scan >= 0) {
    int scan = pending_scan & 0x7F;
    pending_scan = -1;
    return scan;
  }
  platform::Key key = platform::readKey();
  if (key.ch == 0) {
    pending_scan = key.scan;
    return 0;
  }
  return key.ch & 0x7F;
}

int menuKey() {
  int key = rawKey();
  if (key == 0) key = rawKey() | 0x80;
  return key;
}

void discardKey() {
  if (rawKey() == 0) rawKey();
}

}  // namespace shell
