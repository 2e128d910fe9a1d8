// The window backend: the page shown in an SDL2 window, scaled by whole pixels without blur,
// keys from the window as BIOS pairs.
#include <SDL2/SDL.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/graphics_backend.h"
#include "platform/graphics_window_x11.h"

namespace platform::graphics {
namespace {

constexpr int kScale = 3;

constexpr Key extended(uint8_t scan_code) { return Key{0, scan_code}; }

struct KeyOf {
  SDL_Keycode code;
  Key key;
};

// Keys that produce no text, as the BIOS gives them.
const KeyOf kKeys[] = {
    {SDLK_ESCAPE, {0x1B, scan::kEscape}},   {SDLK_RETURN, {0x0D, scan::kEnter}},
    {SDLK_KP_ENTER, {0x0D, scan::kEnter}},  {SDLK_BACKSPACE, {0x08, scan::kBackspace}},
    {SDLK_TAB, {0x09, scan::kTab}},         {SDLK_UP, extended(scan::kUp)},
    {SDLK_DOWN, extended(scan::kDown)},     {SDLK_LEFT, extended(scan::kLeft)},
    {SDLK_RIGHT, extended(scan::kRight)},   {SDLK_PAGEUP, extended(scan::kPgUp)},
    {SDLK_PAGEDOWN, extended(scan::kPgDn)}, {SDLK_HOME, extended(scan::kHome)},
    {SDLK_END, extended(scan::kEnd)},       {SDLK_INSERT, extended(scan::kIns)},
    {SDLK_DELETE, extended(scan::kDel)},    {SDLK_F1, extended(scan::kF1)},
    {SDLK_F2, extended(scan::kF1 + 1)},     {SDLK_F3, extended(scan::kF1 + 2)},
    {SDLK_F4, extended(scan::kF1 + 3)},     {SDLK_F5, extended(scan::kF1 + 4)},
    {SDLK_F6, extended(scan::kF1 + 5)},     {SDLK_F7, extended(scan::kF1 + 6)},
    {SDLK_F8, extended(scan::kF1 + 7)},     {SDLK_F9, extended(scan::kF1 + 8)},
    {SDLK_F10, extended(scan::kF10)},
};

const KeyOf kCtrlKeys[] = {
    {SDLK_LEFT, extended(scan::kCtrlLeft)},
    {SDLK_RIGHT, extended(scan::kCtrlRight)},
    {SDLK_HOME, extended(scan::kCtrlHome)},
    {SDLK_END, extended(scan::kCtrlEnd)},
};

std::optional<Key> fromKeyDown(const SDL_KeyboardEvent& e) {
  SDL_Keycode code = e.keysym.sym;
  Uint16 mods = e.keysym.mod;
  if (mods & KMOD_CTRL) {
    for (const KeyOf& k : kCtrlKeys) {
      if (k.code == code) return k.key;
    }
    if (code >= SDLK_a && code <= SDLK_z) {
      uint8_t ch = static_cast<uint8_t>(code - SDLK_a + 1);
      return Key{ch, asciiScan(ch)};
    }
  }
  if ((mods & KMOD_ALT) && code >= SDLK_a && code <= SDLK_z) {
    return Key{0, altScan(static_cast<char>(code))};
  }
  if (code == SDLK_TAB && (mods & KMOD_SHIFT)) return extended(scan::kTab);
  for (const KeyOf& k : kKeys) {
    if (k.code == code) return k.key;
  }
  return std::nullopt;  // a typed character comes as text
}

class Window : public Backend {
 public:
  ~Window() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  bool open() {
    // The program keeps its own signal handling (an interrupt ends it as in text mode).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The graph asks for no screensaver inhibition, and a software renderer needs no GL driver
    // for a 320 x 200 picture.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    window_ = SDL_CreateWindow("Corvasel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kWidth * kScale, kHeight * kScale, SDL_WINDOW_RESIZABLE);
    if (!window_) return false;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return false;
    SDL_RenderSetLogicalSize(renderer_, kWidth, kHeight);
    SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 kWidth, kHeight);
    if (!texture_) return false;
    SDL_StartTextInput();
    SDL_RaiseWindow(window_);
    connection_ = x11ConnectionOf(window_);
    return true;
  }

