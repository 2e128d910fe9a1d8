/*
 * Reads CORVASEL_GRAPHICS afresh on each call to decide which modes may be set and what shows
 * them.
 */
#include "platform/graphics_backend.h"

#include <string>

#include "platform/environment.h"
#include "platform/program.h"

namespace platform::graphics {
namespace {

std::string setting() { return getEnv("CORVASEL_GRAPHICS").value_or(""); }

}  // namespace

bool modeAvailable(Mode mode) {
  std::string s = setting();
  if (s == "none") return false;
  if (s == "4") return mode != Mode::kColour16;
  return true;
}

std::unique_ptr<Backend> chooseBackend() {
  std::string s = setting();
  bool may_open_window = s == "window" || (s.empty() && !headless());
  if (may_open_window) {
    // A window that cannot be opened is no error: the choice goes on to the terminal, unless the
    // run is headless.
    if (auto window = openWindow()) return window;
  }
  // A headless run draws nothing on the terminal.
  if (headless()) return nullptr;
  return openTerminalImage();
}

}  // namespace platform::graphics
