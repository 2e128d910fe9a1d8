// Work done on several threads and taken in the order it was handed in: a maker puts pieces of
// work in, each worker thread turns the next piece not yet begun into its result, and the taker
// gets the results in the order the pieces were put. At most `ahead` pieces are put and not yet
// taken: a maker faster than the taker waits, so memory stays bounded.
//
//   WorkInOrder<Chunk, Parsed> work(3, 8, [](Chunk& c) { return parse(c); });
//   std::thread making([&] { while (...) if (!work.put(next())) break; work.close(); });
//   for (Parsed p; work.take(&p);) use(p);   // work.stop() to want no more
//   making.join();
//
// The work function runs on the workers alone, each piece on one of them: it shares nothing
// with the others but what it is given.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace toolkit {

template <typename In, typename Out>
class WorkInOrder {
 public:
  WorkInOrder(size_t workers, size_t ahead, std::function<Out(In&)> work)
      : ahead_(ahead < 1 ? 1 : ahead), work_(std::move(work)) {
    for (size_t i = 0; i < (workers < 1 ? 1 : workers); ++i) {
      workers_.emplace_back([this] { run(); });
    }
  }
  // Stops (when not stopped or closed and taken) and waits for the workers.
  ~WorkInOrder() {
    stop();
    for (std::thread& worker : workers_) worker.join();
  }
  WorkInOrder(const WorkInOrder&) = delete;
  WorkInOrder& operator=(const WorkInOrder&) = delete;

  // Hands a piece in, waiting for room; false, and nothing handed, once the taker has stopped.
  bool put(In piece) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return pieces_.size() < ahead_ || stopped_; });
    if (stopped_) return false;
    pieces_.push_back(Piece{std::move(piece), Out(), false});
    begin_.notify_one();
    return true;
  }
  // Nothing more will be put.
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    begin_.notify_all();
    done_.notify_all();
  }
  // The result of the next piece in order into *result, waiting for it; false once it is
  // closed and every result was taken, or once stopped.
  bool take(Out* result) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] {
      return stopped_ || (!pieces_.empty() && pieces_.front().done) ||
             (closed_ && pieces_.empty());
    });
    if (stopped_ || pieces_.empty()) return false;
    *result = std::move(pieces_.front().out);
    pieces_.pop_front();
    ++first_;
    room_.notify_one();
    return true;
  }
  // The taker wants no more: every put() from now on (and one waiting) is refused, and the
  // workers end after the piece each is on.
  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    room_.notify_all();
    begin_.notify_all();
    done_.notify_all();
  }

 private:
  struct Piece {
    In in;
    Out out;
    bool done;
  };

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      begin_.wait(lock, [&] { return stopped_ || begun_ < first_ + pieces_.size() || closed_; });
      if (stopped_) return;
      if (begun_ == first_ + pieces_.size()) return;  // closed, every piece begun
      // A piece stays where it is in the deque until it is done and taken: pieces put at the
      // back and taken at the front leave it in place.
      Piece& piece = pieces_[static_cast<size_t>(begun_ - first_)];
      ++begun_;
      lock.unlock();
      Out out = work_(piece.in);
      lock.lock();
      piece.out = std::move(out);
      piece.done = true;
      done_.notify_all();
    }
  }

  const size_t ahead_;
  const std::function<Out(In&)> work_;
  std::mutex mutex_;
  std::condition_variable room_, begin_, done_;
  std::deque<Piece> pieces_;  // put and not yet taken, in order
  uint64_t first_ = 0;        // the number of pieces_.front() (pieces taken so far)
  uint64_t begun_ = 0;        // the number of the next piece no worker has begun
  bool closed_ = false;
  bool stopped_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace toolkit
