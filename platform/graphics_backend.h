// What shows the graphics adapter's page: a window, the terminal, or nothing. Internal to the
// platform.
//
// CORVASEL_GRAPHICS chooses, when a graphics mode is set:
//   window    a window (SDL2) when a display can be reached, else as unset
//   terminal  inside the terminal (libchafa)
//   16        no window: the 16-colour mode shown inside the terminal
//   4         as 16, but only the 4-colour mode exists
//   none      no graphics mode at all
//   unset     a window when a display can be reached, else the terminal.
// A headless run (a key script) shows nothing unless `window` is asked for; its keys come from the
// script alone. Without a terminal or a window the adapter still works, shown to no one.
#pragma once

#include <memory>
#include <optional>

#include "platform/graphics.h"
#include "platform/keyboard.h"

namespace platform::graphics {

class Backend {
 public:
  virtual ~Backend() = default;
  // Brings what is shown up to `page` (called whenever the screen is flushed).
  virtual void show(const Page& page) = 0;
  // True when keys come from the backend (a window) rather than the terminal.
  virtual bool ownsKeyboard() const { return false; }
  // The next key of the backend's own input; timeout_ms < 0 waits. Nothing after the timeout.
  virtual std::optional<Key> readKey(int timeout_ms) {
    (void)timeout_ms;
    return std::nullopt;
  }
};

// Whether CORVASEL_GRAPHICS lets this machine set `mode`.
bool modeAvailable(Mode mode);

// The backend for a graphics mode being set; nullptr when nothing shows it.
std::unique_ptr<Backend> chooseBackend();

// nullptr when no display can be reached (no DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER, or
// the window cannot be opened).
std::unique_ptr<Backend> openWindow();
// nullptr when there is no terminal to draw on.
std::unique_ptr<Backend> openTerminalImage();

// Hooks for the rest of the platform while a graphics mode is set.
// Shows the page shown through the backend (screen flush).
void present();
// True when keys come from the backend, not the terminal; then backendKey() reads them.
bool backendKeys();
std::optional<Key> backendKey(int timeout_ms);

}  // namespace platform::graphics
