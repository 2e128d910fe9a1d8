#include "platform/program.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/graphics_hooks.h"
#include "platform/machine.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "platform/session.h"
#include "platform/terminal.h"

namespace platform {
namespace {

std::string g_name = "corvasel";
bool g_headless = false;
std::vector<ScriptEntry> g_script;

// Console output held for the end of the program while the terminal is not taken.
struct HeldOutput {
  bool error;
  std::string text;
};
std::vector<HeldOutput> g_held;
size_t g_held_bytes = 0;
constexpr size_t kHeldLimit = 1 << 20;  // a batch program's progress lines need no more

void writeStream(bool error, std::string_view text) {
  FILE* stream = error ? stderr : stdout;
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// The text screen as 25 lines of 80 characters (code page 437 as UTF-8, NUL as blank).
std::string screenText() {
  std::string out;
  const uint8_t* cells = textBuffer();
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x)
      appendUtf8(out, cp437ToUnicode(cells[(y * kColumns + x) * 2]));
    out += '\n';
  }
  return out;
}

// The attribute grid: two hex digits a cell, 160 characters a line.
std::string attrText() {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  const uint8_t* cells = textBuffer();
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      uint8_t a = cells[(y * kColumns + x) * 2 + 1];
      out += kHex[a >> 4];
      out += kHex[a & 15];
    }
    out += '\n';
  }
  return out;
}

void writeSetting(const char* setting, const std::string& contents, bool append) {
  auto path = getEnv(setting);
  if (!path || path->empty()) return;
  if (FILE* f = std::fopen(path->c_str(), append ? "ab" : "wb")) {
    std::fwrite(contents.data(), 1, contents.size(), f);
    std::fclose(f);
  }
}

void writeScreenFiles() {
  writeSetting("CORVASEL_SCREEN", screenText(), false);
  writeSetting("CORVASEL_ATTRS", attrText(), false);
}

void atExit() {
  // The text screen comes back whatever way the program ends.
  if (graphics_hooks::hooks().leave) graphics_hooks::hooks().leave();
  printerClose();
  writeScreenFiles();
  if (!terminal::active()) {
    for (const HeldOutput& h : g_held) writeStream(h.error, h.text);
  }
  g_held.clear();
  if (!g_headless && (terminal::active() || (!session::rootProcess() && terminal::available()))) {
    terminal::begin();
    flush();
    if (session::rootProcess()) {
      terminal::end();
    } else {
      terminal::suspend();
    }
  }
  detachMachine();
}

bool loadScript() {
  auto path = getEnv("CORVASEL_KEYS");
  if (!path) return false;
  std::string text;
  if (FILE* f = std::fopen(path->c_str(), "rb")) {
    // In blocks of 64 KB straight into the text: a script of many thousand steps is read in a
    // few calls.
    constexpr size_t kBlock = 65536;
    for (size_t n = kBlock; n == kBlock;) {
      const size_t at = text.size();
      text.resize(at + kBlock);
      n = std::fread(text.data() + at, 1, kBlock, f);
      text.resize(at + n);
    }
    std::fclose(f);
  } else {
    std::fprintf(stderr, "%s: cannot read key script %s\n", g_name.c_str(), path->c_str());
    std::exit(2);
  }
  std::string error;
  if (!parseKeyScript(text, &g_script, &error)) {
    std::fprintf(stderr, "%s: %s\n", g_name.c_str(), error.c_str());
    std::exit(2);
  }
  return true;
}

}  // namespace

void startProgram(const char* name) {
  if (name && *name) {
    std::string n = name;
    size_t slash = n.find_last_of('/');
    g_name = slash == std::string::npos ? n : n.substr(slash + 1);
  }
  g_headless = loadScript();
  machine();
  std::atexit(atExit);
}

const std::string& programName() { return g_name; }

bool headless() { return g_headless; }

bool startedBySuite() { return !session::rootProcess(); }

void exitProgram(int status) { std::exit(status); }

namespace session {

const std::vector<ScriptEntry>* script() { return g_headless ? &g_script : nullptr; }

bool rootProcess() { return machineCreatedHere(); }

void passOn(std::string_view text, bool error) {
  if (g_headless || !rootProcess() || terminal::active()) return;
  if (!terminal::available()) {
    writeStream(error, text);
    return;
  }
  if (g_held_bytes + text.size() > kHeldLimit) return;
  if (g_held.empty() || g_held.back().error != error) g_held.push_back({error, {}});
  g_held.back().text.append(text);
  g_held_bytes += text.size();
}

void takeTerminal() {
  if (g_headless || terminal::active()) return;
  if (!terminal::available()) {
    std::fprintf(stderr,
                 "%s: needs a terminal of at least 80 x 25 (or a key script in CORVASEL_KEYS "
                 "for a run without one)\n",
                 g_name.c_str());
    std::exit(1);
  }
  terminal::begin();
  g_held.clear();
  g_held_bytes = 0;
}

void snapshot() {
  if (graphics_hooks::graphicsActive()) {
    graphics_hooks::hooks().log_snapshot();
    return;
  }
  // Looked up once: a snapshot is asked for at every key, and a program's settings stay as it
  // found them.
  static const bool log = hasEnv("CORVASEL_SCREENLOG");
  static const bool attr_log = hasEnv("CORVASEL_ATTRLOG");
  if (!log && !attr_log) return;
  std::string head = "@@ " + g_name + "\n";
  if (log) writeSetting("CORVASEL_SCREENLOG", head + screenText(), true);
  if (attr_log) writeSetting("CORVASEL_ATTRLOG", head + attrText(), true);
}

void scriptExhausted() {
  std::fprintf(stderr, "key script exhausted\n");
  std::exit(99);
}

}  // namespace session
}  // namespace platform
