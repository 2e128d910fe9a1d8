#include "platform/keyboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <deque>
#include <optional>

#include "platform/clock.h"
#include "platform/graphics_hooks.h"
#include "platform/machine.h"
#include "platform/printer.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "platform/session.h"
#include "platform/terminal.h"

namespace platform {
namespace {

// Scan codes of a US keyboard, by unshifted character ('a'..'z', digits and punctuation).
struct ScanOf {
  char lower, upper;
  uint8_t scan;
};
// clang-format off
constexpr ScanOf kLayout[] = {
    {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04},  {'4', '$', 0x05}, {'5', '%', 0x06},
    {'6', '^', 0x07}, {'7', '&', 0x08}, {'8', '*', 0x09},  {'9', '(', 0x0A}, {'0', ')', 0x0B},
    {'-', '_', 0x0C}, {'=', '+', 0x0D}, {'q', 'Q', 0x10},  {'w', 'W', 0x11}, {'e', 'E', 0x12},
    {'r', 'R', 0x13}, {'t', 'T', 0x14}, {'y', 'Y', 0x15},  {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18}, {'p', 'P', 0x19}, {'[', '{', 0x1A},  {']', '}', 0x1B}, {'a', 'A', 0x1E},
    {'s', 'S', 0x1F}, {'d', 'D', 0x20}, {'f', 'F', 0x21},  {'g', 'G', 0x22}, {'h', 'H', 0x23},
    {'j', 'J', 0x24}, {'k', 'K', 0x25}, {'l', 'L', 0x26},  {';', ':', 0x27}, {'\'', '"', 0x28},
    {'`', '~', 0x29}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30}, {'n', 'N', 0x31},  {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34}, {'/', '?', 0x35}, {' ', ' ', 0x39},
};
// clang-format on

// A key read from the terminal by a status poll, kept for the next read.
std::optional<Key> g_pending;

// The <Signal:PATH> and <Await:PATH> steps of a key script.
void signalFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0) ::close(fd);
}

bool fileThere(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

constexpr int kAwaitPollMs = 5;

// Passes the test steps at the script's position. False while an awaited file is missing: a
// poll (block false) answers "no key waiting" then; a read (block true) waits for it, and ends
// as a used-up script when it does not come.
bool passSteps(const std::vector<ScriptEntry>& script, MachineState& m, bool block) {
  long long waited_since = -1;
  while (m.key_position < script.size()) {
    const ScriptEntry& e = script[m.key_position];
    if (e.step == ScriptStep::kSignal) {
      signalFile(e.path);
    } else if (e.step == ScriptStep::kAwait) {
      if (!fileThere(e.path)) {
        if (!block) {
          sleepMs(kAwaitPollMs);
          return false;
        }
        if (waited_since < 0) waited_since = monotonicMs();
        if (monotonicMs() - waited_since > kAwaitLimitMs) session::scriptExhausted();
        sleepMs(kAwaitPollMs);
        continue;
      }
    } else {
      return true;
    }
    ++m.key_position;
  }
  return true;
}

}  // namespace

uint8_t asciiScan(uint8_t ch) {
  switch (ch) {
    case 0x08:
      return scan::kBackspace;
    case 0x09:
      return scan::kTab;
    case 0x0D:
      return scan::kEnter;
    case 0x1B:
      return scan::kEscape;
    default:
      break;
  }
  if (ch >= 0x01 && ch <= 0x1A) ch = static_cast<uint8_t>('a' + ch - 1);  // Ctrl+letter
  for (const ScanOf& s : kLayout) {
    if (ch == static_cast<uint8_t>(s.lower) || ch == static_cast<uint8_t>(s.upper)) return s.scan;
  }
  return 0;
}

uint8_t altScan(char letter) {
  if (!std::isalpha(static_cast<unsigned char>(letter))) return 0;
  return asciiScan(static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(letter))));
}

Key readKey() {
  // A person waiting at a prompt has all that was printed before it.
  printerFlush();
  session::snapshot();
  if (const auto* script = session::script()) {
    MachineState& m = machine();
    for (;;) {
      passSteps(*script, m, true);
      if (m.key_position >= script->size()) break;
      const ScriptEntry& e = (*script)[m.key_position++];
      if (e.step == ScriptStep::kKey) return e.key;
    }
    session::scriptExhausted();
  }
  // A window in a graphics mode has keys of its own; otherwise they come from the terminal.
  bool from_window = graphics_hooks::hooks().backend_keys && graphics_hooks::hooks().backend_keys();
  if (!from_window) session::takeTerminal();
  flush();
  if (g_pending) {
    Key k = *g_pending;
    g_pending.reset();
    return k;
  }
  return from_window ? *graphics_hooks::hooks().backend_key(-1) : *terminal::read(-1);
}

bool keyWaiting() {
  if (const auto* script = session::script()) {
    MachineState& m = machine();
    // A used-up script answers "waiting" so that a polling loop goes on to read, and ends there.
    if (!passSteps(*script, m, false)) return false;
    if (m.key_position >= script->size()) return true;
    if ((*script)[m.key_position].idle) {
      ++m.key_position;
      return false;
    }
    return true;
  }
  bool from_window = graphics_hooks::hooks().backend_keys && graphics_hooks::hooks().backend_keys();
  if (!from_window) session::takeTerminal();
  flush();
  if (!g_pending)
    g_pending = from_window ? graphics_hooks::hooks().backend_key(0) : terminal::read(0);
  return g_pending.has_value();
}

void discardTypeAhead() {
  if (session::script() != nullptr) return;
  g_pending.reset();
  if (graphics_hooks::hooks().backend_keys && graphics_hooks::hooks().backend_keys()) {
    while (graphics_hooks::hooks().backend_key(0)) {
    }
    return;
  }
  session::takeTerminal();
  while (terminal::read(0)) {
  }
}

void pollPause() { sleepMs(headless() ? 0 : 10); }

}  // namespace platform
