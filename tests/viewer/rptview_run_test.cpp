// Start-up failures that a key script cannot bring about: the report is there while the index
// is built and cannot be opened again for display.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "tests/support/harness.h"
#include "tests/viewer/forwarding_file_system.h"
#include "viewer/rptview.h"

namespace viewer {
namespace {

// Opens the first file asked for, then no more.
class OneOpenFileSystem : public ForwardingFileSystem {
 public:
  std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode,
                                       platform::Status* status) override {
    if (++opens_ > 1) {
      *status = platform::Status::Error("too many open files");
      return nullptr;
    }
    return ForwardingFileSystem::open(path, mode, status);
  }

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
  // The screen segment this test process made for itself goes with it.
  platform::detachMachine();
}

}  // namespace
}  // namespace viewer
