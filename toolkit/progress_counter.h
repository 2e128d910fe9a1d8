// A running count shown while a long pass works (records loaded, records left to write).
//
// Drawing the count for every record would cost more than the pass itself, and a person reads
// no more than a few changes a second. So the count is drawn, and the screen brought to the
// terminal, at most every kIntervalMs (the clock is looked at once every kCheckEvery values);
// finish() draws the last value given, so what is left on the screen when the pass ends (and
// what a screen file or a key read sees) is what drawing every value would have left.
//
//   toolkit::ProgressCounter progress([](uint32_t n) { ...draw n... });
//   for (...) progress.show(n);
//   progress.finish();
#pragma once

#include <cstdint>
#include <functional>

namespace toolkit {

class ProgressCounter {
 public:
  static constexpr long long kIntervalMs = 100;
  static constexpr uint32_t kCheckEvery = 1024;

  explicit ProgressCounter(std::function<void(uint32_t)> draw) : draw_(std::move(draw)) {}
  ProgressCounter(const ProgressCounter&) = delete;
  ProgressCounter& operator=(const ProgressCounter&) = delete;

  void show(uint32_t value) {
    pending_ = value;
    has_pending_ = true;
    if (drawn_once_ && ++since_check_ < kCheckEvery) return;
    since_check_ = 0;
    drawIfDue();
  }

  // Draws the last value given, if it is not on the screen yet.
  void finish();

 private:
  void drawIfDue();

  std::function<void(uint32_t)> draw_;
  uint32_t pending_ = 0;
  bool has_pending_ = false;
  bool drawn_once_ = false;
  uint32_t since_check_ = 0;
  long long drawn_at_ = 0;
};

}  // namespace toolkit
