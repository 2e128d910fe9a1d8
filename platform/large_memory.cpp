/*
 * Splits buffers by size: small ones come from the heap, large ones are anonymous mappings, and
 * freed mappings wait in one mutex-guarded list for reuse. Taking and giving back each pick their
 * branch from the byte count alone, so a different count on return could reach the wrong release
 * call. Both sides round the count to the same span, and a kept mapping is reused only when its
 * span matches exactly.
 */
#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>

namespace platform {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Under the address sanitizer every buffer comes from the heap, where its bounds are checked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapped = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapped = false;
#else
constexpr bool kMapped = true;
#endif
#else
constexpr bool kMapped = true;
#endif

// Rounds up to whole 2 MB pages: 256 KB becomes 2 MB, and 2 MB plus one byte becomes 4 MB.
size_t spanOf(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// The mappings given back and kept, newest last.
struct Kept {
  std::mutex mutex;
  struct Mapping {
    void* at;
    size_t span;
  };
  static constexpr size_t kMost = 32;
  Mapping mappings[kMost];
  size_t count = 0;
  // The sum of the kept spans; giveLarge holds it to kLargeKept at most.
  size_t bytes = 0;
};

Kept& kept() {
  static Kept* k = new Kept;  // never destroyed: buffers may be given back during exit
  return *k;
}

// Maps 2 MB more than needed so that an aligned start must fall inside, then unmaps the excess on
// either side. If the kernel's address lies 1 MB past a boundary, 1 MB goes in front and 1 MB
// behind.
void* mapAligned(size_t span) {
  void* raw = ::mmap(nullptr, span + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const uintptr_t end = start + span + kHugePage;
  if (end > aligned + span) ::munmap(reinterpret_cast<void*>(aligned + span), end - aligned - span);
  void* memory = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  ::madvise(memory, span, MADV_HUGEPAGE);  // a hint: without it the mapping is a plain one
#endif
  return memory;
}

}  // namespace

void* takeLarge(size_t bytes) {
  if (bytes < kLargeFrom) return ::operator new(bytes);
  if (!kMapped) return ::operator new(bytes, std::align_val_t{4096});
  const size_t span = spanOf(bytes);
  {
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    for (size_t i = k.count; i-- > 0;) {
      if (k.mappings[i].span != span) continue;
      void* memory = k.mappings[i].at;
      // Closing the gap keeps the list in order of age, which giveLarge relies on when it evicts
      // from index 0.
      for (size_t j = i + 1; j < k.count; ++j) k.mappings[j - 1] = k.mappings[j];
      --k.count;
      k.bytes -= span;
      return memory;
    }
  }
  return mapAligned(span);
}

void giveLarge(void* memory, size_t bytes) noexcept {
  if (memory == nullptr) return;
  if (bytes < kLargeFrom) {
    ::operator delete(memory);
    return;
  }
  if (!kMapped) {
    ::operator delete(memory, std::align_val_t{4096});
    return;
  }
  const size_t span = spanOf(bytes);
  // A larger span would not fit even in an emptied list. With this check the eviction loop always
  // ends with room: after eight kept mappings of 2 MB, a ninth pushes out the oldest.
  if (span <= kLargeKept) {
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    // Room is made by letting the oldest go.
    while (k.count > 0 && (k.count == Kept::kMost || k.bytes + span > kLargeKept)) {
      ::munmap(k.mappings[0].at, k.mappings[0].span);
      k.bytes -= k.mappings[0].span;
      for (size_t j = 1; j < k.count; ++j) k.mappings[j - 1] = k.mappings[j];
      --k.count;
    }
    k.mappings[k.count++] = {memory, span};
    k.bytes += span;
    return;
  }
  ::munmap(memory, span);
}

}  // namespace platform
