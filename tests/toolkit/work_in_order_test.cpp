// Work done on several threads comes back in the order it was put, however long each piece
// takes; a maker never gets further ahead of the taker than allowed; a taker that stops ends the
// maker's puts and the workers.
#include "toolkit/work_in_order.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using toolkit::WorkInOrder;

TEST(WorkInOrder, ResultsComeInTheOrderPutWithTheMakerBoundedAhead) {
  for (size_t workers : {1, 3, 8}) {
    for (size_t ahead : {1, 2, 5}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, " + std::to_string(ahead) + " ahead");
      std::atomic<int> put{0}, taken{0}, most_ahead{0};
      WorkInOrder<int, int> work(workers, ahead, [](int& n) {
        // Pieces that take longer the earlier they come, so that later ones are done first.
        std::this_thread::sleep_for(std::chrono::microseconds((n % 4) * 200));
        return n * 10;
      });
      constexpr int kPieces = 60;
      std::thread making([&] {
        for (int n = 0; n < kPieces; ++n) {
          if (!work.put(n)) break;
          ++put;
        }
        work.close();
      });
      for (int result = 0; work.take(&result);) {
        EXPECT_EQ(result, taken * 10);
        ++taken;
        // Room for the next put comes only as a result is taken.
        most_ahead = std::max(most_ahead.load(), put - taken);
      }
      making.join();
      EXPECT_EQ(taken, kPieces);
      EXPECT_LE(most_ahead, static_cast<int>(ahead));
    }
  }
}

TEST(WorkInOrder, AStoppedTakerEndsTheMakerAndTheWorkers) {
  std::atomic<int> done{0};
  WorkInOrder<int, int> work(2, 3, [&](int& n) {
    ++done;
    return n;
  });
  std::atomic<bool> refused{false};
  std::thread making([&] {
    for (int n = 0;; ++n) {
      if (!work.put(n)) {
        refused = true;
        break;
      }
    }
    work.close();
  });
  int result = -1;
  ASSERT_TRUE(work.take(&result));
  EXPECT_EQ(result, 0);
  work.stop();
  making.join();  // a maker waiting for room is let go
  EXPECT_TRUE(refused);
  EXPECT_FALSE(work.take(&result));
  EXPECT_LE(done, 1 + 3);  // no more than were put: the one taken and three ahead of it
}

}  // namespace
