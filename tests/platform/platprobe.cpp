// Probe program for the platform tests. Modes (first argument):
//   keys N      reads N keys and writes each as "ch scan" (hex) on its own screen row
//   poll        counts keyboard polls answering "no key" until one answers "key waiting",
//               then reads that key; shows "idle=<count> key=<ch> <scan>"
//   parent      draws a picture, reads a key, saves the screen, starts "platprobe child",
//               restores, reads a key; shows both keys' characters and the child's status
//   child       draws over the screen, reads a key, ends with the key's character as status
//   cells       puts a NUL with attribute 00h and a shade with F1h in the top left, reads a key
//   print TEXT  console output of TEXT (C escapes \n \r \b \a \t) then ends
//   run PROG .. starts PROG with the arguments after it as a program of the suite would (with
//               CORVASEL_VIDEO_MODE removed: the child takes the mode from the machine), then
//               shows "ran=<started> status=<status>" on row 24
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/environment.h"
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
    const char first = static_cast<char>(platform::readKey().ch);
    std::vector<uint8_t> saved(platform::textBuffer(),
                               platform::textBuffer() + platform::kScreenBytes);
    platform::RunResult r = platform::runProgram("platprobe", {"child"});
    char line[64];
    std::snprintf(line, sizeof line, "started=%d status=%d", r.started ? 1 : 0, r.status);
    std::memcpy(platform::textBuffer(), saved.data(), saved.size());
    text(0, 24, line, 0x07);
    const char last = static_cast<char>(platform::readKey().ch);
    text(0, 23, std::string("keys=") + first + last, 0x07);
    return 0;
  }
  if (mode == "child") {
    text(0, 1, "CHILD WAS HERE", 0x70);
    platform::putCell(10, 10, 'X', 0x07);
    return platform::readKey().ch;
  }
  if (mode == "cells") {
    platform::putCell(0, 0, 0x00, 0x00);
    platform::putCell(1, 0, 0xB1, 0xF1);
    platform::readKey();
    return 0;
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
    platform::unsetEnv("CORVASEL_VIDEO_MODE");
    platform::RunResult r =
        platform::runProgram(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    char line[64];
    std::snprintf(line, sizeof line, "ran=%d status=%d", r.started ? 1 : 0, r.status);
    text(0, 24, line, 0x07);
    return 0;
  }
  std::fprintf(stderr, "usage: platprobe keys N | poll | parent | child | print TEXT\n");
  return 1;
}
