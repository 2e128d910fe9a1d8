// The two backends that show the graph to a person, end to end: the window under a virtual X
// display (Xvfb; keys typed with xdotool, the screen read with xwd) and the terminal image in a
// pane of a private tmux server. Each case is skipped, with a message, when its tools are missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "tests/history/histgraf_fixture.h"
#include "tests/support/pane_capture.h"

namespace histgraf_test {
namespace {

using corvasel_test::TempDir;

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

bool waitUntil(const std::function<bool()>& done, int seconds = 30) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The shots of a graph log the program is still writing: it may be in the middle of the next
// one while the log is read, so only whole shots (a header, 200 pixel lines, 25 text lines)
// count.
std::vector<GraphShot> loggedShots(const std::string& log_path) {
  if (!corvasel_test::fileExists(log_path)) return {};
  const std::string log = corvasel_test::readFile(log_path);
  constexpr size_t kShotLines = 1 + 200 + 25;
  size_t whole = 0, lines = 0;
  for (size_t at = 0; (at = log.find('\n', at)) != std::string::npos; ++at) {
    if (++lines % kShotLines == 0) whole = at + 1;
  }
  return graphShots(log.substr(0, whole));
}

size_t shotsIn(const std::string& log_path) { return loggedShots(log_path).size(); }

std::vector<Item> twoItems() {
  return {item("00001", "Garden hose", {{0, 40}, {13, 25}, {30, 60}}),
          item("00002", "Rake", {{0, 5}, {1, 9}})};
}

// A virtual X display for the length of a test.
class VirtualDisplay {
 public:
  bool start() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_ = corvasel_test::startTool(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, fds[1]);
    close(fds[1]);
    std::string number;
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }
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
  auto card = [&](size_t i) {
    const auto* b = reinterpret_cast<const uint8_t*>(xwd.data()) + 4 * i;
    return uint32_t{b[0]} << 24 | b[1] << 16 | b[2] << 8 | b[3];
  };
  if (xwd.size() < 100) return 0;
  uint32_t header = card(0), width = card(4), height = card(5), byte_order = card(7);
  uint32_t line = card(12), colours = card(19);
  // Xvfb's 24-bit screens keep a pixel in 4 bytes whatever bits_per_pixel says.
  if (width == 0 || line / width != 4) return 0;
  size_t start = header + colours * 12;
  size_t count = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      size_t at = start + y * line + x * 4;
      if (at + 4 > xwd.size()) return count;
      const auto* p = reinterpret_cast<const uint8_t*>(xwd.data()) + at;
      uint32_t v = byte_order == 0 ? (p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24)
                                   : (uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]);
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
  auto outcome = std::async(std::launch::async, [&] { return corvasel_test::runProgram(run); });
  ASSERT_TRUE(waitUntil([&] { return shotsIn(logs / "graph.log") == 1; }));

  auto [found, window] =
      command({"xdotool", "search", "--sync", "--name", "Corvasel"}, {display.setting()});
  ASSERT_EQ(found, 0);
  std::string id = window.substr(0, window.find('\n'));
  ASSERT_TRUE(waitUntil([&] {
    auto [status, dump] = command({"xwd", "-root", "-silent"}, {display.setting()});
    // The month legend in light cyan and the bars of year slot 1 in blue.
    return status == 0 && pixelsOfColour(dump, 0x55FFFF) > 0 && pixelsOfColour(dump, 0x0000AA) > 0;
  }));

  command({"xdotool", "windowfocus", "--sync", id}, {display.setting()});
  command({"xdotool", "key", "--window", id, "n"}, {display.setting()});
  ASSERT_TRUE(waitUntil([&] { return shotsIn(logs / "graph.log") == 2; }));
  EXPECT_EQ(loggedShots(logs / "graph.log")[1].text[23].substr(0, 4),
            "Rake");
  command({"xdotool", "key", "--window", id, "Escape"}, {display.setting()});
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  corvasel_test::Outcome o = outcome.get();
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_FALSE(o.shows("Stk#"));  // the text screen is as the program found it
}

