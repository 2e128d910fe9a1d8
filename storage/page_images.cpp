// Page images of a unit of work: reading through them, changing them, writing them out.
#include "storage/page_images.h"

#include <algorithm>
#include <cstring>

#include "storage/directory_names.h"

namespace storage {

using platform::Status;

Status openDisk(FileState& s, const std::string& full) {
  // A missing file is looked for again each time: another program may have made it since.
  if (s.disk) return Status::Ok();
  auto& fs = platform::fileSystem();
  if (!fs.exists(full)) return Status::Ok();
  Status status;
  s.disk = fs.open(full, platform::OpenMode::kReadWrite, &status);
  s.disk_writable = s.disk != nullptr;
  if (!s.disk) s.disk = fs.open(full, platform::OpenMode::kRead, &status);
  if (!s.disk) return withName(s.name, status);
  return Status::Ok();
}

Status readBase(FileState& s, uint64_t from, uint64_t to, uint8_t* out) {
  const size_t n = static_cast<size_t>(to - from);
  size_t got = 0;
  if (s.disk && n > 0) {
    if (Status st = s.disk->readAt(from, out, n, &got); !st) return withName(s.name, st);
  }
  std::memset(out + got, 0, n - got);
  return Status::Ok();
}

Status readView(FileState& s, uint64_t offset, uint8_t* out, size_t n) {
  const uint64_t end = offset + n;
  uint64_t pos = offset;
  while (pos < end) {
    const uint64_t page = pos / kPageSize;
    auto it = s.pages.lower_bound(page);
    if (it != s.pages.end() && it->first == page) {
      const uint64_t in_page = pos % kPageSize;
      const uint64_t take = std::min(kPageSize - in_page, end - pos);
      std::memcpy(out + (pos - offset), it->second.data() + in_page, take);
      pos += take;
      continue;
    }
    // A run of pages without images: from the base, up to the next image.
    const uint64_t run_end = it == s.pages.end() ? end : std::min(end, it->first * kPageSize);
    const uint64_t base_end = std::clamp(s.base_limit, pos, run_end);
    if (Status st = readBase(s, pos, base_end, out + (pos - offset)); !st) return st;
    std::memset(out + (base_end - offset), 0, run_end - base_end);
    pos = run_end;
  }
  return Status::Ok();
}

namespace {

// The image of page `page`, made from the base when missing (unless the caller overwrites it
// whole).
Status pageImage(FileState& s, uint64_t page, bool whole, std::vector<uint8_t>** image) {
  auto it = s.pages.find(page);
  if (it == s.pages.end()) {
    std::vector<uint8_t> fresh(kPageSize, 0);
    const uint64_t start = page * kPageSize;
    if (!whole && start < s.base_limit) {
      const uint64_t stop = std::min(start + kPageSize, s.base_limit);
      if (Status st = readBase(s, start, stop, fresh.data()); !st) return st;
    }
    it = s.pages.emplace(page, std::move(fresh)).first;
  }
  *image = &it->second;
  return Status::Ok();
}

}  // namespace

Status writeView(FileState& s, uint64_t offset, const uint8_t* data, size_t n) {
  const uint64_t end = offset + n;
  uint64_t pos = offset;
  while (pos < end) {
    const uint64_t page = pos / kPageSize;
    const uint64_t in_page = pos % kPageSize;
    const uint64_t take = std::min(kPageSize - in_page, end - pos);
    std::vector<uint8_t>* image = nullptr;
    if (Status st = pageImage(s, page, take == kPageSize, &image); !st) return st;
    std::memcpy(image->data() + in_page, data + (pos - offset), take);
    pos += take;
  }
  s.size = std::max(s.size, end);
  return Status::Ok();
}

void truncateView(FileState& s, uint64_t bytes) {
  if (bytes < s.size) {
    const uint64_t first_gone = (bytes + kPageSize - 1) / kPageSize;
    s.pages.erase(s.pages.lower_bound(first_gone), s.pages.end());
    if (bytes % kPageSize != 0) {
      auto it = s.pages.find(bytes / kPageSize);
      if (it != s.pages.end()) {
        std::fill(it->second.begin() + static_cast<long>(bytes % kPageSize), it->second.end(), 0);
      }
    }
    s.base_limit = std::min(s.base_limit, bytes);
  }
  s.size = bytes;
}

Status writeOut(FileState& s, const std::string& full, bool final) {
  if (!s.exists) return Status::Ok();  // removed at commit
  Status status;
  if (!s.disk) {
    s.disk = platform::fileSystem().open(full, platform::OpenMode::kTruncate, &status);
    if (!s.disk) return withName(s.name, status);
    s.disk_writable = true;
    s.disk_size = 0;
  }
  if (s.disk_size > s.base_limit) {
    if (status = s.disk->truncate(s.base_limit); !status) return withName(s.name, status);
    s.disk_size = s.base_limit;
  }
  // Neighbouring page images go out in one write.
  std::vector<uint8_t> run;
  uint64_t run_start = 0;
  auto flush = [&]() {
    Status st = run.empty() ? Status::Ok() : s.disk->writeAt(run_start, run.data(), run.size());
    if (st) s.disk_size = std::max(s.disk_size, run_start + run.size());
    run.clear();
    return st;
  };
  for (const auto& [page, image] : s.pages) {
    const uint64_t start = page * kPageSize;
    const uint64_t len = std::min(kPageSize, s.size - start);
    if (!run.empty() && (run_start + run.size() != start || run.size() >= kCopyChunk)) {
      if (status = flush(); !status) return withName(s.name, status);
    }
    if (run.empty()) run_start = start;
    run.insert(run.end(), image.begin(), image.begin() + static_cast<long>(len));
  }
  if (status = flush(); !status) return withName(s.name, status);
  if (final && s.disk_size != s.size) {
    if (status = s.disk->truncate(s.size); !status) return withName(s.name, status);
    s.disk_size = s.size;
  }
  s.pages.clear();
  s.base_limit = s.disk_size;
  return Status::Ok();
}

void resetView(FileState& s) {
  // A file changed in place, or made, keeps its handle: the next unit finds it open (until
  // another program's commit drops every handle).
  if (s.touched && !s.exists) s.disk.reset();
  s.touched = false;
  s.started = false;
  s.pages.clear();
  s.journaled.clear();
}

}  // namespace storage
