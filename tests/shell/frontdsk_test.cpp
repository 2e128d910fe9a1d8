// End-to-end tests of the menu shell: frontdsk runs headless in a temporary installation whose
// directory holds a recording stand-in under the name of every program the shell starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

using corvasel_test::Outcome;
using corvasel_test::TempDir;

using Args = std::vector<std::string>;

// A started program as the recorder saw it.
struct Started {
  std::string program;
  Args args;
  std::string cwd;
};

const char* const kPrograms[] = {"bookend",  "storenam", "itemedit", "cntform",  "invsumm",
                                 "sugorder", "ordprint", "shelflbl", "ordentry", "rcvorder",
                                 "rcvitem",  "openlist", "tillin",   "tillpost", "rankcode",
                                 "stocklvl", "histxfer", "histgraf", "histlist", "perreset",
                                 "savedisk", "loaddisk", "fixfiles", "firminfo", "cmdint",
                                 "rptview"};

// The store titles file: store 2's title carries trailing blanks, store 4 has none.
std::string titlesFile() {
  const char* titles[] = {"Main Street", "Harbour Road   ", "Mall", "", "Airport"};
  std::string file;
  for (const char* t : titles) {
    std::string slot = t;
    slot.resize(16, '\0');
    file += slot;
  }
  return file;
}

// Keys that open bar entry `bar` without choosing anything.
std::string openBar(int bar) {
  std::string keys;
  for (int i = 1; i < bar; ++i) keys += "<Right>";
  return keys;
}

// Keys that open bar entry `bar` and choose item `item` (the menu starts on entry 1, item 1).
std::string choose(int bar, int item) {
  std::string keys = openBar(bar);
  for (int i = 1; i < item; ++i) keys += "<Down>";
  return keys + "<Enter>";
}

// Keys that choose store `store` in the store selection.
std::string store(int n) { return choose(1, n); }

// Characters `from` .. `from + count - 1` (0-based) of a UTF-8 screen line.
std::string columns(const std::string& line, size_t from, size_t count) {
  std::string out;
  size_t column = 0;
  for (size_t i = 0; i < line.size(); ++column) {
    unsigned char b = static_cast<unsigned char>(line[i]);
    size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (column >= from && column < from + count) out += line.substr(i, n);
    i += n;
  }
  return out;
}

// The snapshots of a screen log, in order, each as its text ("@@ <program>" and the rows).
std::vector<std::string> snapshots(const std::string& log) {
  std::vector<std::string> shots;
  for (const auto& shot : corvasel_test::snapshots(log)) {
    std::string text = "@@ " + shot.program + "\n";
    for (const std::string& row : shot.rows) text += row + "\n";
    shots.push_back(std::move(text));
  }
  return shots;
}

class FrontdskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvasel_test::writeFile(dir_ / "CORVASEL.INI", dir_.path());
    std::filesystem::create_directory(dir_ / "INVNTORY");
    corvasel_test::writeFile(dir_ / "titles.nfo", titlesFile());
    for (const char* name : kPrograms) install(name);
  }

  void install(const std::string& name) {
    std::filesystem::create_symlink(SHELL_RECORDER, dir_ / name);
  }

  void uninstall(const std::string& name) { std::filesystem::remove(dir_ / name); }

  Outcome run(const std::string& keys, Args args = {},
              std::map<std::string, std::string> env = {}) {
    env["SHELL_TEST_RECORD"] = dir_ / "record.txt";
    if (!env.count("CORVASEL_ATTRLOG")) env["CORVASEL_ATTRLOG"] = dir_ / "attrlog.txt";
    corvasel_test::Run r;
    r.program = "frontdsk";
    r.args = std::move(args);
    r.keys = keys;
    r.cwd = dir_.path();
    r.env = std::move(env);
    return corvasel_test::runProgram(r);
  }

  std::vector<Started> started() const {
    std::vector<Started> out;
    std::istringstream in(corvasel_test::readFile(dir_ / "record.txt"));
    std::string line;
    while (std::getline(in, line)) {
      Started s;
      std::istringstream fields(line);
      std::string field;
      std::getline(fields, s.program, '\t');
      while (std::getline(fields, field, '\t')) {
        if (field.rfind("@", 0) == 0 && fields.peek() == EOF) {
          s.cwd = field.substr(1);
        } else {
          s.args.push_back(field);
        }
      }
      out.push_back(s);
    }
    return out;
  }

  // The programs started between the two runs of bookend.
  std::vector<Started> commands() const {
    std::vector<Started> out;
    for (const Started& s : started()) {
      if (s.program != "bookend") out.push_back(s);
    }
    return out;
  }

  std::string attrlog() const { return corvasel_test::readFile(dir_ / "attrlog.txt"); }

  std::string vendor() const { return dir_ / "INVNTORY"; }

  TempDir dir_;
};

// ---- Start-up and end --------------------------------------------------------------------

