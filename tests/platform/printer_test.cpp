// The printer stream: destinations, the default report file, the status byte.
#include "platform/printer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <regex>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/program.h"
#include "tests/platform/services_fixture.h"
#include "tests/support/harness.h"

namespace {

using corvasel_test::readFile;
using corvasel_test::TempDir;

// A page as a report sends it: CR LF line ends and a form feed.
const std::string kPage("ITEM\r\n\x00\xff\r\n\f", 10);

class PrinterTest : public ::testing::Test {
 protected:
  PrinterTest() {
    env_.set("CORVASEL_TODAY", "2026-12-20");
    env_.unset("CORVASEL_PRINTER_STATUS");
  }
  ~PrinterTest() override { platform::printerClose(); }

  TempDir dir_;
  svc_test::ScopedEnv env_;
};

TEST_F(PrinterTest, FileDestinationAppendsExactBytes) {
  env_.set("CORVASEL_PRINTER", dir_ / "lpt1.out");
  svc_test::makeFile(dir_ / "lpt1.out", "before|");
  ASSERT_TRUE(platform::printerWrite(kPage));
  ASSERT_TRUE(platform::printerWrite("more"));
  platform::printerClose();
  ASSERT_TRUE(platform::printerWrite("again"));
  platform::printerClose();
  EXPECT_EQ(readFile(dir_ / "lpt1.out"), "before|" + kPage + "moreagain");
}

TEST_F(PrinterTest, PipeDestinationFeedsTheCommand) {
  env_.set("CORVASEL_PRINTER", "|cat > '" + (dir_ / "piped.out") + "'; echo chatter");
  ASSERT_TRUE(platform::printerWrite(kPage));
  ASSERT_TRUE(platform::printerWrite(std::string(200000, 'x')));  // more than a pipe holds
  platform::printerClose();                                       // waits for the command
  EXPECT_EQ(readFile(dir_ / "piped.out"), kPage + std::string(200000, 'x'));
}

// Printed lines are held back until 64 KB are held; then the whole pages held go out (up to the
// last form feed) and the page begun stays held, or everything when no page has ended in it. A
// flush and the close write the rest; what is written is exactly what was printed, in order.
TEST_F(PrinterTest, LinesAreHeldUntilTheBufferFillsThenWholePagesGoOut) {
  const std::string out = dir_ / "lpt1.out";
  env_.set("CORVASEL_PRINTER", out);
  struct Step {
    std::string printed;
    size_t on_disk;  // bytes in the file after this step
  };
  const std::string line = "ITEM 00001  WIDGET\r\n";
  const std::string page_end = "TOTAL\r\n\f";
  const std::string page = line + line + page_end;
  const std::string rest(64 * 1024 - page.size() - line.size(), 'x');
  const std::string big(64 * 1024, 'y');
  const Step steps[] = {
      {line, 0},
      {line, 0},
      {page_end, 0},  // a page ended: still held
      {line, 0},
      {rest, page.size()},  // 64 KB held: the page goes, the page begun stays
      {line, page.size()},
      {big, page.size() + 2 * line.size() + rest.size() + big.size()},  // no page end in it: all
      {line, page.size() + 2 * line.size() + rest.size() + big.size()},
  };
  std::string printed;
  for (const Step& step : steps) {
    ASSERT_TRUE(platform::printerWrite(step.printed));
    printed += step.printed;
    EXPECT_EQ(readFile(out).size(), step.on_disk) << printed.size() << " bytes printed";
  }
  ASSERT_TRUE(platform::printerFlush());
  EXPECT_EQ(readFile(out), printed);
  ASSERT_TRUE(platform::printerWrite(line));
  platform::printerClose();
  EXPECT_EQ(readFile(out), printed + line);
}

// A child program started meanwhile prints after what this program printed before it, and
// before what it prints afterwards.
TEST_F(PrinterTest, HeldLinesGoOutBeforeAChildProgramPrints) {
  env_.set("CORVASEL_PRINTER", dir_ / "lpt1.out");
  env_.set("PATH", std::string(CORVASEL_BIN_DIR) + ":/bin");
  ASSERT_TRUE(platform::printerWrite("parent line\r\n"));
  const platform::RunResult child = platform::runProgram("svc_probe", {"print", "child line\r\n"});
  ASSERT_TRUE(child.started) << child.error;
  ASSERT_EQ(child.status, 0);
  ASSERT_TRUE(platform::printerWrite("parent again\r\n"));
  platform::printerClose();
  EXPECT_EQ(readFile(dir_ / "lpt1.out"), "parent line\r\nchild line\r\nparent again\r\n");
}

TEST_F(PrinterTest, CommandThatStopsReadingIsAFailedWriteNotACrash) {
  env_.set("CORVASEL_PRINTER", "|exit 0");
  // The test runner may have SIGPIPE ignored or blocked; a program of the suite does not.
  const auto previous = std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe_signal, old_mask;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::sigprocmask(SIG_UNBLOCK, &pipe_signal, &old_mask);
  bool all_written = true;
  for (int i = 0; i < 100 && all_written; ++i) {
    all_written = platform::printerWrite(std::string(65536, 'x'));
  }
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  std::signal(SIGPIPE, previous);
  EXPECT_FALSE(all_written);
  EXPECT_EQ(platform::printerStatus(), 0x29);
}

TEST_F(PrinterTest, DefaultIsANewReportFilePerRun) {
  env_.unset("CORVASEL_PRINTER");
  ::mkdir((dir_ / "INVNTORY").c_str(), 0777);
  svc_test::ScopedDir in_vendor(dir_ / "INVNTORY");
  EXPECT_EQ(platform::printerStatus(), 0x90);                 // ../reports can be made
  EXPECT_FALSE(corvasel_test::fileExists(dir_ / "reports"));  // nothing before the first byte
  ASSERT_TRUE(platform::printerWrite(""));
  platform::printerClose();
  EXPECT_FALSE(corvasel_test::fileExists(dir_ / "reports"));

  ASSERT_TRUE(platform::printerWrite("first run"));
  platform::printerClose();
  ASSERT_TRUE(platform::printerWrite("second run"));
  platform::printerClose();

  const auto reports = platform::fileSystem().list(dir_ / "reports", "*.prn");
  ASSERT_EQ(reports.size(), 2u);
  const std::regex name(platform::programName() + "-20261220-[0-9]{6}(-2)?\\.prn");
  std::string printed;
  for (const auto& report : reports) {
    EXPECT_TRUE(std::regex_match(report.name, name)) << report.name;
    printed += readFile(dir_ / "reports/" + report.name) + ";";
  }
  EXPECT_TRUE(printed == "first run;second run;" || printed == "second run;first run;") << printed;
}

TEST_F(PrinterTest, StatusByte) {
  svc_test::makeFile(dir_ / "existing", "");
  struct Case {
    std::string destination;
    const char* forced;  // CORVASEL_PRINTER_STATUS, or nullptr
    uint8_t status;
  };
  const Case cases[] = {
      {dir_ / "existing", nullptr, 0x90},
      {dir_ / "new.out", nullptr, 0x90},           // can be created
      {dir_ / "missing/lpt1.out", nullptr, 0x29},  // its directory is missing
      {dir_.path(), nullptr, 0x29},                // a directory is no printer
      {"|lp -d shop", nullptr, 0x90},              // a command is taken as ready
      {dir_ / "existing", "29", 0x29},             // the setting overrides
      {dir_ / "missing/lpt1.out", "90", 0x90},
      {dir_ / "existing", "a8", 0xA8},
      {dir_ / "existing", "ZZ", 0x90},  // not two hex digits: ignored
      {dir_ / "existing", "100", 0x90},
  };
  for (const Case& c : cases) {
    env_.set("CORVASEL_PRINTER", c.destination);
    if (c.forced) {
      env_.set("CORVASEL_PRINTER_STATUS", c.forced);
    } else {
      env_.unset("CORVASEL_PRINTER_STATUS");
    }
    EXPECT_EQ(platform::printerStatus(), c.status)
        << c.destination << " forced " << (c.forced ? c.forced : "-");
  }
  env_.set("CORVASEL_PRINTER", dir_ / "missing/lpt1.out");
  env_.unset("CORVASEL_PRINTER_STATUS");
  EXPECT_FALSE(platform::printerWrite("lost"));
}

TEST(PrinterProgramTest, ReportFileIsNamedForTheProgramAndClosedAtExit) {
  TempDir dir;
  ::mkdir((dir / "INVNTORY").c_str(), 0777);
  corvasel_test::Run run;
  run.program = "svc_probe";
  run.args = {"print", "TOTAL\r\n"};
  run.use_keys = false;
  run.cwd = dir / "INVNTORY";
  run.env["CORVASEL_PRINTER"] = "\x01unset";
  const corvasel_test::Outcome outcome = corvasel_test::runProgram(run);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const auto reports = platform::fileSystem().list(dir / "reports", "*.*");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(std::regex_match(reports[0].name, std::regex("svc_probe-20261220-[0-9]{6}\\.prn")))
      << reports[0].name;
  EXPECT_EQ(readFile(dir / "reports/" + reports[0].name), "TOTAL\r\n");
}

}  // namespace
