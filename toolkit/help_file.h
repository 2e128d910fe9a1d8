// Help files (.hlp): plain text topics, each found by its byte offset in the file.
//
// A topic starts at its offset and runs to the first line that holds only "@end", or to the end of
// the file. Its lines are shown as they stand (code page 437 bytes, at most 76 characters a line;
// longer lines are cut). Topics are padded with blanks and line ends so that the next one starts
// exactly at its offset; blank lines at the end of a topic are not shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace toolkit {

constexpr char kHelpTopicEnd[] = "@end";

// The lines of the topic at `offset` of `path`. Fails when the file cannot be opened or the offset
// lies at or beyond its end.
platform::Status readHelpTopic(const std::string& path, int64_t offset,
                               std::vector<std::string>* lines);

// Shows the lines in a framed window in the middle of the screen, a page at a time, each page
// until a key is pressed; then puts back the screen under the window and the cursor.
void showHelpWindow(const std::vector<std::string>& lines);

}  // namespace toolkit