TEST_F(FrontdskTest, StartsBookendAtStartAndEndInTheVendorDirectory) {
  Outcome o = run("<Esc>");
  EXPECT_EQ(o.status, 0) << o.err;
  std::vector<Started> s = started();
  ASSERT_EQ(s.size(), 2u);
  for (const Started& b : s) {
    EXPECT_EQ(b.program, "bookend");
    EXPECT_EQ(b.args, Args{"../bookend.bin"});
    EXPECT_EQ(b.cwd, vendor());
  }
}

TEST_F(FrontdskTest, WithoutInstallationFileEndsWithStatus3) {
  std::filesystem::remove(dir_ / "CORVASEL.INI");
  Outcome o = run("");
  EXPECT_EQ(o.status, 3);
  EXPECT_TRUE(o.shows("Can't find/open CORVASEL.INI file")) << o.screen;
  EXPECT_TRUE(o.shows("where you installed \"The Corvasel\"")) << o.screen;
  EXPECT_TRUE(o.shows("SETUP [Enter] for installation instructions")) << o.screen;
  EXPECT_TRUE(started().empty());
}

TEST_F(FrontdskTest, MissingDefaultVendorDirectoryIsCreatedOnEnter) {
  std::filesystem::remove(dir_ / "INVNTORY");
  Outcome o = run("<Enter><Esc>");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(std::filesystem::is_directory(vendor()));
  ASSERT_FALSE(started().empty());
  EXPECT_EQ(started()[0].cwd, vendor());
}

TEST_F(FrontdskTest, VendorDirectoryPromptsAndEscape) {
  std::filesystem::remove(dir_ / "INVNTORY");
  Outcome o = run("<Esc>");
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.shows("    Error finding: " + vendor())) << o.screen;
  EXPECT_TRUE(o.shows("    Press [ENTER] to initialize vendor directory: INVNTORY")) << o.screen;
  EXPECT_TRUE(o.shows("    or, press [ESCAPE] key to exit")) << o.screen;
  EXPECT_FALSE(std::filesystem::exists(vendor()));

  Outcome named = run("<Esc>", {"BRANCH"});
  EXPECT_EQ(named.status, 1);
  EXPECT_TRUE(named.shows("    Press [ENTER] to create new vendor directory")) << named.screen;
}

TEST_F(FrontdskTest, NamedVendorDirectoryIsCreatedAndUsed) {
  Outcome o = run("<F1><Esc>", {"BRANCH"});  // an extended key counts as any key, whole
  EXPECT_EQ(o.status, 0) << o.err;
  ASSERT_FALSE(started().empty());
  EXPECT_EQ(started()[0].cwd, dir_ / "BRANCH");
}

TEST_F(FrontdskTest, InstallationDirectoryWithLineEndIsInvalid) {
  corvasel_test::writeFile(dir_ / "CORVASEL.INI", dir_.path() + "\n");
  Outcome o = run("<Enter>");
  EXPECT_EQ(o.status, 3);
  EXPECT_TRUE(o.shows("Error: invalid CORVASEL.INI file.")) << o.screen;
  EXPECT_TRUE(o.shows("        SETUP [Enter] for instructions.")) << o.screen;

  Outcome named = run("<Enter>", {"BRANCH"});
  EXPECT_EQ(named.status, 3);
  EXPECT_TRUE(named.shows("         SETUP [Enter] for instructions.")) << named.screen;
}

TEST_F(FrontdskTest, InstallationDirectoryEndsAtAZeroByte) {
  corvasel_test::writeFile(dir_ / "CORVASEL.INI", dir_.path() + std::string(1, '\0') + "/junk");
  Outcome o = run("<Esc>");
  EXPECT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(started().size(), 2u);
  EXPECT_EQ(started()[0].cwd, vendor());
}

TEST_F(FrontdskTest, InstallationDirectoryComesFirstOnThePath) {
  // A program found only in the installation directory starts by its bare name, also when there
  // was no search path at all.
  for (const char* path : {"/usr/bin:/bin", "\x01unset"}) {
    SCOPED_TRACE(path);
    std::filesystem::remove(dir_ / "record.txt");
    Outcome o = run(choose(6, 3) + "<Esc>", {}, {{"PATH", path}});
    EXPECT_EQ(o.status, 0) << o.err;
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0].program, "fixfiles");
  }
}

TEST_F(FrontdskTest, SearchPathTooLongForTheEnvironmentEndsWithStatus1) {
  // The longest PATH a program can be given: with the installation directory in front it no
  // longer fits one environment entry.
  std::string path;
  while (path.size() < 131000) path += "/usr/bin:";
  path.resize(131066, '/');
  Outcome o = run("<F1>", {}, {{"PATH", path}});
  EXPECT_EQ(o.status, 1) << o.err;
  std::string first = "Path Failed: Your Environment space is too full. Refer to your ";
  std::string second = "DOS manual for method to increase your ENVIRONMENT size ";
  first.resize(80, ' ');
  second.resize(80, ' ');
  EXPECT_EQ(o.line(0), first);
  EXPECT_EQ(o.line(1), second);
  EXPECT_TRUE(o.shows("     Press any key to continue...")) << o.screen;
  EXPECT_TRUE(started().empty());
}

