/*
 * Reads one topic out of a text file at a byte offset and shows it in a framed window, page by
 * page. readHelpTopic() splits the bytes into lines and passes each through shownLine(), which
 * cuts it to the width of the window; showHelpWindow() needs lines of that width, since putText()
 * does no clipping. The vector of lines is all that passes between the two.
 */
#include "toolkit/help_file.h"

#include <algorithm>
#include <cstring>

#include "platform/screen.h"
#include "toolkit/box.h"
#include "toolkit/console_kit.h"

namespace toolkit {

namespace {

// Bounds the read when no end line follows the offset; text beyond it is dropped.
constexpr size_t kMaxTopicBytes = 64 * 1024;
constexpr int kTextWidth = 76;
constexpr int kPageLines = 19;
constexpr uint8_t kWindowAttr = 0x70;

std::string shownLine(const std::string& raw) {
  std::string line;
  for (char c : raw) {
    if (c == '\t') {
      // Fills up to the next multiple of 8: after 3 characters 5 blanks are added, after 8 another
      // 8.
      line.append(8 - line.size() % 8, ' ');
    } else {
      // Without the cast, bytes from 80h up would count as negative where char is signed, and turn
      // into blanks. The carriage return of a CR LF line end becomes a blank here and is trimmed
      // below, so "@end" still matches.
      line += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
  size_t end = line.find_last_not_of(' ');
  line.resize(end == std::string::npos ? 0 : end + 1);
  if (line.size() > kTextWidth) line.resize(kTextWidth);
  return line;
}

void putText(int x, int y, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    platform::putCell(x + static_cast<int>(i), y, static_cast<uint8_t>(text[i]), attr);
  }
}

}  // namespace

platform::Status readHelpTopic(const std::string& path, int64_t offset,
                               std::vector<std::string>* lines) {
  platform::Status status;
  auto file = platform::fileSystem().open(path, platform::OpenMode::kRead, &status);
  if (!file) return status;
  uint64_t size = 0;
  if (platform::Status s = file->size(&size); !s) return s;
  // An empty file refuses every offset, 0 included.
  if (offset < 0 || static_cast<uint64_t>(offset) >= size) {
    return platform::Status::Error("no help topic at offset " + std::to_string(offset));
  }
  std::string bytes(std::min<uint64_t>(size - offset, kMaxTopicBytes), '\0');
  size_t got = 0;
  if (platform::Status s = file->readAt(offset, bytes.data(), bytes.size(), &got); !s) return s;
  bytes.resize(got);
  // Cleared only now, so a failure above leaves the caller's lines as they were.
  lines->clear();
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    std::string raw = bytes.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? bytes.size() : end + 1;
    std::string line = shownLine(raw);
    if (line == kHelpTopicEnd) break;
    lines->push_back(line);
  }
  while (!lines->empty() && lines->back().empty()) lines->pop_back();
  return platform::Status::Ok();
}

void showHelpWindow(const std::vector<std::string>& lines) {
  // At least 1, so that an empty topic still gets a window and the division below has no zero
  // divisor.
  const int page_lines = std::clamp(static_cast<int>(lines.size()), 1, kPageLines);
  // The frame spans the screen: a blank column on each side of the widest text inside it.
  const int left = 0, right = platform::kColumns - 1;
  static_assert(kTextWidth + 4 == platform::kColumns);
  const int top = (platform::kRows - (page_lines + 2)) / 2, bottom = top + page_lines + 1;

  std::vector<platform::Cell> saved;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) saved.push_back(platform::getCell(x, y));
  const int saved_x = platform::cursorX(), saved_y = platform::cursorY();
  const platform::CursorShape saved_shape = platform::cursorShape();
  platform::setCursorShape(platform::CursorShape::kHidden);

  // Rounds up: 40 lines at 19 a page give (40 + 18) / 19 = 3 pages.
  const int pages = (static_cast<int>(lines.size()) + page_lines - 1) / page_lines;
  for (int page = 0; page < std::max(pages, 1); ++page) {
    // Drawn anew for each page, which also blanks the rows a shorter last page leaves unused.
    drawBox({left, top, right, bottom}, BoxLines::kDouble, kWindowAttr, BoxInside::kBlank);
    putText(left + 2, top, " Help ", kWindowAttr);
    for (int i = 0; i < page_lines; ++i) {
      size_t index = static_cast<size_t>(page * page_lines + i);
      if (index < lines.size()) putText(left + 2, top + 1 + i, lines[index], kWindowAttr);
    }
    std::string footer = page + 1 < pages ? " Press a key for more " : " Press a key to go on ";
    putText(right - 1 - static_cast<int>(footer.size()), bottom, footer, kWindowAttr);
    readKey();
  }

  // Walks the cells in the order they were saved, row by row, so one running index is enough.
  size_t i = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x, ++i) platform::putCell(x, y, saved[i].ch, saved[i].attr);
  platform::setCursorShape(saved_shape);
  platform::setCursor(saved_x, saved_y);
}

}  // namespace toolkit
