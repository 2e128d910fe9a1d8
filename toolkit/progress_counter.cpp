#include "toolkit/progress_counter.h"

#include "platform/clock.h"
#include "platform/screen.h"

namespace toolkit {

void ProgressCounter::drawIfDue() {
  const long long now = platform::monotonicMs();
  if (drawn_once_ && now - drawn_at_ < kIntervalMs) return;
  draw_(pending_);
  has_pending_ = false;
  drawn_once_ = true;
  drawn_at_ = now;
  platform::flush();  // the count reaches the terminal now, not at the next key read
}

void ProgressCounter::finish() {
  if (!has_pending_) return;
  draw_(pending_);
  has_pending_ = false;
}

}  // namespace toolkit
