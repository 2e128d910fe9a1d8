// Starting programs by bare name along the current directory and PATH.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/files.h"
#include "tests/platform/services_fixture.h"
#include "tests/support/harness.h"

namespace {

using corvasel_test::TempDir;

// Finds and starts real programs, mostly small shell scripts, and checks what comes back. Scripts
// go into dir_, whose bin folder is the whole PATH at first, while work_ becomes the current
// directory, where children leave their output files. The order of the members matters: in_work_
// is built from work_, and at the end the old directory and environment are restored before the
// two TempDir objects are destroyed.
class ProcessTest : public ::testing::Test {
 protected:
  ProcessTest() : in_work_(work_.path()) {
    ::mkdir((dir_ / "bin").c_str(), 0777);
    env_.set("PATH", dir_ / "bin");
  }
  // A shell script `name` in `where` (relative to the test folder).
  void script(const std::string& where, const std::string& name, const std::string& body,
              int mode = 0755) {
    svc_test::makeFile(dir_ / where + "/" + name, "#!/bin/sh\n" + body + "\n", mode);
  }

  TempDir dir_;
  TempDir work_;
  svc_test::ScopedEnv env_;
  svc_test::ScopedDir in_work_;
  std::string bin_dir() const { return dir_ / "bin"; }
};

TEST_F(ProcessTest, PassesTheArgumentVectorUnchanged) {
  env_.set("PATH", std::string(CORVASEL_BIN_DIR) + ":/bin");
  // A shell would split or expand the spaces, quotes, $, ; and * here. The empty last argument
  // must arrive too, as the line [].
  const std::vector<std::string> args = {"two words", "\"quoted\"", "it's", "$HOME;ls", "*", ""};
  const platform::RunResult run = platform::runProgram("svc_probe", args);
  ASSERT_TRUE(run.started) << run.error;
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(corvasel_test::readFile(work_ / "argv.out"),
            "[svc_probe]\n[two words]\n[\"quoted\"]\n[it's]\n[$HOME;ls]\n[*]\n[]\n");
}

TEST_F(ProcessTest, ReportsTheExitStatus) {
  // Death by a signal is reported as 128 plus its number, so SIGTERM, 15, gives 143.
  const std::pair<std::string, int> cases[] = {
      {"exit 0", 0}, {"exit 1", 1}, {"exit 99", 99}, {"kill -TERM $$", 128 + 15}};
  for (const auto& [body, status] : cases) {
    script("bin", "ender", body);
    const platform::RunResult run = platform::runProgram("ender", {});
    EXPECT_TRUE(run.started) << body;
    EXPECT_EQ(run.status, status) << body;
  }
}

TEST_F(ProcessTest, CouldNotStartIsNotAnExitStatus) {
  platform::RunResult run = platform::runProgram("nosuchprog", {});
  EXPECT_FALSE(run.started);
  EXPECT_FALSE(run.error.empty());

  script("bin", "noexec", "exit 0", 0644);
  EXPECT_FALSE(platform::runProgram("noexec", {}).started);
  // The search by name passes over a file without execute bits; given the path itself, runFile
  // tries it and returns the system's error text.
  run = platform::runFile(dir_ / "bin/noexec", {"noexec"});
  EXPECT_FALSE(run.started);
  EXPECT_EQ(run.error, "Permission denied");
}

TEST_F(ProcessTest, ChildInheritsEnvironmentAndCurrentDirectory) {
  env_.set("CORVASEL_TODAY", "2026-12-20");
  script("bin", "where", "pwd > where.out; echo \"$CORVASEL_TODAY\" >> where.out");
  ASSERT_TRUE(platform::runProgram("where", {}).started);
  EXPECT_EQ(corvasel_test::readFile(work_ / "where.out"),
            platform::currentDir() + "\n2026-12-20\n");
}

TEST_F(ProcessTest, FindsTheCurrentDirectoryFirstThenPathInOrder) {
  ::mkdir((dir_ / "second").c_str(), 0777);
  env_.set("PATH", "::" + bin_dir() + ":" + (dir_ / "second"));
  // Each copy of tool exits with its own number: 2 in second, 1 in bin, 0 in work_. They are added
  // from the last place searched to the first, so each new one must hide the one before.
  script("second", "tool", "exit 2");
  EXPECT_EQ(platform::findProgram("tool"), dir_ / "second/tool");
  script("bin", "tool", "exit 1");
  EXPECT_EQ(platform::findProgram("tool"), bin_dir() + "/tool");
  svc_test::makeFile(work_ / "tool", "#!/bin/sh\nexit 0\n", 0755);
  EXPECT_EQ(platform::findProgram("tool"), work_ / "tool");
  EXPECT_EQ(platform::runProgram("tool", {}).status, 0);

  // Not executable, a directory, or another spelling: not that program.
  ::chmod((work_ / "tool").c_str(), 0644);
  EXPECT_EQ(platform::findProgram("tool"), bin_dir() + "/tool");
  ::mkdir((work_ / "other").c_str(), 0777);
  // Directories normally carry execute bits too, so a check of those alone would stop at
  // work_/other.
  script("second", "other", "exit 0");
  EXPECT_EQ(platform::findProgram("other"), dir_ / "second/other");
  EXPECT_EQ(platform::findProgram("TOOL"), "");
  EXPECT_EQ(platform::findProgram(""), "");
}

}  // namespace