TEST_F(FrontdskTest, MissingBookendEndsWithStatus1AfterTheBox) {
  uninstall("bookend");
  Outcome o = run("x", {}, {{"PATH", "/usr/bin:/bin"}});
  EXPECT_EQ(o.status, 1);
  std::vector<std::string> shots = snapshots(o.screenlog);
  ASSERT_FALSE(shots.empty());
  EXPECT_NE(shots.back().find("Can't Find Program"), std::string::npos) << shots.back();
}

TEST_F(FrontdskTest, ROptionSkipsPrinterChecksAndTheClosingBookend) {
  Outcome o = run(choose(1, 3) + "<Esc>", {"INVNTORY", "R"}, {{"CORVASEL_PRINTER_STATUS", "29"}});
  EXPECT_EQ(o.status, 0) << o.err;
  std::vector<Started> s = started();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].program, "bookend");
  EXPECT_EQ(s[1].program, "invsumm");

  // A lower-case r is no R option: bookend runs at the end too.
  std::filesystem::remove(dir_ / "record.txt");
  EXPECT_EQ(run("<Esc>", {"INVNTORY", "r"}).status, 0);
  EXPECT_EQ(started().size(), 2u);
}

TEST_F(FrontdskTest, DateBefore1989RunsTheDateCommandThroughTheInterpreter) {
  // "k" is read by the interpreter, "x" by the key wait after it, <Esc> by the menu.
  Outcome o = run("kx<Esc>", {},
                  {{"CORVASEL_TODAY", "1988-06-15"},
                   {"COMSPEC", dir_ / "cmdint"},
                   {"SHELL_TEST_READKEY", "cmdint"}});
  EXPECT_EQ(o.status, 0) << o.err;
  std::vector<Started> c = commands();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].program, dir_ / "cmdint");
  EXPECT_EQ(c[0].args, (Args{"-c", "date"}));
  std::vector<std::string> shots = snapshots(o.screenlog);
  ASSERT_GE(shots.size(), 3u);
  EXPECT_NE(shots[0].find("Today's date is set to: 6-15-1988"), std::string::npos) << shots[0];
  EXPECT_NE(shots[0].find(" Must have current date to continue"), std::string::npos);
  // After the command has ended the notice is still there, waiting for a key.
  EXPECT_NE(shots[1].find("Today's date is set to: 6-15-1988"), std::string::npos) << shots[1];
  EXPECT_NE(shots[1].find("Press any key"), std::string::npos) << shots[1];
  EXPECT_NE(shots[2].find("Add/Chan"), std::string::npos) << shots[2];

  // Without COMSPEC the interpreter is $SHELL.
  std::filesystem::remove(dir_ / "record.txt");
  o = run("x<Esc>", {},
          {{"CORVASEL_TODAY", "1988-06-15"}, {"COMSPEC", "\x01unset"}, {"SHELL", dir_ / "cmdint"}});
  EXPECT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(commands().size(), 1u);
  EXPECT_EQ(commands()[0].args, (Args{"-c", "date"}));
}

TEST_F(FrontdskTest, MissingTitlesFileRunsStorenam) {
  std::filesystem::remove(dir_ / "titles.nfo");
  Outcome o = run(choose(2, 1) + "<Esc><Esc>");
  EXPECT_EQ(o.status, 0) << o.err;
  std::vector<Started> c = commands();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].program, "storenam");
  EXPECT_TRUE(c[0].args.empty());
  EXPECT_EQ(c[0].cwd, vendor());

  uninstall("storenam");
  o = run("x", {}, {{"PATH", "/usr/bin:/bin"}});
  EXPECT_EQ(o.status, 1);
}

TEST_F(FrontdskTest, ShortTitlesFileLeavesTheOtherStoresBlank) {
  corvasel_test::writeFile(dir_ / "titles.nfo", titlesFile().substr(0, 32));
  Outcome o = run(choose(2, 1));  // the store selection stays open when the keys run out
  EXPECT_EQ(o.status, 99);
  EXPECT_EQ(columns(o.line(2), 4, 17), "│Main Street    │");
  EXPECT_EQ(columns(o.line(3), 4, 17), "│Harbour Road   │");
  EXPECT_EQ(columns(o.line(4), 4, 17), "│               │");
  EXPECT_EQ(columns(o.line(6), 4, 17), "│               │");
  EXPECT_EQ(columns(o.line(7), 4, 17), "└───────────────┘");
  EXPECT_NE(o.line(24).find("Choose a specific location to process or <ESC>"), std::string::npos);
}

// ---- Menus -------------------------------------------------------------------------------

