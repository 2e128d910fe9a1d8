// Large buffers: what a container keeps through growth across the size where its storage moves
// from the heap to mappings of its own, what is given back and taken again, and many threads at
// once (the import reads on one thread while it writes on another).
#include "platform/large_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using platform::LargeBytes;

TEST(LargeMemory, AContainerKeepsItsBytesAsItGrowsAndShrinksAcrossEverySize) {
  LargeBytes bytes;
  for (size_t i = 0; i < (size_t{5} << 20) + 7; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
  for (size_t i = 0; i < bytes.size(); i += 4093) {
    ASSERT_EQ(bytes[i], static_cast<uint8_t>(i * 7)) << i;
  }
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes.data()) % 4096, 0u);
  bytes.resize(1000);
  bytes.shrink_to_fit();  // back to the heap
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], static_cast<uint8_t>(i * 7));
}

TEST(LargeMemory, BuffersGivenBackAreTakenAgainOrLetGoAndNeverShared) {
  // More than are kept, of sizes that round to the same and to other mappings; each filled with
  // its own byte and checked before it goes back: a buffer handed out twice shows here.
  std::vector<std::pair<void*, size_t>> held;
  const size_t sizes[] = {platform::kLargeFrom, size_t{2} << 20, (size_t{2} << 20) + 1,
                          size_t{3} << 20, platform::kLargeKept + 1, 100};
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 24; ++k) {
      const size_t n = sizes[k % 6];
      auto* p = static_cast<uint8_t*>(platform::takeLarge(n));
      std::fill(p, p + n, static_cast<uint8_t>(k));
      held.emplace_back(p, n);
    }
    for (size_t k = 0; k < held.size(); ++k) {
      auto* p = static_cast<uint8_t*>(held[k].first);
      ASSERT_EQ(p[0], static_cast<uint8_t>(k)) << k;
      ASSERT_EQ(p[held[k].second - 1], static_cast<uint8_t>(k)) << k;
      platform::giveLarge(p, held[k].second);
    }
    held.clear();
  }
}

TEST(LargeMemory, ThreadsTakeAndGiveBackAtOnce) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        LargeBytes bytes(platform::kLargeFrom + size_t(i % 3) * (size_t{1} << 20),
                         static_cast<uint8_t>(t));
        ASSERT_EQ(bytes.back(), static_cast<uint8_t>(t));
      }
    });
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace
