// Start-up failures that a key script cannot bring about: the report is there while the index
// is built and cannot be opened again for display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/screen.h"
#include "tests/support/harness.h"
#include "tests/viewer/forwarding_file_system.h"
#include "viewer/rptview.h"

namespace viewer {
namespace {

std::string screenRow(int y) {
  std::string row;
  for (int x = 0; x < platform::kColumns; ++x) row += char(platform::getCell(x, y).ch);
  return row;
}

std::string blankRow() { return std::string(platform::kColumns, ' '); }

// Opens the first file asked for, then no more; keeps the screen as it was at the refusal.
class OneOpenFileSystem : public ForwardingFileSystem {
 public:
  std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode,
                                       platform::Status* status) override {
    if (++opens_ > 1) {
      for (int y = 0; y < platform::kRows; ++y) screen_at_refusal.push_back(screenRow(y));
      *status = platform::Status::Error("too many open files");
      return nullptr;
    }
    return ForwardingFileSystem::open(path, mode, status);
  }
  std::vector<std::string> screen_at_refusal;

 private:
  int opens_ = 0;
};

TEST(RptviewRunTest, ReportThatCannotBeOpenedForDisplayEndsWithStatus2) {
  corvasel_test::TempDir dir;
  corvasel_test::writeFile(dir / "report.prn", "line 1\r\nline 2\r\n");
  OneOpenFileSystem one_open;
  {
    FileSystemInPlace in_place(&one_open);
    EXPECT_EQ(run({dir / "report.prn"}), 2);
  }
  // While the index was built the screen held only the reading message; at the end it is clear.
  ASSERT_EQ(one_open.screen_at_refusal.size(), size_t(platform::kRows));
  for (int y = 0; y < platform::kRows; ++y) {
    std::string reading = std::string(16, ' ') + "Reading report file....";
    std::string expected = y == 1 ? reading + std::string(80 - reading.size(), ' ') : blankRow();
    EXPECT_EQ(one_open.screen_at_refusal[y], expected) << "row " << y;
    EXPECT_EQ(screenRow(y), blankRow()) << "row " << y;
  }
  // The screen segment this test process made for itself goes with it.
  platform::detachMachine();
}

}  // namespace
}  // namespace viewer
