#include "shell/printed_report.h"

#include <string>

#include "platform/printer.h"
#include "toolkit/menu_keys.h"
#include "shell/launch.h"
#include "shell/windows.h"

namespace shell {

namespace {

constexpr char kPrintedTo[] = "Report printed to ";
constexpr char kSentTo[] = "Report sent to ";
constexpr char kViewOrBack[] = "V views it, any other key goes back to the menu";
constexpr char kBack[] = "Press any key to go back to the menu";
constexpr char kViewer[] = "rptview";
constexpr char kPdfSuffix[] = ".pdf";

// The box: rows 10-13 of the screen, the width of the screen but a margin.
constexpr int kLeft = 3, kTop = 10, kRight = 78, kBottom = 13;
constexpr int kTextColumn = 3;
constexpr int kRoom = kRight - kLeft - 1 - 2 * (kTextColumn - 1);

// A report file of the installation's reports folder as the user knows it: "reports/x.prn"
// rather than "../reports/x.prn" from the vendor directory.
std::string shownPath(const std::string& path) {
  return path.rfind("../", 0) == 0 ? path.substr(3) : path;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A text that does not fit the box keeps its end (the file's name).
std::string fitted(const std::string& text) {
  if (static_cast<int>(text.size()) <= kRoom) return text;
  return "..." + text.substr(text.size() - (kRoom - 3));
}

}  // namespace

void forgetPrintedReport() { platform::forgetPrintDestination(); }

void offerPrintedReport() {
  const std::string destination = platform::lastPrintDestination();
  if (destination.empty()) return;
  const bool piped = destination[0] == '|';
  const bool viewable = !piped && !endsWith(destination, kPdfSuffix);
  openFrame(kLeft, kTop, kRight, kBottom, colour::kBrightWhite, colour::kBlue, true);
  writeText(kTextColumn, 2,
            fitted(piped ? kSentTo + destination.substr(1) : kPrintedTo + shownPath(destination)));
  writeText(kTextColumn, 3, viewable ? kViewOrBack : kBack);
  const int key = toolkit::menuKey();
  closeFrame();
  if (viewable && (key == 'V' || key == 'v')) runProgram(kViewer, {destination});
}

}  // namespace shell
