// Probe program for the platform tests. Modes (first argument):
//   keys N      reads N keys and writes each as "ch scan" (hex) on its own screen row
//   poll        counts keyboard polls answering "no key" until one answers "key waiting",
//               then reads that key; shows "idle=<count> key=<ch> <scan>"
//   parent      draws a picture, saves it, starts "platprobe child", restores, reads a key
//   child       draws over the screen, reads a key, ends with status 7
//   print TEXT  console output of TEXT (C escapes \n \r \b \a \t) then ends
//   cursor      moves the cursor to (79, 24), hides it, reads a key
//   run PROG .. starts PROG with the arguments after it as a program of the suite would, then
//               shows "ran=<started> status=<status>" on row 24
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/program.h"
#include "platform/screen.h"

namespace {

std::string unescape(const char* s) {
  std::string out;
  for (; *s; ++s) {
    if (*s != '\\' || !s[1]) {
      out += *s;
      continue;
    }
    switch (*++s) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'b':
        out += '\b';
        break;
      case 'a':
        out += '\a';
        break;
      case 't':
        out += '\t';
        break;
      default:
        out += *s;
    }
  }
  return out;
}

void text(int x, int y, const std::string& s, uint8_t attr) {
  for (size_t i = 0; i < s.size(); ++i) platform::putCell(x + static_cast<int>(i), y, s[i], attr);
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("platprobe");
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "keys" && argc > 2) {
    int n = std::atoi(argv[2]);
    for (int i = 0; i < n; ++i) {
      platform::Key k = platform::readKey();
      char line[32];
      std::snprintf(line, sizeof line, "%02x %02x", k.ch, k.scan);
      text(0, i, line, 0x07);
    }
    return 0;
  }
  if (mode == "poll") {
    int idle = 0;
    while (!platform::keyWaiting()) {
      ++idle;
      platform::pollPause();
    }
    platform::Key k = platform::readKey();
    char line[48];
    std::snprintf(line, sizeof line, "idle=%d key=%02x %02x", idle, k.ch, k.scan);
    text(0, 0, line, 0x07);
    return 0;
  }
  if (mode == "parent") {
    platform::clearScreen();
    text(0, 0, "PARENT SCREEN", 0x1E);
    text(10, 10, "\xC9\xCD\xBB", 0x4F);
    std::vector<uint8_t> saved(platform::textBuffer(),
                               platform::textBuffer() + platform::kScreenBytes);
    platform::RunResult r = platform::runProgram("platprobe", {"child"});
    char line[64];
    std::snprintf(line, sizeof line, "started=%d status=%d", r.started ? 1 : 0, r.status);
    std::memcpy(platform::textBuffer(), saved.data(), saved.size());
    text(0, 24, line, 0x07);
    platform::readKey();
    return 0;
  }
  if (mode == "child") {
    text(0, 1, "CHILD WAS HERE", 0x70);
    platform::putCell(10, 10, 'X', 0x07);
    platform::readKey();
    return 7;
  }
  if (mode == "print" && argc > 2) {
    platform::conWrite(unescape(argv[2]));
    return 0;
  }
  if (mode == "err" && argc > 2) {
    platform::errWrite(unescape(argv[2]));
    return 0;
  }
  if (mode == "run" && argc > 2) {
    platform::RunResult r =
        platform::runProgram(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    char line[64];
    std::snprintf(line, sizeof line, "ran=%d status=%d", r.started ? 1 : 0, r.status);
    text(0, 24, line, 0x07);
    return 0;
  }
  if (mode == "cursor") {
    platform::setCursor(79, 24);
    platform::setCursorShape(platform::CursorShape::kHidden);
    platform::readKey();
    return 0;
  }
  std::fprintf(stderr, "usage: platprobe keys N | poll | parent | child | print TEXT\n");
  return 1;
}
