// The platform seen from outside: programs run headless through key scripts and screen files.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace corvasel_test {
namespace {

Outcome probe(const std::vector<std::string>& args, const std::string& keys = "") {
  TempDir dir;
  return runProgram({.program = "platprobe", .args = args, .keys = keys, .cwd = dir.path()});
}

std::string blankLine() { return std::string(80, ' '); }

// The first `rows` lines of a screen text, line ends included.
std::string firstRows(const std::string& text, int rows) {
  size_t end = 0;
  for (int i = 0; i < rows; ++i) {
    const size_t line_end = text.find('\n', end);
    if (line_end == std::string::npos) break;
    end = line_end + 1;
  }
  return text.substr(0, end);
}

TEST(Headless, ScreenFileIs25LinesOf80Characters) {
  Outcome o = probe({"print", "AB\\tC"});
  ASSERT_EQ(o.status, 0) << o.err;
  std::string expected_first = "AB      C" + std::string(71, ' ') + "\n";
  EXPECT_EQ(o.screen.substr(0, 81), expected_first);
  std::string rest;
  for (int i = 1; i < 25; ++i) rest += blankLine() + "\n";
  EXPECT_EQ(o.screen.substr(81), rest);
  ASSERT_EQ(o.attrs.size(), 25u * 161u);
  EXPECT_EQ(o.attrs.substr(0, 4), "0707");
}

TEST(Headless, ConsoleFollowsDosRules) {
  struct Case {
    const char* text;
    int row;
    const char* shown;  // start of that row
  };
  const Case cases[] = {
      {"abc\\rX", 0, "Xbc"},
      {"abc\\b\\bY", 0, "aYc"},
      {"\\bZ", 0, "Z"},         // no step back past column 0
      {"one\\ntwo", 1, "two"},  // line feed goes to the start of the next line
      {"\\t\\tT", 0, "                T"},
      {"bell\\a!", 0, "bell!"},  // the bell takes no column
  };
  for (const Case& c : cases) {
    Outcome o = probe({"print", c.text});
    ASSERT_EQ(o.status, 0) << c.text;
    EXPECT_EQ(o.line(c.row).substr(0, std::string(c.shown).size()), c.shown) << c.text;
  }
}

TEST(Headless, ConsoleScrollsAtTheBottomAndWrapsAtColumn80) {
  std::string text;
  for (int i = 0; i < 26; ++i) text += "line" + std::to_string(i) + "\\n";
  Outcome o = probe({"print", text + "end"});
  EXPECT_EQ(o.line(0).substr(0, 5), "line2");
  EXPECT_EQ(o.line(23).substr(0, 6), "line25");
  EXPECT_EQ(o.line(24).substr(0, 3), "end");

  Outcome wrap = probe({"print", std::string(80, 'x') + "y"});
  EXPECT_EQ(wrap.line(0), std::string(80, 'x'));
  EXPECT_EQ(wrap.line(1).substr(0, 1), "y");
}

TEST(Headless, StandardErrorShowsOnScreenAndOnRealStderr) {
  Outcome o = probe({"err", "oops\\n"});
  EXPECT_EQ(o.line(0).substr(0, 4), "oops");
  EXPECT_EQ(o.err, "oops\n");
}

TEST(Headless, KeysArriveAsBiosPairs) {
  Outcome o = probe({"keys", "5"}, "q<F5><Alt+X><Ctrl+Right><Enter>");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.line(0).substr(0, 5), "71 10");
  EXPECT_EQ(o.line(1).substr(0, 5), "00 3f");
  EXPECT_EQ(o.line(2).substr(0, 5), "00 2d");
  EXPECT_EQ(o.line(3).substr(0, 5), "00 74");
  EXPECT_EQ(o.line(4).substr(0, 5), "0d 1c");
}

TEST(Headless, UsedUpScriptEndsWithStatus99AndWritesTheScreen) {
  Outcome o = probe({"keys", "3"}, "ab");
  EXPECT_EQ(o.status, 99);
  EXPECT_NE(o.err.find("key script exhausted"), std::string::npos);
  EXPECT_EQ(o.line(0).substr(0, 5), "61 1e");
  EXPECT_EQ(o.line(1).substr(0, 5), "62 30");
}

TEST(Headless, UnknownKeyNameEndsWithStatus2NamingIt) {
  Outcome o = probe({"keys", "1"}, "<Bogus>");
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("Bogus"), std::string::npos);
}

TEST(Headless, IdleAnswersOnePollAndBlockingReadsSkipIt) {
  Outcome o = probe({"poll"}, "<Idle><Idle>k");
  EXPECT_EQ(o.line(0).substr(0, 18), "idle=2 key=6b 25  ");
  Outcome skip = probe({"keys", "1"}, "<Idle>k");
  EXPECT_EQ(skip.line(0).substr(0, 5), "6b 25");
}

