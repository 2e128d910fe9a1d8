// openlist: the open purchase orders or sales transaction files of the vendor directory, a boxed
// and paged list of names with their last-change dates, in byte order of the names.
//
//   openlist PATTERN KIND FILTER   KIND 1-3 chooses the title; FILTER "0..." lists every match,
//                                  anything else only the names that contain it ("#3.")
//
// It reads only the directory and opens no data file.
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "lister/open_files.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "toolkit/screen_module.h"

namespace {

namespace scr = toolkit::scr;

// The program's texts.
constexpr char kUsage[] = "\nUsage: openlist [file pattern] [1, 2 or 3] [0 or name filter]\n";
constexpr char kHeading[] = "  File ID       Last Access ";
constexpr char kContinued[] = "       Continued...";
constexpr char kLine[] = " %-8s  %s";
constexpr char kNextPage[] = "  Press any key to continue...";
constexpr char kEndOfListing[] = " End of listing press any key.";
constexpr char kNoneFound[] = " None found.....press any key.";

constexpr uint8_t kBoxAttr = 0x0C;  // light red on black
constexpr uint8_t kJoinLeft = 0xCC, kJoinRight = 0xB9;
constexpr int kLeft = 19, kRight = 58;
constexpr int kTextColumn = 21, kTitleRow = 1, kHeadingRow = 3;
constexpr int kFirstRow = 4, kLastRow = 20;
constexpr int kWaitColumn = 22, kWaitRow = 22;

using common::kStatusOk;
constexpr int kStatusUsage = 1;

// Shows `text` at the key-wait place and waits for any key.
void keyWait(const char* text) {
  scr::setCursor(kWaitColumn, kWaitRow);
  platform::conWrite(text);
  platform::readKey();
}

void drawPage(const char* title) {
  scr::clearScreen();
  scr::setCursor(kTextColumn, kTitleRow);
  platform::conWrite(title);
  scr::doubleBox({.left = kLeft, .top = 2, .right = kRight, .bottom = 21}, kBoxAttr);
  scr::doubleBox({.left = kLeft, .top = 0, .right = kRight, .bottom = 23}, kBoxAttr);
  for (int row : {2, 21}) {
    scr::putCell({.row = row, .column = kLeft}, kJoinLeft, kBoxAttr);
    scr::putCell({.row = row, .column = kRight}, kJoinRight, kBoxAttr);
  }
}

// Lists the files that pass the filter, 17 to a page. Returns how many were listed.
int listFiles(const openlist::ListingRequest& request,
              const std::vector<platform::DirEntry>& files) {
  const char* title = openlist::listingTitle(request.kind);
  drawPage(title);
  scr::setCursor(kTextColumn, kHeadingRow);
  platform::conWrite(kHeading);
  int listed = 0;
  int row = kFirstRow;
  for (const platform::DirEntry& file : files) {
    if (!openlist::passesFilter(file.name, request.filter)) continue;
    ++listed;
    scr::setCursor(kTextColumn, row);
    platform::conPrintf(kLine, openlist::fileId(file.name).c_str(),
                        openlist::dateText(file).c_str());
    if (++row > kLastRow) {
      keyWait(kNextPage);
      drawPage(title);
      row = kFirstRow;
      scr::setCursor(kTextColumn, kHeadingRow);
      platform::conWrite(kContinued);
    }
  }
  return listed;
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("openlist");
  openlist::ListingRequest request;
  switch (openlist::parseArguments(std::vector<std::string>(argv + 1, argv + argc), &request)) {
    case openlist::ParseOutcome::kNoArguments:
      return kStatusUsage;
    case openlist::ParseOutcome::kUsage:
      platform::conWrite(kUsage);
      return kStatusUsage;
    case openlist::ParseOutcome::kOk:
      break;
  }
  const std::vector<platform::DirEntry> files = openlist::findFiles(request.pattern);
  if (files.empty()) {
    drawPage(openlist::listingTitle(request.kind));
    keyWait(kNoneFound);
    return kStatusOk;
  }
  keyWait(listFiles(request, files) > 0 ? kEndOfListing : kNoneFound);
  return kStatusOk;
}