TEST_F(FrontdskTest, MenuBarAndFirstPullDown) {
  Outcome o = run("");
  EXPECT_EQ(o.status, 99);
  EXPECT_EQ(o.line(0),
            "     Add/Chan    Purchase    Receive     Sales       E.O.P.      Maint          ");
  EXPECT_EQ(columns(o.line(1), 4, 38), "┌────────────────────────────────────┐");
  EXPECT_EQ(columns(o.line(2), 4, 38), "│ADD/CHANGE/VIEW Datafile on Screen  │");
  EXPECT_EQ(columns(o.line(7), 4, 38), "│To Quit-Use the <ESC>ape key Anytime│");
  EXPECT_EQ(columns(o.line(8), 4, 38), "└────────────────────────────────────┘");
  EXPECT_EQ(o.line(24),
            "   Use the Arrow Keys to Highlight a Menu Selection, then Press <Enter> Key     ");
}

// Pull-down frames: columns and last row of each bar entry.
TEST_F(FrontdskTest, PullDownFramesAndPrompts) {
  struct Case {
    int bar, left, right, last_row;
    const char* prompt;
  };
  const Case cases[] = {
      {2, 17, 53, 12, "Process purchase orders"},
      {3, 29, 53, 10, "Receive stock from on order to on hand"},
      {4, 41, 59, 7, "Sales posting from inventories "},
      {5, 53, 80, 15, "End of period Transactions"},
      {6, 65, 76, 9, "Datafile Maintenance "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bar);
    Outcome o = run(openBar(c.bar));
    ASSERT_EQ(o.status, 99);
    EXPECT_EQ(columns(o.line(1), c.left - 1, 1), "┌");
    EXPECT_EQ(columns(o.line(1), c.right - 1, 1), "┐");
    EXPECT_EQ(columns(o.line(c.last_row - 1), c.left - 1, 1), "└");
    EXPECT_EQ(columns(o.line(c.last_row - 1), c.right - 1, 1), "┘");
    std::string prompt_line = o.line(24);
    size_t column = (80 - std::string(c.prompt).size()) / 2;
    EXPECT_EQ(prompt_line.substr(column - 1, std::string(c.prompt).size()), c.prompt);
  }
}

// Navigation, each case ending in the command it chose.
TEST_F(FrontdskTest, Navigation) {
  struct Case {
    const char* what;
    std::string keys;
    const char* program;
  };
  const Case cases[] = {
      {"Left from the first entry wraps to the last", "<Left><Enter>", "savedisk"},
      {"Right from the last entry wraps to the first",
       "<Right><Right><Right><Right><Right><Right><Enter>", "itemedit"},
      {"Down from the last item wraps to the first", "<Down><Down><Down><Down><Down><Down><Enter>",
       "itemedit"},
      {"Up from the first item wraps to the last", "<Right><Right><Up><Enter>" + store(1),
       "openlist"},
      {"End jumps to the last item", "<Right><Right><Right><End><Enter>", "openlist"},
      {"Home jumps to the first item", "<Right><Right><Right><End><Home><Enter>" + store(1),
       "tillin"},
      {"Page keys change nothing", "<Right><Down><PgDn><PgUp><Enter>" + store(1), "ordprint"},
      {"A letter only beeps", "<Right><Down>pP<Enter>" + store(1), "ordprint"},
      {"Each pull-down keeps its item when the bar moves",
       "<Right><Down><Down><Right><Left><Enter>" + store(1), "shelflbl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_ / "record.txt");
    Outcome o = run(c.keys + "<Esc>");
    EXPECT_EQ(o.status, 0) << o.err;
    std::vector<Started> s = commands();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].program, c.program);
  }
}

TEST_F(FrontdskTest, QuitItemAndEscapeEndTheShell) {
  std::string blank_screen;
  for (int row = 0; row < 25; ++row) blank_screen += std::string(80, ' ') + "\n";
  for (std::string keys : {"<Up><Enter>", "<Esc>", "<Right><Right><Esc>"}) {
    SCOPED_TRACE(keys);
    std::filesystem::remove(dir_ / "record.txt");
    Outcome o = run(keys);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(started().size(), 2u);  // bookend at start and end
    EXPECT_EQ(o.screen, blank_screen) << "the screen is cleared at the end";
  }
}

TEST_F(FrontdskTest, ReturnsToTheSamePullDownAndItemWithTheScreenAsBefore) {
  // The store selection, too, opens on the store it last gave: Down twice from store 2.
  Outcome o = run(choose(2, 3) + store(2) + "<Enter><Down><Down><Enter><Esc>", {},
                  {{"SHELL_TEST_SCRIBBLE", "shelflbl"}});
  EXPECT_EQ(o.status, 0) << o.err;
  std::vector<Started> c = commands();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].args, (Args{"C", "2"}));
  EXPECT_EQ(c[1].args, (Args{"C", "4"}));

  // One snapshot before each key: 0-3 reach item 3, 4-5 the store selection, 6 the menu again,
  // 7-9 the second command, 10 the menu again.
  std::vector<std::string> shots = snapshots(o.screenlog);
  std::vector<std::string> attr_shots = snapshots(attrlog());
  ASSERT_EQ(shots.size(), 11u);
  ASSERT_EQ(attr_shots.size(), 11u);
  // Before the first command (item 3 highlighted) and after each: the same screen.
  EXPECT_EQ(shots[3], shots[6]);
  EXPECT_EQ(attr_shots[3], attr_shots[6]);
  EXPECT_EQ(shots[3], shots[10]);
  EXPECT_EQ(attr_shots[3], attr_shots[10]);
  EXPECT_NE(shots[6].find("│PRINT  Price Labels [Control# Sort]│"), std::string::npos);
  EXPECT_EQ(shots[6].find('X'), std::string::npos);
}

