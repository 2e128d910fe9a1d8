// The window backend's reach into X11, kept apart so that Xlib's macros (Status, None, Bool...)
// meet no other code. Internal to the platform.
#pragma once

struct SDL_Window;

namespace platform::graphics {

// The file descriptor of the X server connection that delivers `window`'s events; -1 when the
// window is not on X11.
int x11ConnectionOf(SDL_Window* window);

}  // namespace platform::graphics
