#include "viewer/viewer.h"

#include <algorithm>
#include <utility>

#include "platform/console.h"
#include "platform/screen.h"
#include "viewer/texts.h"

namespace viewer {
namespace {

constexpr int kPageRows = 23;
constexpr int kStatusRow = 25;
constexpr size_t kPageBlocks = 3;  // Page Up / Page Down: 21 lines, two stay visible
constexpr int kColumnStep = 8;
constexpr int kWideColumnStep = 50;
// Right has no limit of its own; nine digits keep the status line within 79 columns (the
// 80th would scroll the screen) and the column arithmetic far from overflow.
constexpr int kMaxFirstColumn = 999'999'999;

constexpr uint8_t kEscapeCode = 0x1B;

// Text position (row, column), 1-based.
void textPosition(int row, int column) { platform::setCursor(column - 1, row - 1); }

}  // namespace

// A key of the table by the one code the viewer reads: the character of a typed key, or the
// scan code of an extended key (character 0). A typed character with the code of a listed scan
// code acts as that key ("G" = 47h = Home), and an extended key with scan code 1Bh as Escape.
struct Viewer::Binding {
  uint8_t code;
  Outcome (Viewer::*action)();
};

template <int kDelta>
Viewer::Outcome Viewer::shiftColumns() {
  if (kDelta < 0 && first_column_ == 1) return Outcome::kStay;
  first_column_ = std::clamp(first_column_ + kDelta, 1, kMaxFirstColumn);
  show();
  return Outcome::kStay;
}

const Viewer::Binding Viewer::kBindings[] = {
    {kEscapeCode, &Viewer::leave},
    {platform::scan::kHome, &Viewer::home},
    {platform::scan::kEnd, &Viewer::end},
    {platform::scan::kUp, &Viewer::up},
    {platform::scan::kDown, &Viewer::down},
    {platform::scan::kPgUp, &Viewer::pageUp},
    {platform::scan::kPgDn, &Viewer::pageDown},
    {platform::scan::kLeft, &Viewer::shiftColumns<-kColumnStep>},
    {platform::scan::kRight, &Viewer::shiftColumns<kColumnStep>},
    {platform::scan::kCtrlLeft, &Viewer::shiftColumns<-kWideColumnStep>},
    {platform::scan::kCtrlRight, &Viewer::shiftColumns<kWideColumnStep>},
    {platform::scan::kF1, &Viewer::keyList},
};

Viewer::Viewer(std::string name, LineIndex index, std::unique_ptr<ReportFile> file)
    : name_(std::move(name)), index_(std::move(index)), file_(std::move(file)) {}

void Viewer::start(int64_t start_line) {
  int64_t block = start_line != 0 ? (start_line - 1) / kBlockLines + 1 : 1;
  if (block < 1 || block > int64_t(index_.count())) block = 1;
  first_column_ = 1;
  goTo(size_t(block));
}

Viewer::Outcome Viewer::handleKey(platform::Key key) {
  const uint8_t code = key.ch != 0 ? key.ch : key.scan;
  for (const Binding& binding : kBindings) {
    if (binding.code == code) return (this->*binding.action)();
  }
  return Outcome::kStay;
}

void Viewer::goTo(size_t entry) {
  if (auto offset = index_.goTo(entry)) position_ = *offset;
  show();
}

void Viewer::show() {
  platform::clearScreen();
  file_->seek(position_);
  for (int row = 1; row <= kPageRows; ++row) {
    RowRenderer line(first_column_);
    if (!file_->readLine(line)) break;
    textPosition(row, 1);
    platform::conWrite(line.text());
  }
  textPosition(kStatusRow, 1);
  platform::conPrintf(text::kStatusLine, name_.c_str(), int(index_.currentLine()), first_column_);
}

Viewer::Outcome Viewer::leave() { return Outcome::kLeave; }

Viewer::Outcome Viewer::home() {
  goTo(1);
  return Outcome::kStay;
}

Viewer::Outcome Viewer::end() {
  goTo(index_.count());
  return Outcome::kStay;
}

Viewer::Outcome Viewer::up() {
  if (index_.current() > 1) goTo(index_.current() - 1);
  return Outcome::kStay;
}

Viewer::Outcome Viewer::down() {
  if (index_.current() < index_.count()) goTo(index_.current() + 1);
  return Outcome::kStay;
}

Viewer::Outcome Viewer::pageUp() {
  size_t current = index_.current();
  goTo(current > kPageBlocks + 1 ? current - kPageBlocks : 1);
  return Outcome::kStay;
}

Viewer::Outcome Viewer::pageDown() {
  size_t current = index_.current();
  goTo(std::min(current + kPageBlocks, index_.count()));
  return Outcome::kStay;
}

Viewer::Outcome Viewer::keyList() {
  textPosition(kStatusRow, 1);
  platform::conWrite(std::string(text::kKeyListBlanks, ' '));
  textPosition(kStatusRow, 1);
  platform::conWrite(text::kKeyList);
  return Outcome::kStay;
}

}  // namespace viewer
