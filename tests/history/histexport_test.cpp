// histexport end to end: a two-item history against its CSV worked out by hand (rows for the
// slots with sales only, months unsigned, the total not cut to 16 bits, code page 437 texts as
// UTF-8, RFC 4180 quoting), to a file and to the standard output, and the refusals.
#include <gtest/gtest.h>

#include "storage/directory_lock.h"
#include "storage/transaction.h"
#include "tests/history/history_fixture.h"

namespace history_test {
namespace {

using common::HistoryRecord;
using corvasel_test::Outcome;

HistoryRecord record(const std::string& description, const std::string& stock) {
  HistoryRecord r;
  r.description.set(description);
  r.stock_number.set(stock);
  r.vendor_name.set("ACME");
  r.on_hand = 5;
  return r;
}

class HistexportTest : public ::testing::Test {
 protected:
  // First year 2022. Record 1: item 00007, "Hose, 1/2 in" with the PC's one-half sign (ABh):
  // 1 to 12 in 2022, nothing in 2023, 65535 (a return of 1 as the extract stores it) and 1 in
  // 2024, whose 16-bit sum is 0. Record 2: item 00003, a quote in its description, 40000 in
  // December 2026. Record 3: an item that has left the item master (not in the .ndx).
  void SetUp() override {
    shop_.writeFirstYear(2022);
    HistoryRecord hose = record("Hose, \xAB in", "HOSE-1");
    for (int m = 1; m <= 12; ++m) hose.sales(1, m) = static_cast<uint16_t>(m);
    hose.sales(3, 1) = 65535;
    hose.sales(3, 2) = 1;
    HistoryRecord rake = record("Rake \"Big\"", "RK-2");
    rake.sales(5, 12) = 40000;
    HistoryRecord gone = record("Gone", "GONE-9");
    gone.sales(1, 1) = 9;
    shop_.writeHistory("1", {hose, rake, gone}, {{"00003", 2}, {"00007", 1}});
  }

  Outcome run(const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env = {}) {
    return corvasel_test::runProgram({.program = "histexport",
                                      .args = args,
                                      .use_keys = false,
                                      .cwd = shop_.vendor(),
                                      .env = env});
  }

  Shop shop_;
};

const std::string kExpected =
    "control_number,description,stock_number,year,jan,feb,mar,apr,may,jun,jul,aug,sep,oct,nov,"
    "dec,total\r\n"
    "00003,\"Rake \"\"Big\"\"\",RK-2,2026,0,0,0,0,0,0,0,0,0,0,0,40000,40000\r\n"
    "00007,\"Hose, \xC2\xBD in\",HOSE-1,2022,1,2,3,4,5,6,7,8,9,10,11,12,78\r\n"
    "00007,\"Hose, \xC2\xBD in\",HOSE-1,2024,65535,1,0,0,0,0,0,0,0,0,0,0,65536\r\n";

TEST_F(HistexportTest, TwoItemsGiveARowForEachYearWithSales) {
  Outcome to_stdout = run({"1", "-"});
  ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
  EXPECT_EQ(to_stdout.out, kExpected);

  Outcome to_file = run({"1", "sales 1.csv"});
  ASSERT_EQ(to_file.status, 0) << to_file.out;
  EXPECT_EQ(to_file.out, "Exported 3 rows of 2 items to sales 1.csv\n");
  EXPECT_EQ(corvasel_test::readFile(shop_.path("sales 1.csv")), kExpected);

  // The combined history is a set of files of its own: one item without any sales gives the
  // header alone.
  shop_.writeHistory("ALL", {record("Quiet", "Q-1")}, {{"00001", 1}});
  Outcome combined = run({"ALL", "-"});
  ASSERT_EQ(combined.status, 0) << combined.err;
  EXPECT_EQ(combined.out, kExpected.substr(0, kExpected.find("\r\n") + 2));
}

TEST_F(HistexportTest, WithoutAHistoryOrAProperArgumentNothingIsWritten) {
  const std::string items_before = corvasel_test::readFile(shop_.path("history/hist#1.dat"));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string told;  // on the standard output, or the error output for "-"
    bool gph = true;
  };
  const Case cases[] = {
      {"a store without history", {"2", "-"}, "No sales history for store 2"},
      {"no graph settings file",
       {"1", "out.csv"},
       "No sales history: CORVASEL.GPH is missing",
       false},
      {"a store that is none", {"6", "out.csv"}, "Usage: histexport STORE FILE"},
      {"a store argument that would be a path",
       {"../1", "out.csv"},
       "Usage: histexport STORE FILE"},
      {"no file", {"1"}, "Usage: histexport STORE FILE"},
      {"a file of the suite", {"1", "history/hist#1.DAT"}, "a file of the suite is never replaced"},
      {"a folder that is not there", {"1", "no/such/out.csv"}, "Cannot export to no/such/out.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.gph) std::remove(shop_.path("CORVASEL.GPH").c_str());
    Outcome o = run(c.args);
    if (!c.gph) shop_.writeFirstYear(2022);
    EXPECT_EQ(o.status, 1);
    const bool to_stdout = c.args.size() == 2 && c.args[1] == "-";
    EXPECT_NE((to_stdout ? o.err : o.out).find(c.told), std::string::npos) << o.out << o.err;
    if (to_stdout) {
      EXPECT_EQ(o.out, "");
    }
    EXPECT_FALSE(corvasel_test::fileExists(shop_.path("out.csv")));
    EXPECT_EQ(corvasel_test::readFile(shop_.path("history/hist#1.dat")), items_before);
  }
}

// The history is read through the directory's lock: while another program holds the directory
// (an extract, here this test inside a unit of work) the export waits, and past the wait says so.
TEST_F(HistexportTest, AHistoryHeldByAnotherProgramIsToldNotHalfRead) {
  platform::Status status;
  auto holder = storage::DataDirectory::open(shop_.vendor(), &status);
  ASSERT_TRUE(holder) << status.message;
  ASSERT_TRUE(holder->begin());
  Outcome o = run({"1", "out.csv"}, {{"CORVASEL_LOCK_WAIT_MS", "200"}});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find(storage::kDirectoryBusyMessage), std::string::npos) << o.out;
  EXPECT_FALSE(corvasel_test::fileExists(shop_.path("out.csv")));
  holder->rollback();
  EXPECT_EQ(run({"1", "out.csv"}).status, 0);
}

}  // namespace
}  // namespace history_test
