/*
 * Checks that a help topic can be read by its byte offset alone, first in the installed help files
 * and then in a small file built to hold the edge cases. The installed files are read twice for
 * each topic, as raw bytes to see what surrounds the offset and through readHelpTopic to see what
 * a program would get. The offsets are fixed numbers, so text added to a topic has to be balanced
 * by the padding after it, or the later topics move away from their offsets.
 */
#include "toolkit/help_file.h"

#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace toolkit {
namespace {

std::string dataFile(const std::string &name) {
  return std::string(CORVASEL_SOURCE_DIR) + "/data/" + name;
}

// Every topic of the installed help files begins exactly at the offset its
// program asks for: at the start of a line with its title, and the topic before
// it ends with "@end" before it.
TEST(InstalledHelpFiles, TopicsBeginAtTheirOffsets) {
  struct {
    const char *file;
    std::vector<int64_t> offsets;
    std::vector<std::string> titles;
  } files[] = {
      {"tillin.hlp", {0, 4032}, {"SALES ENTRY", "UNITS TO ADD"}},
      {"ordentry.hlp", {0, 6048, 8280}, {"PURCHASE ORDER ENTRY", "STATUS CODE", "QUANTITY"}},
  };
  for (const auto &f : files) {
    std::string bytes = corvasel_test::readFile(dataFile(f.file));
    for (size_t i = 0; i < f.offsets.size(); ++i) {
      SCOPED_TRACE(std::string(f.file) + " topic " + std::to_string(i));
      int64_t offset = f.offsets[i];
      // Stops before the bytes are indexed with an offset outside the file.
      ASSERT_LT(offset, static_cast<int64_t>(bytes.size()));
      // The topic at offset 0 has no byte before it to look at.
      if (offset > 0) {
        EXPECT_EQ(bytes[offset - 1], '\n');
      }
      std::vector<std::string> lines;
      ASSERT_TRUE(readHelpTopic(dataFile(f.file), offset, &lines));
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0], f.titles[i]);
      EXPECT_LE(lines.size(), 19u) << "one window page";
      // The last topic has no successor to run into. For the others a missing marker fails too,
      // since npos is larger than any offset.
      if (i + 1 < f.offsets.size()) {
        size_t end = bytes.find("\n@end\n", offset);
        EXPECT_LT(end, static_cast<size_t>(f.offsets[i + 1]));
      }
    }
  }
}

TEST(ReadHelpTopic, EndsAtTheMarkerOrTheFileAndTidiesLines) {
  corvasel_test::TempDir dir;
  // Each part tries one rule: the CR is dropped, the tab becomes eight blanks, 90 characters are
  // cut to 76, the blank lines before the marker are left out, and blanks after "@end" do not hide
  // it. The X behind the marker must not appear.
  std::string first = "First topic\r\n\tindented\n" + std::string(90, 'w') + "\n\n\n@end  \nX\n";
  // Newlines fill the first topic up to byte 256, where the second begins.
  std::string text = first + std::string(256 - first.size(), '\n') + "Second\nlast line";
  corvasel_test::writeFile(dir / "t.hlp", text);
  std::vector<std::string> lines;
  ASSERT_TRUE(readHelpTopic(dir / "t.hlp", 0, &lines));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "First topic");
  EXPECT_EQ(lines[1], "        indented");
  EXPECT_EQ(lines[2], std::string(76, 'w'));
  ASSERT_TRUE(readHelpTopic(dir / "t.hlp", 256, &lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"Second", "last line"}));

  // An offset equal to the file size is already outside, as there is no byte left to read.
  EXPECT_FALSE(readHelpTopic(dir / "t.hlp", static_cast<int64_t>(text.size()), &lines));
  EXPECT_FALSE(readHelpTopic(dir / "t.hlp", -1, &lines));
  EXPECT_FALSE(readHelpTopic(dir / "missing.hlp", 0, &lines));
}

}  // namespace
}  // namespace toolkit
