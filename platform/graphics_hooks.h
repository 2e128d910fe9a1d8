// How the text-mode platform reaches the graphics adapter without linking it.
//
// The adapter and its backends (SDL2, libchafa, libpng) are a library of their own,
// platform_graphics, linked only into the programs that draw. When it is linked into a program it
// fills these in before main(); in every other program they stay empty, nothing of the graphics
// libraries is loaded at start-up, and the text screen is all there is.
#pragma once

#include <optional>
#include <string_view>

#include "platform/keyboard.h"

namespace platform::graphics_hooks {

struct Hooks {
  bool (*active)() = nullptr;                        // a graphics mode is set
  void (*console_text)(std::string_view) = nullptr;  // console output while it is
  void (*log_snapshot)() = nullptr;                  // the graph log before a blocking key read
  void (*present)() = nullptr;                       // a screen flush
  bool (*backend_keys)() = nullptr;                  // keys come from the backend (a window)
  std::optional<Key> (*backend_key)(int timeout_ms) = nullptr;
  void (*leave)() = nullptr;  // back to the text screen (at every exit)
};

Hooks& hooks();

// True while a graphics mode is set (never when the adapter is not linked).
inline bool graphicsActive() { return hooks().active && hooks().active(); }

}  // namespace platform::graphics_hooks