  void show(const Page& page) override {
    if (shown_valid_ && std::memcmp(&shown_, &page, sizeof page) == 0) {
      pump();
      return;
    }
    std::memcpy(&shown_, &page, sizeof page);
    shown_valid_ = true;
    uint32_t argb[16];
    for (int i = 0; i < 16; ++i) {
      Rgb c = paletteColour(i);
      argb[i] = 0xFF000000u | c.r << 16 | c.g << 8 | c.b;
    }
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) pixels_[y * kWidth + x] = argb[page.pixels[y][x] & 15];
    }
    SDL_UpdateTexture(texture_, nullptr, pixels_, kWidth * 4);
    render();
    pump();
  }

  bool ownsKeyboard() const override { return true; }

  std::optional<Key> readKey(int timeout_ms) override {
    const Uint32 start = SDL_GetTicks();
    for (;;) {
      const int left = timeout_ms - static_cast<int>(SDL_GetTicks() - start);
      SDL_Event e;
      if (nextEvent(&e, timeout_ms < 0 ? kWaitSliceMs : std::max(left, 0))) {
        if (auto key = fromEvent(e)) return key;
      } else if (timeout_ms >= 0 && left <= 0) {
        return std::nullopt;
      }
    }
  }

 private:
  static constexpr int kWaitSliceMs = 100;

  // The next event, waiting at most wait_ms for one; false when none came.
  //
  // On X11 the wait is a poll of the server connection, not SDL_WaitEventTimeout: while SDL
  // waits, every event it takes posts a wake-up message to the window through a second
  // connection of its own, and the server may carry that message out after the window was
  // destroyed on the first connection (the key that closes the graph does exactly this). The
  // server's BadWindow answer then reaches Xlib when SDL closes that connection, and Xlib's
  // error handler ends the program with status 1. Pumping, then polling the connection, is
  // SDL's own wait without the wake-up message.
  bool nextEvent(SDL_Event* e, int wait_ms) {
    if (connection_ < 0) return SDL_WaitEventTimeout(e, wait_ms) != 0;
    if (SDL_PollEvent(e)) return true;  // pumps: Xlib's queue is empty after it
    if (wait_ms > 0) {
      pollfd ready{connection_, POLLIN, 0};
      poll(&ready, 1, std::min(wait_ms, kWaitSliceMs));
    }
    return SDL_PollEvent(e) != 0;
  }

  void render() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  // Handles window events that need no key (a repaint) so the window stays live.
  void pump() {
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      if (e.type == SDL_KEYDOWN || e.type == SDL_TEXTINPUT || e.type == SDL_QUIT) break;
      SDL_PollEvent(&e);
      fromEvent(e);
    }
  }

  std::optional<Key> fromEvent(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        // Closing the window is Escape: the program leaves its graphics as from the keyboard.
        return Key{0x1B, scan::kEscape};
      case SDL_KEYDOWN:
        return fromKeyDown(e.key);
      case SDL_TEXTINPUT: {
        std::string text = e.text.text;
        size_t at = 0;
        char32_t u = nextUtf8(text, &at);
        if (u < 0x80) return Key{static_cast<uint8_t>(u), asciiScan(static_cast<uint8_t>(u))};
        int byte = unicodeToCp437(u);
        if (byte >= 0x80) return Key{static_cast<uint8_t>(byte), 0};
        return std::nullopt;
      }
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          render();
        }
        return std::nullopt;
      default:
        return std::nullopt;
    }
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  Page shown_{};
  bool shown_valid_ = false;
  int connection_ = -1;  // the X server connection; -1 off X11
  uint32_t pixels_[kWidth * kHeight];
};

bool displayReachable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<Backend> openWindow() {
  if (!displayReachable()) return nullptr;
  auto window = std::make_unique<Window>();
  if (!window->open()) return nullptr;
  return window;
}

}  // namespace platform::graphics
