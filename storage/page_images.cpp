// Page images of a unit of work: reading through them, changing them, writing them out.
#include "storage/page_images.h"

#include <algorithm>
#include <cstring>

#include "platform/large_memory.h"
#include "storage/directory_names.h"

namespace storage {

using platform::Status;

PagePool::~PagePool() {
  for (size_t i = 0; i < blocks_.size(); ++i) platform::giveLarge(blocks_[i], blockBytes(i));
}

uint8_t* PagePool::take() {
  if (!free_.empty()) {
    uint8_t* page = free_.back();
    free_.pop_back();
    return page;
  }
  if (blocks_.empty() || carved_ == blockBytes(blocks_.size() - 1) / kPageSize) {
    blocks_.push_back(static_cast<uint8_t*>(platform::takeLarge(blockBytes(blocks_.size()))));
    carved_ = 0;
  }
  return blocks_.back() + kPageSize * carved_++;
}

void PagePool::trim() {
  recent_file = nullptr;
  recent = {};
  if (blocks_.size() <= 1) return;
  const size_t pages = kFirstBlockPages + (blocks_.size() - 1) * kPoolBlockPages;
  if (free_.size() + kPoolBlockPages - carved_ != pages) return;
  for (size_t i = 1; i < blocks_.size(); ++i) platform::giveLarge(blocks_[i], blockBytes(i));
  blocks_.resize(1);
  free_.clear();
  carved_ = 0;
}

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
      std::memcpy(out + (pos - offset), it->second + in_page, take);
      pos += take;
      continue;
    }
    // A run of pages without images: from the base, up to the next image.
    const uint64_t run_end = it == s.pages.end() ? end : std::min(end, it->first * kPageSize);
    const uint64_t base_end = std::clamp(s.base_limit, pos, run_end);
    if (Status st = readBase(s, pos, base_end, out + (pos - offset)); !st) return st;
    s.keepRecent(pos, out + (pos - offset), static_cast<size_t>(base_end - pos));
    std::memset(out + (base_end - offset), 0, run_end - base_end);
    pos = run_end;
  }
  return Status::Ok();
}

namespace {

// The image of page `page`, made from the base when missing (unless the caller overwrites it
// whole). A page of the file as the unit found it has its original bytes journaled as its image
// is made, when they are at hand (read for the image, or in the recent read): the spill that
// writes the image out then reads nothing again.
Status pageImage(FileState& s, uint64_t page, bool whole, uint8_t** image) {
  auto it = s.pages.lower_bound(page);
  if (it == s.pages.end() || it->first != page) {
    uint8_t* fresh = s.pool->take();
    const uint64_t start = page * kPageSize;
    uint64_t stop = start;
    if (!whole && start < s.base_limit) {
      stop = std::min(start + kPageSize, s.base_limit);
      if (const uint8_t* kept = s.recentBytes(start, stop)) {
        std::memcpy(fresh, kept, stop - start);
      } else if (Status st = readBase(s, start, stop, fresh); !st) {
        s.pool->give(fresh);
        return st;
      }
    }
    if (!whole) std::memset(fresh + (stop - start), 0, kPageSize - (stop - start));
    // Below base_limit and not journaled, the disk holds the page as the unit found it.
    const uint64_t original_end = std::min(start + kPageSize, s.start_size);
    if (s.existed && s.staged.empty() && start < original_end && original_end <= s.base_limit &&
        !s.journaled.contains(page) && !s.defersOriginals()) {
      const uint8_t* original = whole ? s.recentBytes(start, original_end) : fresh;
      if (original) {
        s.keepOriginal(start, original, static_cast<size_t>(original_end - start));
        s.journaled.add(page, page + 1);
      }
    }
    it = s.pages.emplace_hint(it, page, fresh);
  }
  *image = it->second;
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
    uint8_t* image = nullptr;
    if (Status st = pageImage(s, page, take == kPageSize, &image); !st) return st;
    std::memcpy(image + in_page, data + (pos - offset), take);
    pos += take;
  }
  s.size = std::max(s.size, end);
  return Status::Ok();
}

void truncateView(FileState& s, uint64_t bytes) {
  if (bytes < s.size) {
    const uint64_t first_gone = (bytes + kPageSize - 1) / kPageSize;
    dropPages(s, first_gone);
    if (bytes % kPageSize != 0) {
      auto it = s.pages.find(bytes / kPageSize);
      if (it != s.pages.end()) {
        std::memset(it->second + bytes % kPageSize, 0, kPageSize - bytes % kPageSize);
      }
    }
    s.base_limit = std::min(s.base_limit, bytes);
  }
  s.size = bytes;
}

Status writeOut(FileState& s, const std::string& full, bool final) {
  if (!s.exists) return Status::Ok();  // removed at commit
  s.forgetRecent();  // the disk file changes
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
  // Neighbouring page images go out in one write: straight from the pool where they lie side by
  // side there (as the images of a pass do), else gathered into one buffer.
  platform::LargeBytes gathered;
  const uint8_t* run = nullptr;
  uint64_t run_start = 0, run_length = 0;
  auto flush = [&]() {
    if (run_length == 0) return Status::Ok();
    const uint8_t* bytes = gathered.empty() ? run : gathered.data();
    Status st = s.disk->writeAt(run_start, bytes, static_cast<size_t>(run_length));
    if (st) s.disk_size = std::max(s.disk_size, run_start + run_length);
    // Written out at a spill, a large run is on its way to the disk long before the commit
    // syncs the file.
    if (st && run_length >= kRecentRead) s.disk->startWriteBack(run_start, run_length);
    gathered.clear();
    run_length = 0;
    return st;
  };
  for (const auto& [page, image] : s.pages) {
    const uint64_t start = page * kPageSize;
    const uint64_t len = std::min(kPageSize, s.size - start);
    if (run_length > 0 && (run_start + run_length != start || run_length >= kCopyChunk)) {
      if (status = flush(); !status) return withName(s.name, status);
    }
    if (run_length == 0) {
      run = image;
      run_start = start;
    } else if (gathered.empty() && run + run_length == image) {
      // Next to the run in memory too.
    } else {
      if (gathered.empty()) {
        gathered.reserve(kCopyChunk + kPageSize);  // the most a run gathers, one buffer for all
        gathered.assign(run, run + run_length);
      }
      gathered.insert(gathered.end(), image, image + len);
    }
    run_length += len;
  }
  if (status = flush(); !status) return withName(s.name, status);
  if (final && s.disk_size != s.size) {
    if (status = s.disk->truncate(s.size); !status) return withName(s.name, status);
    s.disk_size = s.size;
  }
  dropPages(s);
  s.base_limit = s.disk_size;
  return Status::Ok();
}

void dropPages(FileState& s, uint64_t first_page) {
  const auto from = s.pages.lower_bound(first_page);
  // Given back last page first, so that they are taken again in the order they lay in: the
  // images of the next pages of a pass then lie side by side once more.
  for (auto it = s.pages.end(); it != from;) s.pool->give((--it)->second);
  s.pages.erase(from, s.pages.end());
}

void resetView(FileState& s) {
  // A file changed in place, or made, keeps its handle: the next unit finds it open (until
  // another program's commit drops every handle).
  if (s.touched && !s.exists) s.disk.reset();
  s.touched = false;
  s.started = false;
  s.staged.clear();
  s.copy_to_staged = false;
  s.forgetRecent();
  dropPages(s);
  s.journaled.clear();
}

}  // namespace storage
