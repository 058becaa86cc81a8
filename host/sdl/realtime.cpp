/*
 * Provides a timeline that starts at zero when a MonotonicClock is built, and a wait on it for a
 * deadline or input. The wait blocks in ppoll until shortly before the deadline and then turns in
 * a busy loop, so that a late wake-up by the kernel need not overshoot it.
 */
#include "host/sdl/realtime.hpp"

#include <errno.h>
#include <poll.h>

#include <vector>

namespace host {

int64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

namespace {

timespec span_of(pc98::Duration d) {
  const int64_t ns = d.count_ns() < 0 ? 0 : d.count_ns();
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

MonotonicClock::MonotonicClock() : origin_ns_(monotonic_ns()) {}

pc98::Time MonotonicClock::now() const { return pc98::Time::from_ns(monotonic_ns() - origin_ns_); }

pc98::Time MonotonicClock::at(const timespec& ts) const {
  return pc98::Time::from_ns(static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec - origin_ns_);
}

timespec MonotonicClock::to_timespec(pc98::Time t) const {
  const int64_t ns = t.ns() + origin_ns_;
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// False means the deadline has come; it is tested first, so it wins over input already waiting.
// True only tells the caller to look: a descriptor is ready, a slice has passed or ppoll failed,
// as when a signal interrupts it.
bool DeadlineSleeper::sleep_until(pc98::Time deadline, std::span<const int> fds, bool sliced) {
  std::vector<pollfd> pfds;
  pfds.reserve(fds.size());
  for (int fd : fds) pfds.push_back(pollfd{fd, POLLIN, 0});
  const pc98::Duration spin = policy.spin;
  for (;;) {
    const pc98::Time t = clock_.now();
    if (t >= deadline) return false;
    if (!deadline.is_never() && deadline - t <= spin) {
      // The spin: the descriptors are looked at without blocking; when sliced, the
      // caller looks for its input between the turns.
      if (!pfds.empty() && poll(pfds.data(), pfds.size(), 0) > 0) return true;
      if (sliced) return true;
      continue;
    }
    timespec ts;
    const timespec* timeout = nullptr;
    if (!deadline.is_never()) {
      // With 10 ms left, a spin of 1 ms and a slice of 2 ms, this blocks for 2 ms when sliced and
      // 9 ms otherwise.
      pc98::Duration d = deadline - t - spin;
      if (sliced && d > policy.slice) d = policy.slice;
      ts = span_of(d);
      timeout = &ts;
    } else if (sliced) {
      ts = span_of(policy.slice);
      timeout = &ts;
    }
    const int r = ppoll(pfds.data(), pfds.size(), timeout, nullptr);
    if (r != 0 || sliced) return true;
  }
}

}  // namespace host
