// The two backends that show the graph to a person, end to end: the window under a virtual X
// display (Xvfb; keys typed with xdotool, the screen read with xwd) and the terminal image in a
// pane of a private tmux server. Each case is skipped, with a message, when its tools are missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "tests/histgraf/histgraf_fixture.h"

namespace histgraf_test {
namespace {

using corvasel_test::TempDir;

// Tries each directory between the colons. With "/usr/bin:/bin", start goes 0, 9, 14 and the loop
// ends past the size of 13; an entry that ends the string has no colon after it, so its end is the
// size. The fallback list serves when PATH is not set.
bool onPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (access((dirs.substr(start, end - start) + "/" + tool).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Runs a command to its end with extra settings: its status and standard output.
std::pair<int, std::string> command(const std::vector<std::string>& argv,
                                    const std::vector<std::string>& extra = {}) {
  corvasel_test::ToolRun r = corvasel_test::runTool(argv, extra);
  return {r.status, r.out};
}

// Asks before it looks at the clock, so a condition that already holds returns at once. The
// deadline is checked between calls and does not cut short a call that is running.
bool waitUntil(const std::function<bool()>& done, int seconds = 30) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The program makes the log some time after it starts, so a log that does not exist yet counts as
// no shots and the caller goes on waiting.
size_t shotsIn(const std::string& log_path) {
  if (!corvasel_test::fileExists(log_path)) return 0;
  return graphShots(corvasel_test::readFile(log_path)).size();
}

// Each pair is a month counted through the year slots, 12 to a slot, and its value: 30 = 2 * 12 +
// 6 is July of slot 3. The order matters too, as the tests expect the key n to lead from the hose
// to the rake.
std::vector<Item> twoItems() {
  return {item("00001", "Garden hose", {{0, 40}, {13, 25}, {30, 60}}),
          item("00002", "Rake", {{0, 5}, {1, 9}})};
}

// A virtual X display for the length of a test.
class VirtualDisplay {
 public:
  // Xvfb chooses a free display itself and writes its number, ended by a newline, to descriptor 3,
  // for which startTool is given the write end of the pipe. Reading that line also waits until the
  // server is up.
  bool start() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_ = corvasel_test::startTool(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, fds[1]);
    // With this copy of the write end still open, the read below would never see the end of the
    // pipe if Xvfb quit without a number.
    close(fds[1]);
    std::string number;
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }
  // Waits after the signal, so that the server is gone and leaves no zombie process.
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string setting() const { return "DISPLAY=" + display_; }
  const std::string& name() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// An xwd screen dump: how many pixels have the colour rgb (0xRRGGBB).
size_t pixelsOfColour(const std::string& xwd, uint32_t rgb) {
  // Word i of the dump's header, most significant byte first whatever order the pixels use.
  auto card = [&](size_t i) {
    const auto* b = reinterpret_cast<const uint8_t*>(xwd.data()) + 4 * i;
    return uint32_t{b[0]} << 24 | b[1] << 16 | b[2] << 8 | b[3];
  };
  // The fixed header is 25 words of 4 bytes; anything shorter cannot be read by card().
  if (xwd.size() < 100) return 0;
  uint32_t header = card(0), width = card(4), height = card(5), byte_order = card(7);
  uint32_t line = card(12), colours = card(19);
  // Xvfb's 24-bit screens keep a pixel in 4 bytes whatever bits_per_pixel says.
  if (width == 0 || line / width != 4) return 0;
  // The pixels come after the header, whose stated size includes the window name, and a colour
  // table of 12 bytes an entry.
  size_t start = header + colours * 12;
  size_t count = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      size_t at = start + y * line + x * 4;
      // A dump that breaks off gives the count so far.
      if (at + 4 > xwd.size()) return count;
      const auto* p = reinterpret_cast<const uint8_t*>(xwd.data()) + at;
      uint32_t v = byte_order == 0 ? (p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24)
                                   : (uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]);
      // The top byte is not part of the colour and is masked off before comparing.
      count += (v & 0xFFFFFF) == rgb;
    }
  }
  return count;
}

TEST(HistgrafWindow, APictureAppearsKeysReachTheProgramAndItEnds) {
  for (const char* tool : {"Xvfb", "xdotool", "xwd"}) {
    if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed (xvfb, xdotool, x11-apps)";
  }
  VirtualDisplay display;
  if (!display.start()) GTEST_SKIP() << "Xvfb did not start";
  Vendor v(2020, "1", twoItems());
  TempDir logs;
  corvasel_test::Run run;
  run.program = "histgraf";
  run.args = {"1", "Harbour Road"};
  // The keys have to come through the window, typed by xdotool.
  run.use_keys = false;
  run.cwd = v.path();
  run.timeout_seconds = 120;
  run.env = {{"DISPLAY", display.name()},
             {"CORVASEL_GRAPHICS", "window"},
             {"CORVASEL_GRAPHLOG", logs / "graph.log"},
             {"SDL_VIDEODRIVER", "\x01unset"},
             {"WAYLAND_DISPLAY", "\x01unset"}};
  // Under AddressSanitizer the leak check stays off for this run: SDL loads the session bus
  // library at run time, whose allocations live until the process ends.
  const char* asan = std::getenv("ASAN_OPTIONS");
  run.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
  // The program runs beside the test, which types its keys meanwhile. The lambda uses run by
  // reference; the future is declared after it and waits for the thread when destroyed, so an
  // early return from a failed ASSERT stays within the lifetime of run, the logs and the display.
  auto outcome = std::async(std::launch::async, [&] { return corvasel_test::runProgram(run); });
  ASSERT_TRUE(waitUntil([&] { return shotsIn(logs / "graph.log") == 1; }));

  auto [found, window] =
      command({"xdotool", "search", "--sync", "--name", "Corvasel"}, {display.setting()});
  ASSERT_EQ(found, 0);
  std::string id = window.substr(0, window.find('\n'));
  // The log can be ahead of the screen, so dumps are taken until both colours show.
  ASSERT_TRUE(waitUntil([&] {
    auto [status, dump] = command({"xwd", "-root", "-silent"}, {display.setting()});
    // The month legend in light cyan and the bars of year slot 1 in blue.
    return status == 0 && pixelsOfColour(dump, 0x55FFFF) > 0 && pixelsOfColour(dump, 0x0000AA) > 0;
  }));

  command({"xdotool", "windowfocus", "--sync", id}, {display.setting()});
  command({"xdotool", "key", "--window", id, "n"}, {display.setting()});
  ASSERT_TRUE(waitUntil([&] { return shotsIn(logs / "graph.log") == 2; }));
  EXPECT_EQ(graphShots(corvasel_test::readFile(logs / "graph.log"))[1].text[23].substr(0, 4),
            "Rake");
  command({"xdotool", "key", "--window", id, "Escape"}, {display.setting()});
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  corvasel_test::Outcome o = outcome.get();
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_FALSE(o.shows("Stk#"));  // the text screen is as the program found it
}

// A private tmux server with one pane.
class Pane {
 public:
  // dir_ is declared before socket_ because the path is made from it. The destructor stops the
  // server while the directory with its socket still exists.
  Pane() : socket_(dir_ / "tmux.socket") {}
  ~Pane() { tmux({"kill-server"}); }
  std::pair<int, std::string> tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-S", socket_});
    return command(args);
  }
  std::string capture() { return tmux({"capture-pane", "-p", "-t", "graph"}).second; }

