// The installed tree, run from its own files alone: the layout `cmake --install` makes, the
// command `corvasel` making an installation and starting the menu shell with nothing of the build
// tree on PATH, the same from a copy of the tree moved elsewhere, and the command lines it
// refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using corvasel_test::Outcome;
using corvasel_test::Run;
using corvasel_test::TempDir;

const std::string kUsr = std::string(INSTALL_ROOT) + "/usr";
const std::string kSystemPath = "/usr/local/bin:/usr/bin:/bin";

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

std::set<std::string> suitePrograms() {
  std::istringstream in(SUITE_PROGRAMS);
  std::set<std::string> names;
  for (std::string name; in >> name;) names.insert(name);
  return names;
}

// Runs the command of the tree under `usr` with PATH free of the build tree; headless with the
// key script `keys` when there is one.
Outcome corvasel(const std::vector<std::string>& args, const std::string& keys = "",
                 const std::string& cwd = "", const std::string& usr = kUsr) {
  return corvasel_test::runProgram(Run{.program = "corvasel",
                                       .args = args,
                                       .keys = keys,
                                       .use_keys = !keys.empty(),
                                       .cwd = cwd,
                                       .env = {{"PATH", kSystemPath}},
                                       .binary = usr + "/bin/corvasel"});
}

TEST(InstalledTree, HoldsTheCommandAloneOnPathAndEverythingElseBesideIt) {
  EXPECT_EQ(namesIn(kUsr + "/bin"), std::set<std::string>{"corvasel"});
  EXPECT_EQ(namesIn(kUsr + "/lib/corvasel"), suitePrograms());
  EXPECT_TRUE(suitePrograms().contains("frontdsk"));
  EXPECT_TRUE(suitePrograms().contains("setup"));
  // The installation files as shipped, byte for byte.
  const std::string data = std::string(CORVASEL_SOURCE_DIR) + "/data";
  EXPECT_EQ(namesIn(kUsr + "/share/corvasel"), namesIn(data));
  for (const std::string& name : namesIn(data)) {
    EXPECT_EQ(corvasel_test::readFile(kUsr + "/share/corvasel/" + name),
              corvasel_test::readFile(data + "/" + name))
        << name;
  }
  EXPECT_NE(corvasel_test::readFile(kUsr + "/share/man/man1/corvasel.1").find(".TH CORVASEL 1"),
            std::string::npos);
}

// setup --demo, then the menu shell left with Escape, on the vendor directory with the printer
// checks skipped and with the defaults.
void setUpAndStart(const std::string& usr) {
  TempDir work;
  const std::string shop = work / "shop";
  Outcome made = corvasel({"setup", "--demo", shop}, "", work.path(), usr);
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.out.find("Installation created in " + shop), std::string::npos) << made.out;
  EXPECT_TRUE(corvasel_test::fileExists(shop + "/INVNTORY/datafile.dat"));
  EXPECT_TRUE(corvasel_test::fileExists(shop + "/salescrn.crt"));

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-C", shop, "INVNTORY", "R"}, std::vector<std::string>{"-C", shop}}) {
    Outcome shell = corvasel(args, "<Esc>", work.path(), usr);
    EXPECT_EQ(shell.status, 0) << args.size() << " arguments: " << shell.err << shell.screen;
    // Status 0 also says the shell found bookend, which it starts at its start and end, through
    // the PATH the command gave it.
    EXPECT_NE(shell.screenlog.find("@@ frontdsk\n     Add/Chan    Purchase"), std::string::npos)
        << shell.screenlog;
  }
}

TEST(InstalledTree, MakesAnInstallationAndStartsTheMenuShellFromItsOwnFilesAlone) {
  setUpAndStart(kUsr);
}

TEST(InstalledTree, RunsWhereverTheTreeIsMoved) {
  TempDir elsewhere;
  const std::string moved = elsewhere / "opt/corvasel";
  fs::create_directories(moved);
  fs::copy(kUsr, moved, fs::copy_options::recursive);
  setUpAndStart(moved);
  Outcome help = corvasel({"--help"}, "", "", moved);
  EXPECT_NE(help.out.find(moved + "/lib/corvasel"), std::string::npos) << help.out;
}

TEST(InstalledTree, RunsOneProgramOfTheSuiteByItsName) {
  Outcome instructions = corvasel({"run", "setup"});
  EXPECT_EQ(instructions.status, 0) << instructions.err;
  EXPECT_NE(instructions.out.find("Corvasel set-up"), std::string::npos) << instructions.out;

  Outcome version = corvasel({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("corvasel ") + SUITE_VERSION + "\n");

  Outcome help = corvasel({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const std::string& name : suitePrograms()) {
    EXPECT_NE(help.out.find(" " + name), std::string::npos) << name;
  }
}

TEST(InstalledTree, RefusesCommandLinesItCannotTake) {
  TempDir work;
  const std::string outside = work / "outside";  // what a path trick would run
  corvasel_test::writeFile(outside, "#!/bin/sh\ntouch " + work.path() + "/ran\n");
  fs::permissions(outside, fs::perms::owner_all);
  struct Case {
    std::vector<std::string> args;
    std::string message;  // on the standard error
  };
  const std::string kNotProgram = "is not a program of the suite";
  const std::string kUsage = "Usage: corvasel";
  const Case cases[] = {
      {{"run", outside}, kNotProgram},
      {{"run", "../../../" + outside}, kNotProgram},
      {{"run", "../lib/corvasel/setup"}, kNotProgram},
      {{"run", "./setup"}, kNotProgram},
      {{"run", "corvasel"}, kNotProgram},
      {{"run", ""}, kNotProgram},
      {{"run", "sh"}, kNotProgram},
      {{"run"}, kUsage},
      {{"-C"}, kUsage},
      {{"-C", work / "missing"}, "corvasel: cannot change to " + work.path() + "/missing"},
      {{"INVNTORY", "R", "more"}, kUsage},
      {{"--bogus"}, kUsage},
      {{"--version", "now"}, kUsage},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " [" + a + "]";
    Outcome o = corvasel(c.args, "", work.path());
    EXPECT_EQ(o.status, 1) << shown << ": " << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << shown << ": " << o.err;
    EXPECT_TRUE(o.screen.empty()) << shown << ": a program of the suite ran";
  }
  EXPECT_FALSE(corvasel_test::fileExists(work / "ran"));
}

}  // namespace
