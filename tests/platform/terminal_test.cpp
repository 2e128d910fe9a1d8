// The real terminal end to end: termprobe runs in a pseudo-terminal made by a private tmux
// server. What reaches the terminal is read back with capture-pane (characters and colours);
// keys are typed there with send-keys and come back from termprobe's key file as BIOS pairs.
// Each case runs under a 16-colour terminal description (tmux-256color) and an 8-colour one
// without the Ctrl+cursor key names (screen).
#include <chrono>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/cp437.h"
#include "tests/support/harness.h"
#include "tests/support/pane_capture.h"

namespace {

using corvasel_test::TempDir;

bool waitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

using corvasel_test::PaneCell;
using corvasel_test::PaneGrid;
using corvasel_test::parseCapture;

// The attribute byte a pane cell shows: terminal colours back in PC order (blue 1, red 4), bold
// as the bright half of the foregrounds on an 8-colour terminal.
int shownAttribute(const PaneCell& cell) {
  constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (cell.fg < 0 || cell.fg > 15 || cell.bg < 0 || cell.bg > 7) return -1;
  int fg = kPcColour[cell.fg & 7] | (cell.fg & 8) | (cell.bold ? 8 : 0);
  return kPcColour[cell.bg] << 4 | fg;
}

std::string utf8(char32_t c) {
  std::string s;
  platform::appendUtf8(s, c);
  return s;
}

// A private tmux server (its socket in a temporary directory) with one pane running termprobe.
class ProbePane {
 public:
  ProbePane() : socket_(dir_ / "tmux.socket") {}
  ~ProbePane() { tmux({"kill-server"}); }

  // False when tmux is missing or cannot make a pseudo-terminal.
  bool start(const std::string& term_name, int width, int height) {
    corvasel_test::ToolRun r = tmux(
        {"new-session", "-d", "-x", std::to_string(width), "-y", std::to_string(height), "-s",
         "probe", "env", "TERM=" + term_name, corvasel_test::programPath("termprobe"), keyFile()});
    return r.status == 0;
  }

  std::string capture(bool colours) {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "probe"};
    if (colours) args.push_back("-e");
    return tmux(args).out;
  }

  bool shows(const std::string& text) {
    return waitUntil([&] { return capture(false).find(text) != std::string::npos; });
  }

  void resize(int width, int height) {
    tmux({"resize-window", "-t", "probe", "-x", std::to_string(width), "-y",
          std::to_string(height)});
  }

  // send-keys arguments: key names, or {"-l", text} for literal text.
  void send(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", "probe"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
  }

  // Whether the terminal has heard the bell.
  bool rang() {
    return tmux({"display-message", "-p", "-t", "probe", "#{window_bell_flag}"}).out == "1\n";
  }

  std::string cursor() {
    return tmux({"display-message", "-p", "-t", "probe", "#{cursor_x},#{cursor_y},#{cursor_flag}"})
        .out;
  }

  // Lines of termprobe's key file ("CC SS").
  std::vector<std::string> keys() {
    std::vector<std::string> lines;
    std::stringstream in(corvasel_test::fileExists(keyFile()) ? corvasel_test::readFile(keyFile())
                                                              : "");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string keyFile() const { return dir_ / "keys.txt"; }

 private:
  corvasel_test::ToolRun tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-u", "-f", "/dev/null", "-S", socket_});
    return corvasel_test::runTool(args);
  }

  TempDir dir_;
  std::string socket_;
};

bool tmuxInstalled() { return corvasel_test::runTool({"tmux", "-V"}).status == 0; }

class TerminalTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  }

  // Starts termprobe at 80 x 25 and waits until it has drawn.
  void startProbe() {
    if (!pane_.start(GetParam(), 80, 25)) GTEST_SKIP() << "tmux could not make a pseudo-terminal";
    ASSERT_TRUE(pane_.shows("READY")) << pane_.capture(false);
  }

  ProbePane pane_;
};

TEST_P(TerminalTest, BoxCharactersAndColoursReachTheTerminal) {
  startProbe();
  PaneGrid grid = parseCapture(pane_.capture(true));
  ASSERT_GE(grid.size(), 25u);
  for (int y = 0; y < 25; ++y) ASSERT_EQ(grid[y].size(), 80u) << "row " << y;

  std::string plain = pane_.capture(false);
  std::string top = "╔";
  for (int i = 0; i < 78; ++i) top += "═";
  top += "╗";
  EXPECT_EQ(plain.substr(0, plain.find('\n')), top);
  EXPECT_NE(plain.find("░▒▓│┤"), std::string::npos);
  EXPECT_NE(plain.find("☺☻♥♦♣♠"), std::string::npos);
  EXPECT_EQ(grid[24][0].ch, U'╚');
  EXPECT_EQ(grid[24][79].ch, U'╝');  // the bottom right cell too

  // Every code page 437 byte from 80h and the control glyphs, where termprobe put them.
  for (int b = 0x80; b < 0x100; ++b) {
    int i = b - 0x80;
    const PaneCell& cell = i < 76 ? grid[2][2 + i] : grid[3][2 + i - 76];
    EXPECT_EQ(utf8(cell.ch), utf8(platform::cp437ToUnicode(b))) << "byte " << b;
  }
  for (int b = 0x01; b < 0x20; ++b) {
    EXPECT_EQ(utf8(grid[4][1 + b].ch), utf8(platform::cp437ToUnicode(b))) << "byte " << b;
  }

  EXPECT_EQ(shownAttribute(grid[0][0]), 0x1E);
  EXPECT_EQ(shownAttribute(grid[24][79]), 0x1E);
  for (int a = 0; a < 16; ++a) EXPECT_EQ(shownAttribute(grid[6][2 + a]), a) << "colour " << a;
  for (int b = 0; b < 8; ++b) {
    EXPECT_EQ(shownAttribute(grid[7][2 + b]), b << 4 | 0x0F) << "background " << b;
  }
  EXPECT_EQ(shownAttribute(grid[10][2]), 0x0F);

  EXPECT_EQ(pane_.cursor(), "10,12,1\n");
}