TEST_F(FrontdskTest, EscapeInTheSelectionsStartsNothing) {
  struct Case {
    const char* what;
    int bar, item;
    std::string answers;
  };
  const Case cases[] = {
      {"store selection", 1, 2, ""},
      {"store selection before the frame", 2, 9, ""},
      {"history mode after a store", 5, 3, store(1)},
      {"history mode for all stores", 5, 6, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_ / "record.txt");
    Outcome o = run(choose(c.bar, c.item) + c.answers + "<Esc><Esc>");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(commands().empty());
    // Back in the menu, with the screen it had when the command was chosen.
    std::vector<std::string> shots = snapshots(o.screenlog);
    size_t chosen = static_cast<size_t>(c.bar - 1 + c.item - 1);
    ASSERT_GT(shots.size(), chosen);
    EXPECT_EQ(shots.back(), shots[chosen]);
  }
}

// Attributes of the bar, the pull-down and the prompt row in each accepted video mode.
TEST_F(FrontdskTest, ColourSchemes) {
  struct Case {
    const char* mode;
    const char* bar;  // bar, other titles, pull-down frame and items
  };
  const Case cases[] = {{"7", "70"}, {"2", "34"}, {"3", "34"}};  // black on white, red on cyan
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Outcome o = run("<Down>", {}, {{"CORVASEL_VIDEO_MODE", c.mode}});
    ASSERT_EQ(o.status, 99);
    auto attr = [&](int row, int column) {  // 1-based
      std::istringstream in(o.attrs);
      std::string line;
      for (int i = 0; i < row; ++i) std::getline(in, line);
      return line.substr((column - 1) * 2, 2);
    };
    EXPECT_EQ(attr(1, 1), c.bar);
    EXPECT_EQ(attr(1, 6), "0f");  // highlighted title: bright white on black
    EXPECT_EQ(attr(1, 18), c.bar);
    EXPECT_EQ(attr(2, 5), c.bar);
    EXPECT_EQ(attr(3, 6), c.bar);
    EXPECT_EQ(attr(4, 6), "0f");    // highlighted item 2
    EXPECT_EQ(attr(25, 10), "1f");  // prompt row: bright white on blue
  }
}

TEST_F(FrontdskTest, UnsupportedVideoModeEndsWithStatus1) {
  Outcome o = run("x<Enter>", {}, {{"CORVASEL_VIDEO_MODE", "4"}});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.shows("video must be in 80 column text mode")) << o.screen;
  EXPECT_TRUE(o.shows("Press ENTER to continue...")) << o.screen;
}

// ---- Commands ----------------------------------------------------------------------------

