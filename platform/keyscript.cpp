#include "platform/keyscript.h"

#include <cctype>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "platform/cp437.h"

namespace platform {
namespace {

struct NamedKey {
  const char* name;
  Key key;
};

constexpr NamedKey kNamedKeys[] = {
    {"Enter", {0x0D, scan::kEnter}},
    {"Esc", {0x1B, scan::kEscape}},
    {"Tab", {0x09, scan::kTab}},
    {"Shift+Tab", {0, scan::kTab}},
    {"Backspace", {0x08, scan::kBackspace}},
    {"F1", {0, 0x3B}},
    {"F2", {0, 0x3C}},
    {"F3", {0, 0x3D}},
    {"F4", {0, 0x3E}},
    {"F5", {0, 0x3F}},
    {"F6", {0, 0x40}},
    {"F7", {0, 0x41}},
    {"F8", {0, 0x42}},
    {"F9", {0, 0x43}},
    {"F10", {0, 0x44}},
    {"Up", {0, scan::kUp}},
    {"Down", {0, scan::kDown}},
    {"Left", {0, scan::kLeft}},
    {"Right", {0, scan::kRight}},
    {"Home", {0, scan::kHome}},
    {"End", {0, scan::kEnd}},
    {"PgUp", {0, scan::kPgUp}},
    {"PgDn", {0, scan::kPgDn}},
    {"Ins", {0, scan::kIns}},
    {"Del", {0, scan::kDel}},
    {"Ctrl+Left", {0, scan::kCtrlLeft}},
    {"Ctrl+Right", {0, scan::kCtrlRight}},
    {"Ctrl+Home", {0, scan::kCtrlHome}},
    {"Ctrl+End", {0, scan::kCtrlEnd}},
    {"lt", {'<', 0x33}},
};

// Key names are ASCII: the case folded without the locale (a script of many thousand names
// looks each one up).
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return i == a.size() && !b[i];
}

// The path of a test step, kept for the life of the program (the entries point at it).
const char* keptPath(std::string_view path) {
  static std::deque<std::string> kept;
  return kept.emplace_back(path).c_str();
}

bool lookupName(std::string_view name, ScriptEntry* entry) {
  for (const auto& [prefix, step] : {std::pair{"Signal:", ScriptStep::kSignal},
                                     std::pair{"Await:", ScriptStep::kAwait}}) {
    const size_t length = std::char_traits<char>::length(prefix);
    if (name.size() > length && sameName(name.substr(0, length), prefix)) {
      *entry = {{}, false, step, keptPath(name.substr(length))};
      return true;
    }
  }
  if (sameName(name, "Idle")) {
    *entry = {{}, true};
    return true;
  }
  for (const NamedKey& k : kNamedKeys) {
    if (sameName(name, k.name)) {
      *entry = {k.key, false};
      return true;
    }
  }
  if (name.size() == 5 && sameName(name.substr(0, 4), "Alt+") &&
      std::isalpha(static_cast<unsigned char>(name[4]))) {
    *entry = {{0, altScan(name[4])}, false};
    return true;
  }
  return false;
}

// How many steps the text holds, a "<...>" or a character each, line ends left out (counted
// roughly: the room for them is made once, where a script of many thousand steps would otherwise
// be moved as it grows).
size_t stepCount(std::string_view text) {
  size_t steps = 0;
  for (size_t pos = 0; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '<') {
      const size_t close = text.find('>', pos);
      if (close == std::string_view::npos) return steps + 1;
      pos = close;
    } else if (c == '\n' || c == '\r' || (static_cast<unsigned char>(c) & 0xC0) == 0x80) {
      continue;  // not a step, or inside a character
    }
    ++steps;
  }
  return steps;
}

}  // namespace

bool parseKeyScript(const std::string& text, std::vector<ScriptEntry>* entries,
                    std::string* error) {
  entries->clear();
  entries->reserve(stepCount(text));
  size_t pos = 0;
  while (pos < text.size()) {
    char c = text[pos];
    if (c == '\n' || c == '\r') {
      ++pos;
      continue;
    }
    if (c == '<') {
      // The name ends at the first ">"; a line end (or the end of the text) before it is an
      // unterminated name. One search, so a long script parses in time linear in its length.
      size_t close = pos + 1;
      while (close < text.size() && text[close] != '>' && text[close] != '\n') ++close;
      if (close == text.size() || text[close] != '>') {
        *error = "unterminated key name in key script: " + text.substr(pos, 20);
        return false;
      }
      const std::string_view name = std::string_view(text).substr(pos + 1, close - pos - 1);
      ScriptEntry entry;
      if (!lookupName(name, &entry)) {
        *error = "unknown key name in key script: <" + std::string(name) + ">";
        return false;
      }
      entries->push_back(std::move(entry));
      pos = close + 1;
      continue;
    }
    char32_t cp = nextUtf8(text, &pos);
    int byte = unicodeToCp437(cp);
    if (cp == U'\t') byte = 0x09;
    if (byte < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
      *error = std::string("character with no code page 437 form in key script: ") + code;
      return false;
    }
    uint8_t ch = static_cast<uint8_t>(byte);
    entries->push_back({{ch, asciiScan(ch)}, false});
  }
  return true;
}

}  // namespace platform
