// Real time for the live host: the machine's timeline is CLOCK_MONOTONIC since the
// clock was made, and waits end on a deadline of that timeline, sleeping in the
// kernel first and spinning through the last short stretch for precision (all of a
// short wait).
#pragma once
#include <time.h>

#include <span>

#include "pc98/time.hpp"

namespace host {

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
  pc98::Duration spin = pc98::Duration::us(300);
  // A wait that starts this close to its deadline is spun all through: the 1 ms
  // ticks of a response measurement, where a sleeping thread may wake late (and a
  // key arriving meanwhile would be seen late)...
  pc98::Duration spin_whole = pc98::Duration::us(1500);
  // ...unless the CPU is contended: a spin that lost the CPU for longer than
  // `preempted` makes every wait sleep first for the next `contended_for`, since a
  // sleeping thread that is woken gets the CPU back sooner than a spinning one.
  pc98::Duration preempted = pc98::Duration::us(300);
  pc98::Duration contended_for = pc98::Duration::ms(2000);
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
  // Whether waits are sleeping first because the CPU was found contended.
  bool contended() const { return clock_.now() < calm_from_; }

  SleepPolicy policy;

 private:
  const MonotonicClock& clock_;
  pc98::Time calm_from_;
};

}  // namespace host