struct Typed {
  std::vector<std::string> keys;  // send-keys arguments
  std::string pair;               // "CC SS", or "": the key is dropped
};

std::vector<Typed> typedKeys() {
  std::vector<Typed> table = {
      {{"Up"}, "00 48"},      {{"Down"}, "00 50"},  {{"Left"}, "00 4B"},    {{"Right"}, "00 4D"},
      {{"Home"}, "00 47"},    {{"End"}, "00 4F"},   {{"PPage"}, "00 49"},   {{"NPage"}, "00 51"},
      {{"IC"}, "00 52"},      {{"DC"}, "00 53"},    {{"C-Left"}, "00 73"},  {{"C-Right"}, "00 74"},
      {{"C-Home"}, "00 77"},  {{"C-End"}, "00 75"}, {{"M-a"}, "00 1E"},     {{"M-x"}, "00 2D"},
      {{"M-Z"}, "00 2C"},     {{"M-q"}, "00 10"},   {{"M-O"}, "00 18"},     {{"Escape"}, "1B 01"},
      {{"Enter"}, "0D 1C"},   {{"Tab"}, "09 0F"},   {{"BTab"}, "00 0F"},    {{"BSpace"}, "08 0E"},
      {{"a"}, "61 1E"},       {{"Z"}, "5A 2C"},     {{"1"}, "31 02"},       {{"Space"}, "20 39"},
      {{"-l", "?"}, "3F 35"}, {{"C-a"}, "01 1E"},   {{"-l", "é"}, "82 00"}, {{"-l", "½"}, "AB 00"},
      {{"C-Up"}, ""},         {{"F12"}, ""},        {{"-l", "€"}, ""},
  };
  for (int f = 1; f <= 10; ++f) {
    char pair[8];
    std::snprintf(pair, sizeof pair, "00 %02X", 0x3A + f);
    table.push_back({{"F" + std::to_string(f)}, pair});
  }
  return table;
}

TEST_P(TerminalTest, TypedKeysArriveAsBiosPairs) {
  startProbe();
  const std::vector<std::string> sync_keys = {"b"};
  for (const Typed& typed : typedKeys()) {
    const size_t before = pane_.keys().size();
    pane_.send(typed.keys);
    // A dropped key is followed by "b": the next pair must be b's.
    if (typed.pair.empty()) pane_.send(sync_keys);
    const std::string expected = typed.pair.empty() ? "62 30" : typed.pair;
    ASSERT_TRUE(waitUntil([&] { return pane_.keys().size() > before; }))
        << "no key arrived for " << typed.keys.back();
    std::vector<std::string> lines = pane_.keys();
    EXPECT_EQ(lines[before], expected) << "typed " << typed.keys.back();
    EXPECT_EQ(lines.size(), before + 1) << "typed " << typed.keys.back();
  }
  pane_.send({"C-d"});
  ASSERT_TRUE(waitUntil([&] { return !pane_.keys().empty() && pane_.keys().back() == "04 20"; }));
}

