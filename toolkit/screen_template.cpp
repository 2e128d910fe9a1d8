/*
 * Parses the text of a screen template into rows of code page 437 bytes and the places of a
 * message, a status and numbered fields. parseTemplate() goes through the lines once, in sections
 * that must come in order: head, "[screen]", "[fields]". pictureRow() converts the picture lines,
 * placeLine() and fieldLine() read the entries, and the first error ends the parse with its line
 * number. The template is built in a local and moved out at the end, so a failed parse leaves the
 * caller's as it was.
 */
#include "toolkit/screen_template.h"

#include <sstream>

#include "platform/cp437.h"

namespace toolkit {

namespace {

platform::Status lineError(int line, const std::string& what) {
  return platform::Status::Error("line " + std::to_string(line) + ": " + what);
}

// std::getline() leaves the CR of a CR LF line end; it would keep the section headings from
// matching and be refused as a picture character.
std::string withoutLineEnd(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool isCommentOrBlank(const std::string& line) {
  size_t first = line.find_first_not_of(" \t");
  return first == std::string::npos || line[first] == ';';
}

// One picture line as 80 code page 437 bytes.
platform::Status pictureRow(const std::string& line, int line_number, std::string* row) {
  row->assign(platform::kColumns, ' ');
  size_t pos = 0;
  int column = 0;
  while (pos < line.size()) {
    char32_t code_point = platform::nextUtf8(line, &pos);
    int byte = platform::unicodeToCp437(code_point);
    // Control characters are refused too, a tab among them.
    if (byte < 0 || code_point < 0x20) {
      char text[80];
      std::snprintf(text, sizeof text, "character U+%04X has no code page 437 form",
                    static_cast<unsigned>(code_point));
      return lineError(line_number, text);
    }
    if (column >= platform::kColumns) {
      // Blanks beyond column 80 are let pass; anything else there is an error.
      if (byte != ' ') return lineError(line_number, "picture line longer than 80 characters");
      continue;
    }
    (*row)[column++] = static_cast<char>(byte);
  }
  return platform::Status::Ok();
}

platform::Status placeLine(std::istringstream& words, int line_number, LinePlace* place) {
  LinePlace p;
  std::string rest;
  // The last read has to fail: a further word on the line is an error.
  if (!(words >> p.column >> p.row) || (words >> rest)) {
    return lineError(line_number, "expected a column and a row");
  }
  if (p.column < 0 || p.column >= platform::kColumns || p.row < 0 || p.row >= platform::kRows) {
    return lineError(line_number, "position outside the 80 x 25 screen");
  }
  *place = p;
  return platform::Status::Ok();
}

platform::Status fieldLine(const std::string& number, std::istringstream& words, int line_number,
                           std::vector<FieldPlace>* fields) {
  int n = 0;
  for (char c : number) {
    // Tested before the next digit is added, so n stays at 9999 or below; this bounds the resize
    // below as well as the arithmetic.
    if (c < '0' || c > '9' || n > 999)
      return lineError(line_number, "unknown entry \"" + number + "\"");
    n = n * 10 + (c - '0');
  }
  FieldPlace p;
  std::string rest;
  if (n < 1 || !(words >> p.column >> p.row >> p.width) || (words >> rest)) {
    return lineError(line_number, "expected field number, column, row and width");
  }
  // A field may end in the last column but not run past it: at column 70 the width is at most 10.
  if (p.column < 0 || p.column >= platform::kColumns || p.row < 0 || p.row >= platform::kRows ||
      p.width < 1 || p.width > platform::kColumns - p.column) {
    return lineError(line_number, "field " + number + " does not fit on the 80 x 25 screen");
  }
  // Fields may come in any order. Placing 3 first makes room for 1 and 2, whose width of 0 marks
  // them as not placed, since a placed field has at least 1.
  if (static_cast<int>(fields->size()) < n) fields->resize(n);
  if ((*fields)[n - 1].width != 0)
    return lineError(line_number, "field " + number + " placed twice");
  (*fields)[n - 1] = p;
  return platform::Status::Ok();
}

}  // namespace

// Field numbers start at 1; one outside the list gives a default place rather than an error.
FieldPlace ScreenTemplate::place(int n) const {
  if (n < 1 || n > static_cast<int>(fields.size())) return {};
  return fields[n - 1];
}

platform::Status parseTemplate(const std::string& text, ScreenTemplate* result) {
  enum class Section { kHead, kScreen, kFields } section = Section::kHead;
  ScreenTemplate t;
  // Rows the picture does not reach stay blank.
  for (auto& row : t.rows) row.assign(platform::kColumns, ' ');
  int picture_rows = 0;
  bool seen_screen = false;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    line = withoutLineEnd(line);
    if (line == "[screen]" && section == Section::kHead) {
      section = Section::kScreen;
      seen_screen = true;
      continue;
    }
    if (line == "[fields]" && section == Section::kScreen) {
      section = Section::kFields;
      continue;
    }
    // Comes before the comment test: within the picture, blank lines and lines starting with ';'
    // are rows like the others.
    if (section == Section::kScreen) {
      if (picture_rows == platform::kRows) return lineError(number, "picture longer than 25 rows");
      platform::Status s = pictureRow(line, number, &t.rows[picture_rows++]);
      if (!s) return s;
      continue;
    }
    if (isCommentOrBlank(line)) continue;
    if (section == Section::kHead) return lineError(number, "expected \"[screen]\"");
    std::istringstream words(line);
    std::string first;
    words >> first;
    platform::Status s = first == "message"  ? placeLine(words, number, &t.message)
                         : first == "status" ? placeLine(words, number, &t.status)
                                             : fieldLine(first, words, number, &t.fields);
    if (!s) return s;
  }
  if (!seen_screen) return platform::Status::Error("no \"[screen]\" section");
  // The heading is required, but no entry has to follow it.
  if (section != Section::kFields) return platform::Status::Error("no \"[fields]\" section");
  *result = std::move(t);
  return platform::Status::Ok();
}

platform::Status loadTemplateFile(const std::string& path, ScreenTemplate* result) {
  std::string text;
  platform::Status s = platform::readFile(path, &text);
  if (!s) return s;
  s = parseTemplate(text, result);
  if (!s) return platform::Status::Error(path + ", " + s.message);
  return s;
}

}  // namespace toolkit