TEST(Headless, PollingWithAUsedUpScriptEndsInsteadOfHanging) {
  Outcome o = probe({"poll"}, "");
  EXPECT_EQ(o.status, 99);
}

TEST(Headless, NoTerminalAndNoScriptGivesAClearMessage) {
  TempDir dir;
  Outcome o = runProgram({.program = "platprobe",
                          .args = {"keys", "1"},
                          .use_keys = false,
                          .cwd = dir.path(),
                          .timeout_seconds = 10});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("terminal"), std::string::npos);
}

TEST(Headless, PrintingWithoutTerminalPassesThroughToStdout) {
  TempDir dir;
  Outcome o = runProgram({.program = "platprobe",
                          .args = {"print", "usage\\n"},
                          .use_keys = false,
                          .cwd = dir.path()});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "usage\n");
}

TEST(Headless, ScreenLogTakesASnapshotBeforeEachKeyRead) {
  Outcome o = probe({"keys", "2"}, "ab");
  // Two reads: two snapshots, each a header and 25 lines.
  size_t count = 0;
  for (size_t p = o.screenlog.find("@@ platprobe\n"); p != std::string::npos;
       p = o.screenlog.find("@@ platprobe\n", p + 1))
    ++count;
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(o.screenlog.size(), 2 * (13 + 25 * 81u));
}

TEST(Headless, ChildSeesParentScreenAndParentRestoresItsOwn) {
  Outcome o = probe({"parent"}, "abc");
  ASSERT_EQ(o.status, 0) << o.err;
  // The child's snapshot (the second): the parent's picture with the child's writing over it.
  size_t child_snap = o.screenlog.find("@@ platprobe\n", 1);
  ASSERT_NE(child_snap, std::string::npos);
  std::string child_view = o.screenlog.substr(child_snap + 13, 25 * 81);
  EXPECT_EQ(child_view.substr(0, 13), "PARENT SCREEN");
  EXPECT_EQ(child_view.substr(81, 14), "CHILD WAS HERE");
  // The parent's final screen: its own picture back exactly (all but the two rows it writes
  // afterwards, as its first snapshot shows it before the child), and the child's status.
  EXPECT_EQ(firstRows(o.screen, 23), firstRows(o.screenlog.substr(13), 23));
  EXPECT_EQ(o.line(0).substr(0, 13), "PARENT SCREEN");
  EXPECT_EQ(o.line(1), blankLine());
  EXPECT_EQ(o.line(10).substr(10, 9), "╔═╗");
  EXPECT_EQ(o.line(24).substr(0, 20), "started=1 status=98 ");  // the child read "b"
  // The script goes on where the parent left it, in the child and back in the parent.
  EXPECT_EQ(o.line(23).substr(0, 8), "keys=ac ");
  EXPECT_EQ(o.attrs.substr(0, 2), "1e");
}

TEST(Headless, ChildTakesTheVideoModeFromTheMachine) {
  // The parent removes the setting before starting the child: the mode comes from the session.
  const std::pair<const char*, const char*> cases[] = {{"5", "ran=1 status=1"},
                                                       {"7", "ran=1 status=0"}};
  for (const auto& [mode, shown] : cases) {
    TempDir dir;
    Outcome o = runProgram({.program = "platprobe",
                            .args = {"run", "scr_probe", "box", "1", "1", "3", "3", "07"},
                            .cwd = dir.path(),
                            .env = {{"CORVASEL_VIDEO_MODE", mode}}});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.line(24).substr(0, 14), shown) << "mode " << mode;
  }
}

TEST(Headless, ScreenAndAttributeFilesAndLogsCellByCell) {
  TempDir dir;
  Outcome o = runProgram({.program = "platprobe",
                          .args = {"cells"},
                          .keys = "k",
                          .cwd = dir.path(),
                          .env = {{"CORVASEL_ATTRLOG", dir / "attrlog.txt"}}});
  ASSERT_EQ(o.status, 0) << o.err;
  std::string screen = " ▒" + std::string(78, ' ') + "\n";  // NUL shows as a blank
  for (int i = 1; i < 25; ++i) screen += blankLine() + "\n";
  EXPECT_EQ(o.screen, screen);
  std::string row07;
  for (int x = 0; x < 80; ++x) row07 += "07";
  std::string attrs = "00f1" + row07.substr(4) + "\n";
  for (int i = 1; i < 25; ++i) attrs += row07 + "\n";
  EXPECT_EQ(o.attrs, attrs);
  EXPECT_EQ(o.screenlog, "@@ platprobe\n" + screen);
  EXPECT_EQ(readFile(dir / "attrlog.txt"), "@@ platprobe\n" + attrs);
}

}  // namespace
}  // namespace corvasel_test
