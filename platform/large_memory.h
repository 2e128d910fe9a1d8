// Memory for the large buffers of a pass over a file: the page images of a unit, a pass's
// blocks, a whole file read at once. A buffer of kLargeFrom bytes or more is a mapping of its own,
// aligned to 2 MB and marked for huge pages, so the kernel may back it with one 2 MB page
// instead of 512 small ones: one fault and one clearing where there were 512 (a pass over a
// 22 MB item master touched about 40 MB of fresh memory, a quarter of its processor time).
// A freed mapping is kept for the next buffer of the same size, up to kLargeKept bytes in all,
// so a pass that frees a block and takes one again reuses memory it has already touched.
// Smaller buffers come from the usual heap. Where the kernel gives no huge pages, the mappings
// are plain ones.
#pragma once

#include <cstddef>
#include <vector>

namespace platform {

inline constexpr size_t kLargeFrom = size_t{256} << 10;
inline constexpr size_t kLargeKept = size_t{16} << 20;

// At least `bytes` bytes (bytes >= 1), aligned for any type and, from kLargeFrom bytes, to
// 4096. Throws std::bad_alloc when there is no memory.
void* takeLarge(size_t bytes);
// Gives back what takeLarge(bytes) returned, with the same `bytes`.
void giveLarge(void* memory, size_t bytes) noexcept;

// An allocator for containers whose storage may be large.
template <class T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}  // NOLINT: converting, as allocators are
  T* allocate(size_t n) { return static_cast<T*>(takeLarge(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { giveLarge(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;
using LargeBytes = LargeVector<unsigned char>;

}  // namespace platform
