// Screen templates (.crt files): the picture of a form and the place of each of its fields.
//
// A template is plain text (UTF-8), readable and editable by hand:
//
//   ; Lines starting with ";" are comments (not inside the picture).
//   [screen]
//   ...up to 25 lines: the screen picture, row 0 first, at most 80 characters each...
//   [fields]
//   ; field  column  row  width
//   1        14      3    5
//   2        60      3    1
//   message  2       23
//   status   2       24
//
// Everything between "[screen]" and "[fields]" is the picture, taken as it stands (comment lines
// included, so a picture may hold ";"); missing rows and columns are blanks. Its characters must
// exist in code page 437 (box-drawing characters such as "═" and "║" do). Each line of [fields]
// places field n (numbered from 1) at a zero-based column and row with a width in characters; the
// field must lie inside the 80 x 25 screen. "message" and "status" place the form's message line
// and status line (default column 0 of rows 23 and 24); each runs to the end of its row.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/screen.h"

namespace toolkit {

struct FieldPlace {
  int column = 0, row = 0, width = 0;  // width 0: the template does not place this field
};

struct LinePlace {
  int column = 0, row = 0;
};

struct ScreenTemplate {
  // The picture: 25 rows of exactly 80 code page 437 bytes.
  std::array<std::string, platform::kRows> rows;
  std::vector<FieldPlace> fields;  // fields[n - 1] is field n
  LinePlace message{0, 23};
  LinePlace status{0, 24};

  // The place of field n; width 0 when the template has none.
  FieldPlace place(int n) const;
};

// Parses the text of a template. On failure the status names the line and what is wrong with it.
platform::Status parseTemplate(const std::string& text, ScreenTemplate* result);

// Reads and parses a template file.
platform::Status loadTemplateFile(const std::string& path, ScreenTemplate* result);

}  // namespace toolkit
