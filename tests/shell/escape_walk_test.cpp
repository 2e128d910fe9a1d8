// Every menu command of the shell, on a demo shop with orders and a sales file, can be left with
// Escape: the command is entered (and, in some cases, taken one question further), then only
// Escapes follow. A program stuck in a question would use up the key script (status 99); a
// program that ends normally gives the menu back, and the shell's own Escape ends the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/shop.h"

namespace {

using corvasel_test::Installation;
using corvasel_test::Outcome;

constexpr int kKeyScriptExhausted = 99;
constexpr char kMenuBar[] = "Add/Chan    Purchase";

// Keys that choose item `item` of bar entry `bar` (the menu starts on entry 1, item 1).
std::string choose(int bar, int item) {
  std::string keys;
  for (int i = 1; i < bar; ++i) keys += "<Right>";
  for (int i = 1; i < item; ++i) keys += "<Down>";
  return keys + "<Enter>";
}

// Keys that choose item `item` of a one-column selection (the store or the history mode).
std::string pick(int item) { return choose(1, item); }

std::string escapes(int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += "<Esc>";
  return keys;
}

// A demo shop with, for store 1, a posted suggested order (1), an open one (2) and a sales file
// holding a line.
class EscapeWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(shop_.run("sugorder", {"1"}, "1<Enter>").status, 0);
    ASSERT_EQ(shop_.run("sugorder", {"1"}, "2<Enter>").status, 0);
    shop_.run("rcvorder", {"P", "1"}, "1<Enter>");
    ASSERT_EQ(shop_.run("tillin", {"1"}, "101<Enter>25<Enter><F1><Esc>").status, 0);
    ASSERT_TRUE(corvasel_test::fileExists(shop_.vendor() + "/SLTRX#1.dat"));
  }

  // The shell, without printer checks, on the shop.
  Outcome shell(const std::string& keys) const {
    corvasel_test::Run r;
    r.program = "frontdsk";
    r.args = {"INVNTORY", "R"};
    r.keys = keys;
    r.cwd = shop_.dir();
    r.timeout_seconds = 30;
    return corvasel_test::runProgram(r);
  }

  Installation shop_{true};
};

