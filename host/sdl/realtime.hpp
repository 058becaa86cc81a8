// Real time for the live host: the machine's timeline is CLOCK_MONOTONIC since the
// clock was made, and waits end on a deadline of that timeline, sleeping in the
// kernel first and spinning only through the last short stretch for precision. A
// wait never spins longer than that, so that a thread at real-time priority leaves
// the CPU to the X server and the audio thread on a machine with one or two cores.
#pragma once
#include <time.h>

#include <span>

#include "pc98/time.hpp"

namespace host {

// CLOCK_MONOTONIC now, in nanoseconds.
int64_t monotonic_ns();

class MonotonicClock {
 public:
  MonotonicClock();
  pc98::Time now() const;
  // A CLOCK_MONOTONIC reading as a time of the timeline.
  pc98::Time at(const timespec& ts) const;
  // The CLOCK_MONOTONIC reading at which the timeline reaches t.
  timespec to_timespec(pc98::Time t) const;

 private:
  int64_t origin_ns_;
};

struct SleepPolicy {
  // Before the deadline the kernel wait ends this much early; the rest is spun,
  // looking at the descriptors without blocking.
  pc98::Duration spin = pc98::Duration::us(250);
  // When there is no descriptor to wake on, the kernel wait is cut into slices
  // this long, so the caller can look for input between them.
  pc98::Duration slice = pc98::Duration::us(250);
};

class DeadlineSleeper {
 public:
  explicit DeadlineSleeper(const MonotonicClock& clock) : clock_(clock) {}

  // Waits until clock.now() >= deadline (Time::never(): only input ends it) or one
  // of `fds` is readable or a signal arrives. Returns true when it returned early
  // (readable descriptor, signal, or, when `sliced`, the end of a slice or of a turn
  // of the spin), false when the deadline was reached.
  bool sleep_until(pc98::Time deadline, std::span<const int> fds, bool sliced);

  SleepPolicy policy;

 private:
  const MonotonicClock& clock_;
};

}  // namespace host