// Every command of the menu: the keys that reach it and answer its questions, and the command
// line it starts.
TEST_F(FrontdskTest, EveryCommandStartsItsCommandLine) {
  struct Case {
    int bar, item;
    std::string answers;  // store and history mode choices
    const char* program;
    Args args;
  };
  const std::string replace = "<Enter>", add = "<Down><Enter>";
  const Case cases[] = {
      {1, 1, "", "itemedit", {}},
      {1, 2, store(3), "cntform", {"3", "C"}},
      {1, 3, "", "invsumm", {"C"}},
      {1, 4, store(1), "cntform", {"1", "S"}},
      {1, 5, "", "invsumm", {"S"}},
      {2, 1, store(2), "sugorder", {"2"}},
      {2, 2, store(1), "ordprint", {"C", "1"}},
      {2, 3, "<Up><Enter>", "shelflbl", {"C", "5"}},
      {2, 4, store(4), "shelflbl", {"S", "4"}},
      {2, 5, store(1), "ordentry", {"1"}},
      {2, 6, store(2), "rcvorder", {"P", "2"}},
      {2, 7, store(3), "ordentry", {"3"}},
      {2, 8, "", "openlist", {"p*#*.dat", "1", "0"}},
      {2, 9, store(3), "openlist", {"p*#*.dat", "3", "#3."}},
      {3, 1, store(1), "rcvorder", {"R", "1"}},
      {3, 2, store(2), "rcvorder", {"B", "2"}},
      {3, 3, store(3), "rcvorder", {"?", "3"}},
      {3, 4, store(4), "rcvorder", {"D", "4"}},
      {3, 5, store(5), "rcvitem", {"X", "5"}},
      {3, 6, "", "openlist", {"p*#*.dat", "1", "0"}},
      {3, 7, store(5), "openlist", {"p*#*.dat", "3", "#5."}},
      {4, 1, store(2), "tillin", {"2"}},
      {4, 2, store(1), "tillpost", {"1", "E"}},
      {4, 3, store(5), "tillpost", {"5", "P"}},
      {4, 4, "", "openlist", {"SLTRX#*.dat", "2", "0"}},
      {5, 1, store(3), "rankcode", {"3"}},
      {5, 2, store(1), "stocklvl", {"1"}},
      {5, 3, store(2) + replace, "histxfer", {"2", "r"}},
      {5, 4, store(2), "histgraf", {"2", "Harbour Road"}},
      {5, 5, store(1), "histlist", {"1", "Main Street"}},
      {5, 5, store(4), "histlist", {"4", ""}},
      {5, 6, add, "histxfer", {"ALL", "a"}},
      {5, 7, "", "histgraf", {"ALL", "Combined"}},
      {5, 8, "", "histlist", {"ALL", "Combined"}},
      {5, 9, store(2), "perreset", {"C", "O", "2"}},
      {5, 10, "", "perreset", {"C", "A", "ALL"}},
      {5, 11, store(5), "perreset", {"Y", "O", "5"}},
      {5, 12, "", "perreset", {"Y", "A", "ALL"}},
      {6, 1, "", "savedisk", {"*.dat", "*.ndx", "*.stx"}},
      {6, 2, "", "loaddisk", {}},
      {6, 3, "", "fixfiles", {}},
      {6, 4, "", "firminfo", {}},
      {6, 5, "", "storenam", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bar " << c.bar << " item " << c.item);
    std::filesystem::remove(dir_ / "record.txt");
    Outcome o = run(choose(c.bar, c.item) + c.answers + "<Esc>");
    EXPECT_EQ(o.status, 0) << o.err;
    std::vector<Started> s = commands();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].program, c.program);
    EXPECT_EQ(s[0].args, c.args);
    EXPECT_EQ(s[0].cwd, vendor());
  }
}

