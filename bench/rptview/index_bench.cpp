// Builds the viewer's block index of a report file, for timing beside `wc -l` (see run.sh).
//
//   rptview_index_bench --make FILE   writes a 400,000-line printed report to FILE
//   rptview_index_bench FILE          builds the index of FILE once and prints its entry count
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "viewer/line_index.h"

namespace {

constexpr int kReportLines = 400'000;
constexpr int kPageLines = 60;

// An inventory listing as the printer gets it: a page header, then item lines of varying width,
// each ending with a carriage return and a line feed; a new page starts with "\r\n\f".
std::string report() {
  std::string text;
  char line[160];
  for (int n = 0; n < kReportLines; ++n) {
    if (n % kPageLines == 0) {
      if (n != 0) text += "\f";
      std::snprintf(line, sizeof line, "%-60sPage %5d\r\n", "COMPLETE INVENTORY SUMMARY",
                    n / kPageLines + 1);
    } else {
      std::snprintf(line, sizeof line, "%05d  %-11s  %-*s %6d %9d.%02d %9d.%02d\r\n", n % 100000,
                    "STK-4471-B", 10 + n % 31, "Widget, blue, assorted sizes and finishes", n % 977,
                    n % 4000, n % 100, n % 9000, (n * 7) % 100);
    }
    text += line;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--make") {
    platform::Status status = platform::writeFileAtomic(argv[2], report());
    if (!status) std::fprintf(stderr, "%s: %s\n", argv[2], status.message.c_str());
    return status ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: rptview_index_bench [--make] FILE\n");
    return 1;
  }
  viewer::LineIndex index;
  if (index.build(argv[1]) != viewer::LineIndex::BuildResult::kOk) {
    std::fprintf(stderr, "%s: no index\n", argv[1]);
    return 1;
  }
  std::printf("%zu\n", index.count());
  return 0;
}
