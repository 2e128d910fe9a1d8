/*
 * Checks the parser that turns a template text into an 80 by 25 picture with numbered fields and
 * two message positions. A small template shows what a good text becomes, and a table of broken
 * ones shows that each refusal names its line or the missing section. The installed templates are
 * then loaded from the data directory and held against the field widths written here. When a
 * form's layout changes, the template and these widths have to change together.
 */
#include "toolkit/screen_template.h"

#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace toolkit {
namespace {

// A line starting with ";" is a comment before "[screen]" and under "[fields]", but part of the
// picture in between. Field 2 and the status position are left out on purpose, to show what an
// unset entry gives.
const char kSmall[] =
    "; a comment\n"
    "\n"
    "[screen]\n"
    "╔══╗ Name [    ]\n"
    "; this line is picture\n"
    "[fields]\n"
    "; field column row width\n"
    "1 11 0 4\n"
    "3 0 2 80\n"
    "message 5 20\n";

TEST(ParseTemplate, PictureFieldsAndLines) {
  ScreenTemplate t;
  ASSERT_TRUE(parseTemplate(kSmall, &t));
  EXPECT_EQ(t.rows[0].size(), 80u);
  EXPECT_EQ(t.rows[0].substr(0, 4),
            "\xC9\xCD\xCD\xBB");  // code page 437 box characters
  // The box takes columns 0 to 3 and the bracket stands at 10, which is why field 1 is placed at
  // column 11.
  EXPECT_EQ(t.rows[0].substr(4, 12), " Name [    ]");
  EXPECT_EQ(t.rows[1].substr(0, 22), "; this line is picture");
  EXPECT_EQ(t.rows[24], std::string(80, ' '));
  EXPECT_EQ(t.place(1).column, 11);
  EXPECT_EQ(t.place(1).width, 4);
  EXPECT_EQ(t.place(2).width, 0);  // not placed
  EXPECT_EQ(t.place(3).width, 80);
  // A number above the highest field gives width 0, just as the gap at field 2 does.
  EXPECT_EQ(t.place(4).width, 0);
  EXPECT_EQ(t.message.column, 5);
  EXPECT_EQ(t.message.row, 20);
  EXPECT_EQ(t.status.row, 24);  // default
}

TEST(ParseTemplate, FaultsNameTheirLine) {
  struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"[fields]\n1 0 0 1\n", "line 1: expected \"[screen]\""},
      {"[screen]\nabc\n", "no \"[fields]\" section"},
      {"", "no \"[screen]\" section"},
      {"[screen]\n[fields]\n1 75 3 6\n", "line 3: field 1 does not fit"},
      {"[screen]\n[fields]\n1 0 25 6\n", "line 3: field 1 does not fit"},
      {"[screen]\n[fields]\n1 0 0 0\n", "line 3: field 1 does not fit"},
      {"[screen]\n[fields]\n1 5 0 2147483647\n", "line 3: field 1 does not fit"},
      {"[screen]\n[fields]\n1 2147483647 0 1\n", "line 3: field 1 does not fit"},
      {"[screen]\n[fields]\n1 0 0 5\n1 0 1 5\n", "line 4: field 1 placed twice"},
      {"[screen]\n[fields]\nfield 0 0 5\n", "line 3: unknown entry \"field\""},
      {"[screen]\n[fields]\n2 0 0\n", "line 3: expected field number"},
      {"[screen]\n[fields]\nstatus 0 25\n", "line 3: position outside"},
      {"[screen]\n[fields]\nmessage 0 1 2\n", "line 3: expected a column and a row"},
      {"[screen]\nPrice in \xE2\x82\xAC\n[fields]\n", "line 2: character U+20AC"},
      {"[screen]\n" + std::string(81, 'x') + "\n[fields]\n", "line 2: picture line longer"},
      {"[screen]\n" + std::string(26, '\n') + "[fields]\n", "line 27: picture longer than 25"},
  };
  for (const auto &c : cases) {
    ScreenTemplate t;
    platform::Status s = parseTemplate(c.text, &t);
    EXPECT_FALSE(s) << c.text;
    // Only a part of each message is compared, so its wording may go on after the expected text.
    EXPECT_NE(s.message.find(c.error), std::string::npos) << s.message;
  }
  ScreenTemplate t;
  // CRLF line ends are accepted, and blanks beyond column 80 do not make a picture line too long,
  // unlike the 81st x above.
  EXPECT_TRUE(parseTemplate("[screen]\r\n" + std::string(80, 'x') + "    \r\n[fields]\r\n", &t));
}

// The installed templates place exactly the fields of their programs, each as
// wide as the text it shows, on blank cells of the picture.
void expectFields(const std::string &file, const std::vector<int> &widths) {
  ScreenTemplate t;
  platform::Status s = loadTemplateFile(std::string(CORVASEL_SOURCE_DIR) + "/data/" + file, &t);
  // ASSERT leaves only this helper, not the test that called it, so the caller still runs its own
  // checks.
  ASSERT_TRUE(s) << s.message;
  ASSERT_EQ(t.fields.size(), widths.size()) << file;
  for (size_t i = 0; i < widths.size(); ++i) {
    // Fields are numbered from 1 while widths is indexed from 0. A gap in the numbering shows up
    // as width 0 and fails.
    FieldPlace p = t.place(static_cast<int>(i) + 1);
    EXPECT_EQ(p.width, widths[i]) << file << " field " << i + 1;
    EXPECT_EQ(t.rows[p.row].substr(p.column, p.width), std::string(p.width, ' '))
        << file << " field " << i + 1;
  }
  // Both message positions need blank cells up to the right edge, so that no part of the picture
  // stands in the way of their text.
  EXPECT_EQ(t.rows[t.message.row].substr(t.message.column),
            std::string(80 - t.message.column, ' '));
  EXPECT_EQ(t.rows[t.status.row].substr(t.status.column), std::string(80 - t.status.column, ' '));
}

TEST(InstalledTemplates, SalesEntryForm) {
  // control number, store, description, stock number, previous, new on hand,
  // units sold, to add
  expectFields("salescrn.crt", {5, 1, 29, 11, 6, 6, 6, 5});
  // Sales entry shows its banner at column 1 of row 22 before it loads the form; the picture
  // keeps it in the same place.
  ScreenTemplate t;
  ASSERT_TRUE(loadTemplateFile(std::string(CORVASEL_SOURCE_DIR) + "/data/salescrn.crt", &t));
  const std::string banner = "             <<   ENTER Sales Data  >>                ";
  // One blank puts the banner at column 1, and the rest is filled to the full 80 cells.
  EXPECT_EQ(t.rows[22], " " + banner + std::string(80 - 1 - banner.size(), ' '));
}

TEST(InstalledTemplates, PurchaseOrderFormWithItsStatusTable) {
  // control, order name, description, stock, cost, retail (money "9,999.99" of
  // a 6-digit text), status, quantity, vendor
  expectFields("poscreen.crt", {5, 13, 29, 11, 9, 9, 1, 6, 11});
  ScreenTemplate t;
  ASSERT_TRUE(loadTemplateFile(std::string(CORVASEL_SOURCE_DIR) + "/data/poscreen.crt", &t));
  std::string picture;
  // The newline keeps a code from being found across the end of one row and the start of the next.
  for (const std::string &row : t.rows) picture += row + "\n";
  for (const char *code : {"[ ]", "[P]", "[B]", "[?]", "[D]", "[X]"}) {
    EXPECT_NE(picture.find(code), std::string::npos) << code;
  }
}

}  // namespace
}  // namespace toolkit
