/*
 * Serves a report line by line from one buffer: seek sets the offset, readLine drains the buffer,
 * and fill reloads it once used up.
 */
#include "viewer/report_file.h"

#include <cstring>

namespace viewer {

std::unique_ptr<ReportFile> ReportFile::open(const std::string& path) {
  platform::Status status;
  auto file = platform::fileSystem().open(path, platform::OpenMode::kRead, &status);
  if (!file) return nullptr;
  // std::make_unique cannot reach the private constructor.
  return std::unique_ptr<ReportFile>(new ReportFile(std::move(file)));
}

ReportFile::ReportFile(std::unique_ptr<platform::File> file) : file_(std::move(file)) {}

void ReportFile::seek(uint64_t offset) {
  buffer_offset_ = offset;
  // With size_ at 0, the next fill adds nothing to the offset and reads exactly here.
  size_ = 0;
  next_ = 0;
}

bool ReportFile::fill() {
  if (next_ < size_) return true;
  buffer_offset_ += size_;
  size_ = 0;
  next_ = 0;
  size_t got = 0;
  if (file_->readAt(buffer_offset_, buffer_, kBufferBytes, &got)) size_ = got;
  return size_ > 0;
}

bool ReportFile::readLine(RowRenderer& row) {
  if (!fill()) return false;
  // The row first, then the rest of the line skipped a buffer at a time.
  while (fill()) {
    uint8_t byte = buffer_[next_++];
    if (byte == '\n') return true;
    if (!row.take(byte)) break;
  }
  while (fill()) {
    const void* end = std::memchr(buffer_ + next_, '\n', size_ - next_);
    if (end != nullptr) {
      next_ = static_cast<const uint8_t*>(end) - buffer_ + 1;
      return true;
    }
    next_ = size_;
  }
  // No line feed came before reading stopped, but at least one byte was there, so it counts as a
  // line.
  return true;
}

}  // namespace viewer
