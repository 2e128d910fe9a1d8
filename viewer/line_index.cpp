#include "viewer/line_index.h"

#include <climits>
#include <limits>
#include <memory>

#include "platform/files.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace viewer {
namespace {

// Bytes read at a time. Larger than a DOS buffer: the scan runs at the speed of the disk cache.
constexpr size_t kChunkBytes = 64 * 1024;

// Walks the line feeds of the file, appending the offset after every seventh one.
class Scanner {
 public:
  explicit Scanner(std::vector<uint32_t>& entries) : entries_(entries) {}

  // Takes the next chunk of the file, which starts at `offset`.
  LineIndex::BuildResult take(const uint8_t* data, size_t size, uint64_t offset) {
    size_t i = 0;
#if defined(__SSE2__)
    // Four 16-byte lanes at once; most groups of a report hold no line feed at all.
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 64 <= size && result_ == LineIndex::BuildResult::kOk; i += 64) {
      const auto* p = reinterpret_cast<const __m128i*>(data + i);
      __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(p), lf);
      __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(p + 1), lf);
      __m128i c = _mm_cmpeq_epi8(_mm_loadu_si128(p + 2), lf);
      __m128i d = _mm_cmpeq_epi8(_mm_loadu_si128(p + 3), lf);
      if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) continue;
      uint64_t mask = uint64_t(uint16_t(_mm_movemask_epi8(a))) |
                      uint64_t(uint16_t(_mm_movemask_epi8(b))) << 16 |
                      uint64_t(uint16_t(_mm_movemask_epi8(c))) << 32 |
                      uint64_t(uint16_t(_mm_movemask_epi8(d))) << 48;
      for (; mask != 0; mask &= mask - 1) lineFeedAt(offset + i + __builtin_ctzll(mask));
    }
#endif
    for (; i < size && result_ == LineIndex::BuildResult::kOk; ++i) {
      if (data[i] == '\n') lineFeedAt(offset + i);
    }
    return result_;
  }

 private:
  void lineFeedAt(uint64_t offset) {
    if (--until_block_ != 0) return;
    until_block_ = kBlockLines;
    uint64_t next_line = offset + 1;
    if (entries_.size() == LineIndex::kMaxEntries) {
      result_ = LineIndex::BuildResult::kTooManyBlocks;
    } else if (next_line > std::numeric_limits<uint32_t>::max()) {
      result_ = LineIndex::BuildResult::kBeyondOffsets;
    } else {
      entries_.push_back(uint32_t(next_line));
    }
  }

  std::vector<uint32_t>& entries_;
  int until_block_ = kBlockLines;  // line feeds left until the next block starts
  LineIndex::BuildResult result_ = LineIndex::BuildResult::kOk;
};

}  // namespace

LineIndex::BuildResult LineIndex::build(const std::string& path) {
  entries_ = {};
  current_ = 0;
  // DOS allowed 64 characters here; the limit is now the system's own.
  if (path.size() >= PATH_MAX) return BuildResult::kNameTooLong;
  platform::Status status;
  std::unique_ptr<platform::File> file =
      platform::fileSystem().open(path, platform::OpenMode::kRead, &status);
  if (!file) return BuildResult::kCannotOpen;

  // The whole array at once (256 KiB at most), so appending never allocates.
  entries_.reserve(kMaxEntries);
  entries_.push_back(0);
  Scanner scanner(entries_);
  auto chunk = std::make_unique<uint8_t[]>(kChunkBytes);
  uint64_t offset = 0;
  for (;;) {
    size_t got = 0;
    if (!file->readAt(offset, chunk.get(), kChunkBytes, &got) || got == 0) break;
    BuildResult result = scanner.take(chunk.get(), got, offset);
    if (result != BuildResult::kOk) {
      entries_ = {};
      return result;
    }
    offset += got;
  }
  return BuildResult::kOk;
}

std::optional<uint32_t> LineIndex::goTo(size_t n) {
  if (n == 0 || n > entries_.size()) return std::nullopt;
  current_ = n;
  return entries_[n - 1];
}

}  // namespace viewer
