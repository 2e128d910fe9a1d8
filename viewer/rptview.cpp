#include "viewer/rptview.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "viewer/line_index.h"
#include "viewer/report_file.h"
#include "viewer/texts.h"
#include "viewer/viewer.h"

namespace viewer {
namespace {

constexpr int kUsageError = 1;
constexpr int kNoIndex = 1;
constexpr int kNoDisplayFile = 2;

// The start line as a decimal number: leading blanks, an optional sign, then digits up to the
// first other character; 0 when there are none. Values beyond 64 bits stand at the limit, which
// lies beyond every file.
int64_t parseStartLine(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
  }
  return negative ? -value : value;
}

}  // namespace

int run(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) {
    platform::conWrite(text::kUsage);
    return kUsageError;
  }
  const std::string& name = args[0];

  platform::clearScreen();
  platform::conWrite(text::kReading);
  LineIndex index;
  if (index.build(name) != LineIndex::BuildResult::kOk) {
    platform::clearScreen();
    return kNoIndex;
  }
  std::unique_ptr<ReportFile> file = ReportFile::open(name);
  if (!file) {
    platform::clearScreen();
    return kNoDisplayFile;
  }

  Viewer viewer(name, std::move(index), std::move(file));
  viewer.start(args.size() == 2 ? parseStartLine(args[1]) : 0);
  while (viewer.handleKey(platform::readKey()) == Viewer::Outcome::kStay) {
  }
  platform::clearScreen();
  return 0;
}

}  // namespace viewer
