// Things handed from one thread to another in the order they were put, a few at a time: work
// read or made on a thread of its own while the taking thread does the rest.
//
//   HandOver<Block> blocks(4);
//   std::thread making([&] { while (...) if (!blocks.put(next())) break; blocks.close(); });
//   for (Block b; blocks.take(&b);) use(b);   // blocks.stop() to want no more
//   making.join();
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace toolkit {

template <typename T>
class HandOver {
 public:
  // At most `depth` things wait to be taken; put() waits for room beyond that.
  explicit HandOver(size_t depth) : depth_(depth) {}

  // Hands `thing` over; false, and nothing handed, once the taker has stopped.
  bool put(T thing) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return queue_.size() < depth_ || stopped_; });
    if (stopped_) return false;
    queue_.push_back(std::move(thing));
    ready_.notify_one();
    return true;
  }
  // Nothing more will be put.
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }
  // The next thing into *thing, waiting for it; false once it is closed and all was taken.
  bool take(T* thing) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return !queue_.empty() || closed_; });
    if (queue_.empty()) return false;
    *thing = std::move(queue_.front());
    queue_.pop_front();
    room_.notify_one();
    return true;
  }
  // The taker wants no more: every put() from now on (and one waiting) is refused.
  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    room_.notify_all();
  }
  // Whether stop() was called, without a lock: for a maker to look at between its things.
  bool stopped() const { return stopped_; }

 private:
  const size_t depth_;
  std::mutex mutex_;
  std::condition_variable room_, ready_;
  std::deque<T> queue_;
  bool closed_ = false;
  std::atomic<bool> stopped_ = false;
};

}  // namespace toolkit