TEST_F(EscapeWalkTest, EveryMenuCommandGivesTheMenuBackOnEscape) {
  struct Case {
    int bar, item;
    std::string answers;  // the store, the history mode, and keys that go one question further
    const char* program;  // the program the command starts
  };
  const std::string store1 = pick(1);
  const Case cases[] = {
      {1, 1, "", "itemedit"},
      {1, 1, "101<Enter>", "itemedit"},
      {1, 1, "<F1>", "itemedit"},
      {1, 2, store1, "cntform"},
      {1, 3, "", "invsumm"},
      {1, 4, store1, "cntform"},
      {1, 5, "", "invsumm"},
      {2, 1, store1, "sugorder"},
      {2, 2, store1, "ordprint"},
      {2, 2, store1 + "2<Enter>", "ordprint"},
      {2, 3, store1, "shelflbl"},
      {2, 3, store1 + "2<Enter>", "shelflbl"},
      {2, 4, store1, "shelflbl"},
      {2, 5, store1, "ordentry"},
      {2, 5, store1 + "2<Enter>", "ordentry"},
      {2, 5, store1 + "3<Enter>", "ordentry"},
      {2, 6, store1, "rcvorder"},
      {2, 6, store1 + "2<Enter>", "rcvorder"},
      {2, 7, store1, "ordentry"},
      {2, 8, "", "openlist"},
      {2, 9, store1, "openlist"},
      {3, 1, store1, "rcvorder"},
      {3, 1, store1 + "1<Enter>", "rcvorder"},
      {3, 2, store1 + "1<Enter>", "rcvorder"},
      {3, 3, store1 + "1<Enter>", "rcvorder"},
      {3, 4, store1 + "1<Enter>", "rcvorder"},
      {3, 5, store1, "rcvitem"},
      {3, 5, store1 + "1<Enter>", "rcvitem"},
      {3, 5, store1 + "1<Enter>HW-10000<Enter>", "rcvitem"},
      {3, 6, "", "openlist"},
      {3, 7, store1, "openlist"},
      {4, 1, store1, "tillin"},
      {4, 1, store1 + "101<Enter>", "tillin"},
      {4, 1, store1 + "102<Enter>5<Enter>", "tillin"},
      {4, 2, store1, "tillpost"},
      {4, 3, store1, "tillpost"},
      {4, 4, "", "openlist"},
      {5, 1, store1, "rankcode"},
      {5, 2, store1, "stocklvl"},
      // A changed level asks whether to save it on Escape; N leaves without saving.
      {5, 2, store1 + "101<Enter><Esc>n", "stocklvl"},
      {5, 3, store1 + pick(1), "histxfer"},
      {5, 3, store1 + pick(1) + "2026<Enter>", "histxfer"},
      {5, 3, store1 + pick(1) + "2026<Enter>y", "histxfer"},
      {5, 3, store1 + pick(1) + "2026<Enter>y12<Enter>", "histxfer"},
      {5, 4, store1, "histgraf"},
      {5, 5, store1, "histlist"},
      {5, 6, pick(1), "histxfer"},
      {5, 6, pick(2), "histxfer"},
      {5, 7, "", "histgraf"},
      {5, 8, "", "histlist"},
      {5, 9, store1, "perreset"},
      {5, 10, "", "perreset"},
      {5, 11, store1, "perreset"},
      {5, 12, "", "perreset"},
      {6, 1, "", "savedisk"},
      {6, 2, "", "loaddisk"},
      {6, 2, "<Enter>", "loaddisk"},
      {6, 3, "", "fixfiles"},
      {6, 4, "", "firminfo"},
      {6, 5, "", "storenam"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bar) + "." + std::to_string(c.item) + " " + c.program + " " +
                 c.answers);
    Outcome o = shell(choose(c.bar, c.item) + c.answers + escapes(8));
    ASSERT_NE(o.status, kKeyScriptExhausted) << "stuck in a question:\n" << o.screen;
    EXPECT_EQ(o.status, 0) << o.err << o.screen;
    // The program ran (the recorded screens name it when it read a key), and afterwards the
    // shell read a key at its menu again.
    const std::vector<corvasel_test::Snapshot> shots = corvasel_test::snapshots(o.screenlog);
    ASSERT_FALSE(shots.empty());
    const corvasel_test::Snapshot& last = shots.back();
    EXPECT_EQ(last.program, "frontdsk");
    EXPECT_NE(last.rows[0].find(kMenuBar), std::string::npos) << last.rows[0];
  }
}

TEST_F(EscapeWalkTest, EveryProgramLeavesOnEscapeWithTheMenusArguments) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string answers;
  };
  const Case cases[] = {
      {"itemedit", {}, ""},
      {"sugorder", {"1"}, ""},
      {"ordprint", {"C", "1"}, ""},
      {"shelflbl", {"S", "1"}, ""},
      {"ordentry", {"1"}, ""},
      {"ordentry", {"1"}, "2<Enter>"},
      {"rcvorder", {"P", "1"}, ""},
      {"rcvorder", {"R", "1"}, "1<Enter>"},
      {"rcvorder", {"B", "1"}, "1<Enter>"},
      {"rcvitem", {"X", "1"}, "1<Enter>"},
      {"openlist", {"p*#*.dat", "1", "0"}, ""},
      {"openlist", {"SLTRX#*.dat", "2", "0"}, ""},
      {"tillin", {"1"}, "101<Enter>"},
      {"tillpost", {"1", "E"}, ""},
      {"stocklvl", {"1"}, ""},
      {"histxfer", {"1", "r"}, ""},
      {"histxfer", {"ALL", "a"}, ""},
      {"histgraf", {"1", "Main Street"}, ""},
      {"histlist", {"ALL", "Combined"}, ""},
      {"perreset", {"C", "O", "1"}, ""},
      {"perreset", {"Y", "A", "ALL"}, ""},
      {"savedisk", {"*.dat", "*.ndx", "*.stx"}, ""},
      {"loaddisk", {}, ""},
      {"fixfiles", {}, ""},
      {"firminfo", {}, ""},
      {"storenam", {}, ""},
  };
  for (const Case& c : cases) {
    std::string line = c.program;
    for (const std::string& a : c.args) line += " " + a;
    SCOPED_TRACE(line + " " + c.answers);
    Outcome o = shop_.run(c.program, c.args, c.answers + escapes(6));
    EXPECT_NE(o.status, kKeyScriptExhausted) << "stuck in a question:\n" << o.screen;
    EXPECT_TRUE(o.status == 0 || o.status == 1) << o.status << o.err << o.screen;
  }
}

}  // namespace