TEST_P(TerminalTest, SmallerThan80x25ShowsTheNoticeUntilEnlarged) {
  if (!pane_.start(GetParam(), 60, 20)) GTEST_SKIP() << "tmux could not make a pseudo-terminal";
  const std::string notice = "Please enlarge the window.";
  ASSERT_TRUE(pane_.shows(notice)) << pane_.capture(false);
  EXPECT_EQ(pane_.capture(false).find("READY"), std::string::npos);

  pane_.resize(80, 25);
  ASSERT_TRUE(pane_.shows("READY")) << pane_.capture(false);
  EXPECT_EQ(pane_.capture(false).find(notice), std::string::npos);
  EXPECT_EQ(pane_.capture(false).rfind("╔", 0), 0u);

  // Narrower only: the notice again. Keys typed at it act on nothing ("c" would start the
  // child); then the whole screen comes back and keys are read again.
  pane_.resize(79, 25);
  ASSERT_TRUE(pane_.shows(notice)) << pane_.capture(false);
  pane_.send({"c", "x"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // read before the resize
  pane_.resize(100, 30);
  ASSERT_TRUE(pane_.shows("READY")) << pane_.capture(false);
  PaneGrid grid = parseCapture(pane_.capture(true));
  EXPECT_EQ(grid[24][79].ch, U'╝');
  EXPECT_EQ(shownAttribute(grid[6][3]), 0x01);
  pane_.send({"F1"});
  ASSERT_TRUE(waitUntil([&] { return pane_.keys().size() == 1; }));
  EXPECT_EQ(pane_.keys(), std::vector<std::string>{"00 3B"});
  EXPECT_EQ(pane_.capture(false).find("CHILD"), std::string::npos);
}

TEST_P(TerminalTest, ChildTakesTheTerminalAndTheParentTakesItBack) {
  startProbe();
  pane_.send({"c"});
  // The child draws over the screen it finds and reads its key from the terminal.
  ASSERT_TRUE(pane_.shows("CHILD")) << pane_.capture(false);
  PaneGrid grid = parseCapture(pane_.capture(true));
  EXPECT_EQ(grid[0][0].ch, U'╔');
  EXPECT_EQ(shownAttribute(grid[15][2]), 0x4F);
  pane_.send({"k"});

  ASSERT_TRUE(pane_.shows("BACK")) << pane_.capture(false);
  std::string plain = pane_.capture(false);
  EXPECT_EQ(plain.find("CHILD"), std::string::npos);
  EXPECT_EQ(plain.rfind("╔", 0), 0u);
  grid = parseCapture(pane_.capture(true));
  for (int a = 0; a < 16; ++a) EXPECT_EQ(shownAttribute(grid[6][2 + a]), a) << "colour " << a;
  EXPECT_EQ(pane_.cursor(), "10,12,1\n");

  // Function and Alt keys still arrive whole in the parent.
  pane_.send({"F1"});
  pane_.send({"M-x"});
  ASSERT_TRUE(waitUntil([&] { return pane_.keys().size() == 4; }));
  EXPECT_EQ(pane_.keys(), (std::vector<std::string>{"63 2E", "6B 25", "00 3B", "00 2D"}));
}

// Keys typed while a child program runs without reading them are dropped when it ends: they
// would act unseen on the screen that comes back.
TEST_P(TerminalTest, KeysTypedWhileAChildRanAreDropped) {
  startProbe();
  pane_.send({"t"});
  ASSERT_TRUE(pane_.shows("SLEEPING")) << pane_.capture(false);
  pane_.send({"a", "b", "Down"});
  ASSERT_TRUE(pane_.shows("DROPPED")) << pane_.capture(false);
  pane_.send({"z"});
  ASSERT_TRUE(waitUntil([&] { return pane_.keys().size() >= 2; }));
  EXPECT_EQ(pane_.keys(), (std::vector<std::string>{"74 14", "7A 2C"}));
}

TEST_P(TerminalTest, BellRingsAndTakesNoCell) {
  startProbe();
  EXPECT_FALSE(pane_.rang());
  const std::string before = pane_.capture(false);
  pane_.send({"g"});
  ASSERT_TRUE(pane_.shows("keys: 1"));
  EXPECT_TRUE(waitUntil([&] { return pane_.rang(); }));
  // The screen differs only by the key count on row 11; the cursor has not moved.
  std::string after = pane_.capture(false);
  auto withoutRow11 = [](const std::string& text) {
    size_t start = 0;
    for (int i = 0; i < 11; ++i) start = text.find('\n', start) + 1;
    return text.substr(0, start) + text.substr(text.find('\n', start));
  };
  EXPECT_EQ(withoutRow11(after), withoutRow11(before));
  EXPECT_EQ(pane_.cursor(), "10,12,1\n");
}

TEST_P(TerminalTest, HiddenCursorIsNotShown) {
  startProbe();
  struct Step {
    const char* key;
    const char* count;   // the key count termprobe shows once it has the key
    const char* cursor;  // "column,row,shown"; where it is not shown only "shown" counts
  };
  const Step steps[] = {
      {"h", "keys: 1", ",0"},       // hidden
      {"v", "keys: 2", "10,12,1"},  // normal again
      {"u", "keys: 3", ",0"},       // row 25, below the screen: not shown
  };
  for (const Step& step : steps) {
    pane_.send({step.key});
    ASSERT_TRUE(pane_.shows(step.count)) << step.key;
    const std::string cursor = pane_.cursor();
    const std::string expected = std::string(step.cursor) + "\n";
    ASSERT_GE(cursor.size(), expected.size()) << cursor;
    EXPECT_EQ(cursor.substr(cursor.size() - expected.size()), expected) << step.key;
  }
}

// xterm-256color inside tmux: the description's Home and End are not what tmux sends.
INSTANTIATE_TEST_SUITE_P(Terminals, TerminalTest,
                         ::testing::Values("tmux-256color", "screen", "xterm-256color"),
                         [](const auto& info) {
                           std::string name = info.param;
                           if (name == "screen") return std::string("EightColours");
                           if (name == "xterm-256color") return std::string("XtermInsideTmux");
                           return std::string("SixteenColours");
                         });

}  // namespace