 private:
  TempDir dir_;
  std::string socket_;
};

// The range is the Unicode Block Elements, which the picture is drawn with in the pane; the marker
// lines contain none, so their absence later shows that the picture is gone.
bool hasBlockSymbols(const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    char32_t c = platform::nextUtf8(text, &at);
    if (c >= 0x2580 && c <= 0x259F) return true;
  }
  return false;
}

TEST(HistgrafTerminal, APictureInThePaneKeysFromTheTerminalAndTheTextScreenBack) {
  if (!onPath("tmux")) GTEST_SKIP() << "tmux is not installed";
  Vendor v(2020, "1", twoItems());
  TempDir logs;
  Pane pane;
  // The two echoes put known text on the screen before and after the graph. The sleep keeps the
  // shell, and with it the pane, alive long enough to be captured.
  std::string script =
      "echo BEFORE THE GRAPH; histgraf 1 'Harbour Road'; echo AFTER THE GRAPH; "
      "sleep 60";
  auto [started, out] = pane.tmux({"new-session",
                                   "-d",
                                   "-x",
                                   "100",
                                   "-y",
                                   "30",
                                   "-s",
                                   "graph",
                                   "-c",
                                   v.path(),
                                   "env",
                                   "-u",
                                   "DISPLAY",
                                   "-u",
                                   "WAYLAND_DISPLAY",
                                   "TERM=tmux-256color",
                                   "CORVASEL_GRAPHICS=terminal",
                                   "CORVASEL_GRAPHLOG=" + logs / "graph.log",
                                   "PATH=" + std::string(CORVASEL_BIN_DIR) + ":/usr/bin:/bin",
                                   "sh",
                                   "-c",
                                   script});
  if (started != 0) GTEST_SKIP() << "tmux could not open a pane";
  ASSERT_TRUE(waitUntil([&] { return shotsIn(logs / "graph.log") == 1; }));
  ASSERT_TRUE(waitUntil([&] { return hasBlockSymbols(pane.capture()); })) << pane.capture();
  pane.tmux({"send-keys", "-t", "graph", "n"});
  ASSERT_TRUE(waitUntil([&] { return shotsIn(logs / "graph.log") == 2; }));
  EXPECT_EQ(graphShots(corvasel_test::readFile(logs / "graph.log"))[1].text[23].substr(0, 4),
            "Rake");
  pane.tmux({"send-keys", "-t", "graph", "x"});
  ASSERT_TRUE(waitUntil([&] {
    return pane.capture().find("AFTER THE GRAPH") != std::string::npos;
  })) << pane.capture();
  std::string after = pane.capture();
  // The line printed before the graph must be back, so the program has to restore the screen and
  // not merely clear it.
  EXPECT_NE(after.find("BEFORE THE GRAPH"), std::string::npos) << after;
  EXPECT_FALSE(hasBlockSymbols(after)) << after;
}

}  // namespace
}  // namespace histgraf_test