// Banners, on row 22 (zero-based) of the full-screen frame, as the started program sees them.
TEST_F(FrontdskTest, Banners) {
  struct Case {
    int bar, item;
    std::string answers;
    const char* program;
    std::string banner;  // from column 1
  };
  const Case cases[] = {
      {1, 2, store(1), "cntform",
       std::string(15, ' ') + "<<     PRINTING - COUNTING FORMS...    >>"},
      {2, 6, store(1), "rcvorder",
       std::string(17, ' ') + "<< POSTING - Suggested P.O. On Order...>>"},
      {3, 5, store(1), "rcvitem",
       std::string(19, ' ') + "<<Receiving [X] Not Current Item by Stock Number>>"},
      {5, 3, store(1) + "<Enter>", "histxfer",
       std::string(20, ' ') + "<< Extract Current Sales to History File >>"},
      {5, 5, store(1), "histlist",
       std::string(13, ' ') + "<<PRINTING - Press <ESC>ape key to Terminate>>"},
      {5, 11, store(1), "perreset",
       std::string(15, ' ') + "<<RESETTING CURRENT SALES INFORMATION..>>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Outcome o =
        run(choose(c.bar, c.item) + c.answers + "k<Esc>", {}, {{"SHELL_TEST_READKEY", c.program}});
    EXPECT_EQ(o.status, 0) << o.err;
    std::vector<std::string> shots = snapshots(o.screenlog);
    auto child = std::find_if(shots.begin(), shots.end(), [&](const std::string& s) {
      return s.rfind(std::string("@@ ") + c.program + "\n", 0) == 0;
    });
    ASSERT_NE(child, shots.end());
    std::istringstream in(*child);
    std::string line;
    for (int i = 0; i <= 23; ++i) std::getline(in, line);  // header, rows 0..22
    std::string expected = "│" + c.banner;
    EXPECT_EQ(line.substr(0, expected.size()), expected) << *child;
    if (c.bar == 5 && c.item == 11) {
      EXPECT_NE(child->find("Loading Program, One Moment Please..."), std::string::npos);
    }
  }
}

// After a command has printed, the shell tells where the report went: for a report file V opens
// it in the viewer and any other key goes back to the menu; for a command or a PDF a key goes
// back. A command that printed nothing goes straight back.
TEST_F(FrontdskTest, WhereAReportWentIsToldAndAFileCanBeViewed) {
  struct Case {
    const char* what;
    std::string printer;  // CORVASEL_PRINTER
    bool prints;
    std::string after;  // keys after the command
    const char* told;   // nullptr: no box
    const char* offer;
    bool viewed;
  };
  const std::string out = dir_ / "out";
  const std::string pdf = out + "/report.pdf";
  std::filesystem::create_directories(dir_ / "out");
  const Case cases[] = {
      {"report file, V", "\x01unset", true, "V<Esc>", "Report printed to reports/invsumm-",
       "V views it, any other key goes back to the menu", true},
      {"report file, v", "\x01unset", true, "v<Esc>", "Report printed to reports/invsumm-",
       "V views it", true},
      {"report file, another key", "\x01unset", true, "x<Esc>", "Report printed to reports/",
       "V views it", false},
      {"a file named", out + "/printer.txt", true, "V<Esc>",
       "Report printed to ", "V views it", true},
      {"a command", "|cat >/dev/null", true, "V<Esc>", "Report sent to cat >/dev/null",
       "Press any key to go back to the menu", false},
      {"a PDF", "pdf:" + pdf, true, "V<Esc>", "Report printed to ", "Press any key", false},
      {"nothing printed", "\x01unset", false, "<Esc>", nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_ / "record.txt");
    std::map<std::string, std::string> env = {{"CORVASEL_PRINTER", c.printer}};
    if (c.prints) env["SHELL_TEST_PRINT"] = "invsumm";
    Outcome o = run(choose(1, 3) + c.after, {}, env);
    EXPECT_EQ(o.status, 0) << o.err;
    const std::vector<Started> ran = commands();
    ASSERT_GE(ran.size(), 1u);
    EXPECT_EQ(ran[0].program, "invsumm");
    if (c.told == nullptr) {
      EXPECT_EQ(o.screenlog.find("Report "), std::string::npos);
      EXPECT_EQ(ran.size(), 1u);
      continue;
    }
    EXPECT_NE(o.screenlog.find(c.told), std::string::npos) << o.screenlog;
    EXPECT_NE(o.screenlog.find(c.offer), std::string::npos);
    ASSERT_EQ(ran.size(), c.viewed ? 2u : 1u);
    if (!c.viewed) continue;
    EXPECT_EQ(ran[1].program, "rptview");
    ASSERT_EQ(ran[1].args.size(), 1u);
    // The viewer gets the report the command printed.
    const std::string report = ran[1].args[0];
    const std::string path =
        report.rfind("../", 0) == 0 ? vendor() + "/" + report : report;
    EXPECT_NE(corvasel_test::readFile(path).find("Report of invsumm"), std::string::npos)
        << report;
  }
}

TEST_F(FrontdskTest, MissingProgramShowsTheBoxAndTheMenuComesBack) {
  uninstall("tillin");
  Outcome o = run(choose(4, 1) + store(1) + "x<Esc>", {}, {{"PATH", "/usr/bin:/bin"}});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(commands().empty());
  std::vector<std::string> shots = snapshots(o.screenlog);
  ASSERT_GE(shots.size(), 3u);
  const std::string& box = shots[shots.size() - 2];
  EXPECT_NE(box.find("ERROR:"), std::string::npos) << box;
  EXPECT_NE(box.find("        Can't Find Program"), std::string::npos) << box;
  EXPECT_NE(box.find("        Or, Not enough memory available."), std::string::npos) << box;
  EXPECT_NE(box.find("          "
                     "     Press any key to continue..."),
            std::string::npos);
  // The menu again, Sales open on its first item, as before the command.
  EXPECT_EQ(shots.back().substr(shots.back().find('\n')), shots[3].substr(shots[3].find('\n')));
}

TEST_F(FrontdskTest, StoreNameReloadsTheTitles) {
  // storenam (the stand-in) leaves the file as it is; the selection shows the titles again.
  Outcome o = run(choose(6, 5) + "<Left><Left><Enter>");
  EXPECT_EQ(o.status, 99);
  EXPECT_EQ(commands().size(), 1u);
  EXPECT_TRUE(o.shows("│Main Street    │")) << o.screen;

  uninstall("storenam");
  o = run(choose(6, 5) + "<Esc>", {}, {{"PATH", "/usr/bin:/bin"}});
  EXPECT_EQ(o.status, 1);
}

// ---- DOS shell and printer check ---------------------------------------------------------

TEST_F(FrontdskTest, DosShellRunsTheInterpreterAndComesBack) {
  Outcome o = run(choose(6, 6) + "k<Right>" + choose(1, 3) + "<Esc>", {},
                  {{"COMSPEC", dir_ / "cmdint"}, {"SHELL_TEST_READKEY", "cmdint"}});
  EXPECT_EQ(o.status, 0) << o.err;
  std::vector<Started> c = commands();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].program, dir_ / "cmdint");
  EXPECT_TRUE(c[0].args.empty());
  EXPECT_EQ(c[0].cwd, vendor());
  EXPECT_EQ(c[1].program, "invsumm");
  std::vector<std::string> shots = snapshots(o.screenlog);
  auto child = std::find_if(shots.begin(), shots.end(),
                            [](const std::string& s) { return s.rfind("@@ cmdint", 0) == 0; });
  ASSERT_NE(child, shots.end());
  EXPECT_NE(child->find("Type EXIT to return to \"The Corvasel\""), std::string::npos) << *child;
  EXPECT_NE(o.err.find("Type EXIT to return to"), std::string::npos);
}