// An xwd screen dump as 0xRRGGBB pixels; empty when it cannot be read.
struct Screenshot {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> rgb;
  uint32_t at(uint32_t x, uint32_t y) const { return rgb[y * width + x]; }
};

Screenshot readXwd(const std::string& xwd) {
  auto card = [&](size_t i) {
    const auto* b = reinterpret_cast<const uint8_t*>(xwd.data()) + 4 * i;
    return uint32_t{b[0]} << 24 | b[1] << 16 | b[2] << 8 | b[3];
  };
  Screenshot shot;
  if (xwd.size() < 100) return shot;
  uint32_t header = card(0), width = card(4), height = card(5), byte_order = card(7);
  uint32_t line = card(12), colours = card(19);
  if (width == 0 || line / width != 4) return shot;
  size_t start = header + colours * 12;
  if (start + size_t{line} * height > xwd.size()) return shot;
  shot.width = width;
  shot.height = height;
  shot.rgb.resize(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(xwd.data()) + start + y * line + x * 4;
      uint32_t v = byte_order == 0 ? (p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24)
                                   : (uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]);
      shot.rgb[size_t{y} * width + x] = v & 0xFFFFFF;
    }
  }
  return shot;
}

// The default 16-colour palette, as 0xRRGGBB.
constexpr uint32_t kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The palette index nearest to a screen colour (an image protocol may bring colours a few steps
// off: sixel colours go by percent, and libchafa picks its own palette for them).
int nearestIndex(uint32_t rgb) {
  int best = 0;
  long best_distance = -1;
  for (int i = 0; i < 16; ++i) {
    long distance = 0;
    for (int shift : {0, 8, 16}) {
      long d = static_cast<long>((rgb >> shift) & 0xFF) -
               static_cast<long>((kPalette[i] >> shift) & 0xFF);
      distance += d * d;
    }
    if (best_distance < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

// Where the screen shows `page` with each pixel as a k x k square (k from 2 up), pixel for
// pixel: {k, x, y} of its top left corner, or k = 0.
struct Placement {
  int scale = 0, x = 0, y = 0;
};

Placement findPage(const Screenshot& screen, const GraphShot& page) {
  for (int k = 2; k <= 6; ++k) {
    if (320u * k > screen.width || 200u * k > screen.height) break;
    for (uint32_t oy = 0; oy + 200 * k <= screen.height && oy < 64; ++oy) {
      for (uint32_t ox = 0; ox + 320 * k <= screen.width && ox < 64; ++ox) {
        bool all = true;
        for (int y = 0; y < 200 && all; ++y) {
          for (int x = 0; x < 320 && all; ++x) {
            int want = page.at(x, y);
            for (int d = 0; d < k * k && all; ++d) {
              all = nearestIndex(screen.at(ox + x * k + d % k, oy + y * k + d / k)) == want;
            }
          }
        }
        if (all) return {k, static_cast<int>(ox), static_cast<int>(oy)};
      }
    }
  }
  return {};
}

// xterm as a VT340 takes sixel images: there the page is one image, each pixel a square of two
// screen pixels or more, exactly as the graph log has it.
TEST(HistgrafTerminal, AnXtermThatTakesSixelsShowsThePageAsOneImageAtWholePixels) {
  for (const char* tool : {"Xvfb", "xterm", "xdotool", "xwd"}) {
    if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed (xvfb, xterm, xdotool, x11-apps)";
  }
  VirtualDisplay display;
  if (!display.start()) GTEST_SKIP() << "Xvfb did not start";
  Vendor v(2020, "1", twoItems());
  TempDir logs;
  int pid = corvasel_test::startTool({"xterm",
                                      "-ti",
                                      "vt340",
                                      "-geometry",
                                      "100x40+0+0",
                                      "-fa",
                                      "Monospace",
                                      "-fs",
                                      "12",
                                      "-e",
                                      "env",
                                      "-C",
                                      v.path(),
                                      "-u",
                                      "CORVASEL_KEYS",
                                      "-u",
                                      "COLORTERM",
                                      "TERM=xterm-256color",
                                      "CORVASEL_GRAPHICS=terminal",
                                      "CORVASEL_GRAPHLOG=" + logs / "graph.log",
                                      "PATH=" + std::string(CORVASEL_BIN_DIR) + ":/usr/bin:/bin",
                                      "histgraf",
                                      "1",
                                      "Harbour Road"},
                                     {display.setting()});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(waitUntil([&] { return shotsIn(logs / "graph.log") == 1; }));
  GraphShot page = loggedShots(logs / "graph.log")[0];
  Placement placed;
  EXPECT_TRUE(waitUntil([&] {
    auto [status, dump] = command({"xwd", "-root", "-silent"}, {display.setting()});
    placed = status == 0 ? findPage(readXwd(dump), page) : Placement{};
    return placed.scale >= 2;
  })) << "the page is not on the screen at a whole scale of 2 or more";

  auto [found, window] =
      command({"xdotool", "search", "--sync", "--class", "xterm"}, {display.setting()});
  std::string id = window.substr(0, window.find('\n'));
  // xterm takes no keys sent to a window: they go through the keyboard to the window in focus.
  command({"xdotool", "windowfocus", "--sync", id}, {display.setting()});
  command({"xdotool", "key", "Escape"}, {display.setting()});
  int status = -1;
  EXPECT_TRUE(waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
      << "histgraf did not leave on Escape";
  if (status == -1) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

// A private tmux server with one pane.
class Pane {
 public:
  Pane() : socket_(dir_ / "tmux.socket") {}
  ~Pane() { tmux({"kill-server"}); }
  std::pair<int, std::string> tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-u", "-f", "/dev/null", "-S", socket_});
    return command(args);
  }
  std::string capture() { return tmux({"capture-pane", "-p", "-t", "graph"}).second; }
  corvasel_test::PaneGrid cells() {
    return corvasel_test::parseCapture(tmux({"capture-pane", "-p", "-e", "-t", "graph"}).second);
  }
  void send(const std::string& key) { tmux({"send-keys", "-t", "graph", key}); }

 private:
  TempDir dir_;
  std::string socket_;
};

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
  EXPECT_EQ(loggedShots(logs / "graph.log")[1].text[23].substr(0, 4),
            "Rake");
  pane.tmux({"send-keys", "-t", "graph", "x"});
  ASSERT_TRUE(waitUntil([&] {
    return pane.capture().find("AFTER THE GRAPH") != std::string::npos;
  })) << pane.capture();
  std::string after = pane.capture();
  EXPECT_NE(after.find("BEFORE THE GRAPH"), std::string::npos) << after;
  EXPECT_FALSE(hasBlockSymbols(after)) << after;
}

// The graph in a pane of `width` x `height`, started from graphhost's text screen as the menu
// shell starts it: the text grid must read as characters, the bars must stay drawn, and Escape
// must give back the text screen cell for cell.
class TerminalText : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  void SetUp() override {
    if (!onPath("tmux")) GTEST_SKIP() << "tmux is not installed";
    // Control-number order: the first item has two months (the statistics screens), the second
    // three bars: slot 1 February 40, slot 2 January 25, slot 3 July 60.
    vendor_ = std::make_unique<Vendor>(
        2020, "1",
        std::vector<Item>{item("00001", "Rake", {{0, 12}, {1, 8}}),
                          item("00002", "Garden hose", {{1, 40}, {12, 25}, {30, 60}})});
    auto [width, height] = GetParam();
    auto [started, out] = pane_.tmux({"new-session",
                                      "-d",
                                      "-x",
                                      std::to_string(width),
                                      "-y",
                                      std::to_string(height),
                                      "-s",
                                      "graph",
                                      "-c",
                                      vendor_->path(),
                                      "env",
                                      "-u",
                                      "DISPLAY",
                                      "-u",
                                      "WAYLAND_DISPLAY",
                                      "-u",
                                      "COLORTERM",
                                      "-u",
                                      "CORVASEL_KEYS",
                                      "TERM=tmux-256color",
                                      "CORVASEL_GRAPHICS=terminal",
                                      "CORVASEL_GRAPHLOG=" + logs_ / "graph.log",
                                      "PATH=" + std::string(CORVASEL_BIN_DIR) + ":/usr/bin:/bin",
                                      corvasel_test::programPath("graphhost"),
                                      logs_ / "status.txt"});
    if (started != 0) GTEST_SKIP() << "tmux could not open a pane";
    ASSERT_TRUE(waitUntil([&] { return pane_.capture().find("HOST READY") != std::string::npos; }))
        << pane_.capture();
  }

  std::vector<GraphShot> shots() { return loggedShots(logs_ / "graph.log"); }

  // Waits for graph shot `n` (from 1) and for the pane to show its text grid at scale s: each
  // character placed in grid cell (row, column) at line row * s + (s - 1) / 2, column 2 s column.
  // The differences left after the wait, as text ("" when none).
  std::string gridShown(size_t n, int s) {
    std::string differences;
    waitUntil([&] {
      std::vector<GraphShot> all = shots();
      if (all.size() < n) return false;
      differences = gridDifferences(all[n - 1], pane_.cells(), s);
      return differences.empty();
    });
    return shots().size() < n ? "no graph shot " + std::to_string(n) : differences;
  }

  static std::string gridDifferences(const GraphShot& shot, const corvasel_test::PaneGrid& pane,
                                     int s) {
    std::string differences;
    for (int row = 0; row < 25; ++row) {
      size_t at = 0;
      for (int column = 0; column < 40 && at < shot.text[row].size(); ++column) {
        char32_t expected = platform::nextUtf8(shot.text[row], &at);
        if (expected == U' ') continue;
        char32_t shown = corvasel_test::paneCell(pane, 2 * s * column, row * s + (s - 1) / 2).ch;
        if (shown != expected) {
          differences += "row " + std::to_string(row) + " column " + std::to_string(column) + ": ";
          platform::appendUtf8(differences, expected);
          differences += " shown as ";
          platform::appendUtf8(differences, shown);
          differences += "\n";
        }
      }
    }
    return differences;
  }

  // Plain text: line `line` of the pane from column 0, trailing blanks dropped.
  static std::string paneLine(const corvasel_test::PaneGrid& pane, int line) {
    std::string text;
    for (int column = 0;; ++column) {
      if (line >= static_cast<int>(pane.size()) || column >= static_cast<int>(pane[line].size()))
        break;
      platform::appendUtf8(text, pane[line][column].ch);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  // Whether a terminal cell shows something other than blank black.
  static bool drawn(const corvasel_test::PaneCell& c) {
    auto black = [](int colour) { return colour == -1 || colour == 0 || colour == 16; };
    return c.ch != U' ' ? !black(c.shownFg()) : !black(c.shownBg());
  }

  std::unique_ptr<Vendor> vendor_;
  TempDir logs_;
  Pane pane_;
};

TEST_P(TerminalText, TextsReadAsCharactersBarsStayDrawnAndEscapeGivesTheScreenBack) {
  auto [width, height] = GetParam();
  const int s = std::min(width / 80, height / 25);
  corvasel_test::PaneGrid before = pane_.cells();

  pane_.send("g");
  // The item screen: scale labels, legends, item lines and key legend, all as characters.
  EXPECT_EQ(gridShown(1, s), "");
  std::vector<GraphShot> all = shots();
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(all[0].text[23].substr(0, 17), "Rake Harbour Road");

  // Any other key: the figures, as plain text from the top left.
  pane_.send("s");
  const std::vector<std::string> figures = {"    ___Basic statistics____",
                                            "Average: 10.000000",
                                            "Std Dev: 2.000000",
                                            "Median:  12.000000",
                                            "Mode:    12.000000",
                                            "",
                                            "    ___Regression Line_____",
                                            "",
                                            "  ____Regression equation____",
                                            " Y = 16.000000 + -4.000000 * X",
                                            "",
                                            "Correlation Coefficient: -1.000000"};
  auto figuresShown = [&] {
    corvasel_test::PaneGrid pane = pane_.cells();
    for (size_t i = 0; i < figures.size(); ++i) {
      if (paneLine(pane, static_cast<int>(i)) != figures[i]) return false;
    }
    return true;
  };
  EXPECT_TRUE(waitUntil(figuresShown)) << pane_.capture();
  // The plot: its axis texts as characters again.
  pane_.send("s");
  EXPECT_EQ(gridShown(3, s), "");
  ASSERT_EQ(shots().size(), 3u);
  EXPECT_EQ(shots()[2].text[0].substr(0, 2), "24");

  // Next: the hose, with its bars.
  pane_.send("s");
  EXPECT_EQ(gridShown(4, s), "");
  corvasel_test::PaneGrid pane = pane_.cells();
  // The slots' colours (blue, green, cyan) as a 256-colour terminal has them nearest.
  struct Bar {
    int left, right, top;  // pixels, the bottom at 167
    int colour;
  };
  auto shows = [&](int column, int line, int colour) {
    corvasel_test::PaneCell c = corvasel_test::paneCell(pane, column, line);
    return c.shownBg() == colour || (c.ch != U' ' && c.shownFg() == colour);
  };
  for (Bar bar : {Bar{43, 47, 47, 19}, Bar{23, 27, 92, 34}, Bar{164, 168, 0, 37}}) {
    // Every terminal cell wholly inside the bar shows its colour (at the top, those below the
    // scale label).
    int cells = 0;
    for (int column = 0; column < 80 * s; ++column) {
      if (column * 4 < bar.left * s || (column + 1) * 4 > (bar.right + 1) * s) continue;
      for (int line = s; line < 21 * s; ++line) {
        if (line * 8 < bar.top * s || (line + 1) * 8 > 168 * s) continue;
        ++cells;
        EXPECT_TRUE(shows(column, line, bar.colour))
            << "bar at x " << bar.left << ": column " << column << " line " << line << "\n"
            << pane_.capture();
      }
    }
    EXPECT_GT(cells, 0) << "bar at x " << bar.left;
  }
  // Over the months without bars (x 181-289) the slots' colours blue and green appear nowhere.
  for (int line = 0; line < 20 * s; ++line) {
    for (int column = 182 * s / 4; column < 289 * s / 4; ++column) {
      EXPECT_FALSE(shows(column, line, 19) || shows(column, line, 34))
          << column << "," << line << "\n"
          << pane_.capture();
    }
  }

  pane_.send("Escape");
  // The status is written after the file is made: waited for whole, not for the name alone.
  ASSERT_TRUE(waitUntil([&] {
    const std::string status = corvasel_test::readFile(logs_ / "status.txt");
    return !status.empty() && status.back() == '\n';
  }));
  EXPECT_EQ(corvasel_test::readFile(logs_ / "status.txt"), "0\n");
  auto same = [&](const corvasel_test::PaneGrid& a, const corvasel_test::PaneGrid& b) {
    if (a.size() != b.size()) return false;
    for (size_t line = 0; line < a.size(); ++line) {
      if (a[line].size() != b[line].size()) return false;
      for (size_t column = 0; column < a[line].size(); ++column) {
        const auto &x = a[line][column], &y = b[line][column];
        if (x.ch != y.ch || x.shownFg() != y.shownFg() || x.shownBg() != y.shownBg() ||
            x.bold != y.bold)
          return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(waitUntil([&] { return same(pane_.cells(), before); })) << pane_.capture();
}

TEST_P(TerminalText, AResizeDrawsThePictureAgainAtTheNewSize) {
  auto [width, height] = GetParam();
  pane_.send("g");
  EXPECT_EQ(gridShown(1, std::min(width / 80, height / 25)), "");
  // 80 x 25 becomes 160 x 50 and back the other way.
  int new_width = 240 - width, new_height = 75 - height;
  pane_.tmux({"resize-window", "-t", "graph", "-x", std::to_string(new_width), "-y",
              std::to_string(new_height)});
  EXPECT_EQ(gridShown(1, std::min(new_width / 80, new_height / 25)), "") << pane_.capture();
  EXPECT_EQ(shots().size(), 1u);  // the same page, drawn again
  pane_.send("Escape");
  ASSERT_TRUE(waitUntil([&] { return corvasel_test::fileExists(logs_ / "status.txt"); }));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalText,
                         ::testing::Values(std::make_pair(80, 25), std::make_pair(160, 50)),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace histgraf_test
