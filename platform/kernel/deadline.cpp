/*
 * Turns the time a Deadline has left into a millisecond count for poll and other int time-outs.
 */
#include "deadline.h"

#include <climits>

namespace platform {

int Deadline::remaining_ms() const {
  // A deadline that never ends gives -1, which poll takes as no time limit.
  if (end_ == Clock::time_point::max()) return -1;
  const auto left = end_ - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // Rounded up, so 0.3 ms left gives 1 rather than a 0 that would make poll return at once; capped
  // at INT_MAX.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace platform