TEST_F(FrontdskTest, DosShellWithoutComspecUsesShell) {
  Outcome o =
      run(choose(6, 6) + "<Esc>", {}, {{"COMSPEC", "\x01unset"}, {"SHELL", dir_ / "cmdint"}});
  EXPECT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(commands().size(), 1u);
  EXPECT_EQ(commands()[0].program, dir_ / "cmdint");
}

TEST_F(FrontdskTest, DosShellFailureIsReportedAndTheMenuGoesOn) {
  Outcome o = run(choose(6, 6) + "x<Esc>", {},
                  {{"COMSPEC", dir_ / "cmdint"}, {"SHELL_TEST_FAIL", "cmdint"}});
  EXPECT_EQ(o.status, 0) << o.err;
  std::vector<std::string> shots = snapshots(o.screenlog);
  ASSERT_GE(shots.size(), 2u);
  EXPECT_NE(shots[shots.size() - 2].find("EXEC of COMMAND.COM failed"), std::string::npos)
      << shots[shots.size() - 2];

  o = run(choose(6, 6) + "x<Esc>", {}, {{"COMSPEC", dir_ / "nothing-here"}});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("EXEC of COMMAND.COM failed"), std::string::npos) << o.err;
}

// A directory the shell must go back to is moved away while the interpreter runs: the shell says
// which one it cannot find and ends with status 1 instead of running on somewhere else.
TEST_F(FrontdskTest, DirectoryGoneDuringTheDosShellEndsTheShell) {
  TempDir elsewhere;  // a start directory of its own, holding only the installation file
  corvasel_test::writeFile(elsewhere / "CORVASEL.INI", dir_.path());
  struct Case {
    const char* name;
    std::string script;  // the interpreter
    std::string start;   // directory the shell starts in
    std::string lost;    // the directory named
    std::string keys;
    size_t bookends;  // runs of bookend (the second only when the menu ended normally)
  };
  const Case cases[] = {
      // The key after the message is read by the message; the menu has ended, so the choice of
      // invsumm after it starts nothing.
      {"vendor directory moved", "mv \"$PWD\" \"$PWD.moved\"\n", dir_.path(), vendor(),
       choose(6, 6) + "x<Right>" + choose(1, 3) + "<Esc>", 1},
      {"start directory removed", "rm -r \"" + elsewhere.path() + "\"\n", elsewhere.path(),
       elsewhere.path(), choose(6, 6) + "<Esc>", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_ / "record.txt");
    corvasel_test::writeFile(dir_ / "movedir", "#!/bin/sh\n" + c.script);
    std::filesystem::permissions(dir_ / "movedir", std::filesystem::perms::owner_all);
    corvasel_test::Run r;
    r.program = "frontdsk";
    r.keys = c.keys;
    r.cwd = c.start;
    r.env = {{"SHELL_TEST_RECORD", dir_ / "record.txt"}, {"COMSPEC", dir_ / "movedir"}};
    Outcome o = corvasel_test::runProgram(r);
    EXPECT_EQ(o.status, 1) << o.err;
    const std::string said = "    Error finding: " + c.lost;
    EXPECT_NE((o.screenlog + o.screen).find(said), std::string::npos) << o.screen;
    size_t bookends = 0;
    for (const Started& s : started()) {
      EXPECT_NE(s.program, "invsumm") << "a program ran after the directory was gone";
      bookends += s.program == "bookend";
    }
    EXPECT_EQ(bookends, c.bookends);
    std::error_code ignored;
    std::filesystem::rename(vendor() + ".moved", vendor(), ignored);
  }
}

TEST_F(FrontdskTest, PrinterNotReadyThenEscapeStartsNothing) {
  Outcome o =
      run(choose(1, 2) + "<Idle><Idle>x<Esc><Esc>", {}, {{"CORVASEL_PRINTER_STATUS", "29"}});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(commands().empty());
  std::vector<std::string> shots = snapshots(o.screenlog);
  ASSERT_GE(shots.size(), 4u);
  const std::string& box = shots[shots.size() - 2];  // before the Escape
  EXPECT_NE(box.find("│  Checking printer status - Press <ESC>ape to Abort"), std::string::npos)
      << box;
  EXPECT_NE(box.find("│ Printer available?:  NO! Check Printer..."), std::string::npos) << box;
  // Back in the menu on the same item, the screen as before the command.
  EXPECT_EQ(shots.back(), shots[1]);
}

TEST_F(FrontdskTest, PrinterReadyRule) {
  struct Case {
    const char* status;
    bool ready;
  };
  const Case cases[] = {
      {"90", true},  {"D0", true},  {"B0", false}, {"91", false},
      {"98", false}, {"80", false}, {"10", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    std::filesystem::remove(dir_ / "record.txt");
    // Not ready: the check waits and Escape abandons; ready: the command runs.
    Outcome o = run(choose(1, 3) + "<Esc><Esc>", {}, {{"CORVASEL_PRINTER_STATUS", c.status}});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(commands().size(), c.ready ? 1u : 0u);
  }
}

}  // namespace
