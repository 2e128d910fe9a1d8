// The report file opened for display: lines read from a block's offset on.
//
// Each page is read again from the file; only one buffer of it is held. A line is read whole
// however long it is, so every screen row is one line of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "viewer/row_renderer.h"

namespace viewer {

class ReportFile {
 public:
  // Opens `path` for reading; nullptr when it cannot be opened.
  static std::unique_ptr<ReportFile> open(const std::string& path);

  // The next line read will start at `offset`.
  void seek(uint64_t offset);

  // Reads the next line, up to and including its line feed, feeding its bytes to `row` until
  // the row is complete. False at the end of the file (or at a read error) before any byte.
  bool readLine(RowRenderer& row);

 private:
  explicit ReportFile(std::unique_ptr<platform::File> file);
  // Makes sure buffered bytes are waiting; false at the end of the file or on a read error.
  bool fill();

  static constexpr size_t kBufferBytes = 4096;
  std::unique_ptr<platform::File> file_;
  uint64_t buffer_offset_ = 0;  // file offset of buffer_[0]
  size_t size_ = 0;             // bytes held in buffer_
  size_t next_ = 0;             // index of the next unread byte
  uint8_t buffer_[kBufferBytes];
};

}  // namespace viewer
