// The time a key press is given: the earliest trustworthy bound on when it happened.
//
// A press happened no later than the moment the host read it, no later than the
// X server's stamp on it + 1 ms (the server stamps in whole ms of CLOCK_MONOTONIC,
// wrapping at 2^32), and at the kernel's stamp on it where an input device is read
// directly (evdev, CLOCK_MONOTONIC in us). Each press is timed by the earliest of
// the bounds it has, so a host that reads late adds nothing and a prompt host does
// not take on the X stamp's rounding.
//
// A bound is trusted only where it can be: the X server's clock must have been
// found to be this machine's CLOCK_MONOTONIC (x_clock_is_monotonic), and an X stamp
// later than the read cannot be one: it shows the server's clock is another, and X
// stamps are not used again. A kernel stamp counts only when it lies at or before
// the press's other bounds and not long before them (evdev_keys.hpp pairs them).
// All times here are CLOCK_MONOTONIC ns.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

namespace host {

enum class StampSource { kRead, kXServer, kKernel };
// "read time", "X server", "kernel".
const char* stamp_source_name(StampSource s);

// The X server's 32-bit ms stamp as CLOCK_MONOTONIC ms, placed in the 2^32 ms
// cycle that holds `near_ms` (within 2^31 ms either side).
int64_t unwrap_x_ms(uint32_t x_ms, int64_t near_ms);

// One look at the X server's clock: a change the server stamped `server_ms`, asked
// at `before_ns` and answered at `after_ns` (CLOCK_MONOTONIC).
struct XClockProbe {
  int64_t before_ns = 0;
  int64_t after_ns = 0;
  uint32_t server_ms = 0;
};
// True when every probe's stamp lies within the whole ms from before to after: the
// server's clock is CLOCK_MONOTONIC truncated to ms. REQUIRES: at least one probe.
bool x_clock_is_monotonic(std::span<const XClockProbe> probes);

// Which bounds a press is timed by: the earliest (the rule) or the read time alone
// (for comparison in measurements).
enum class KeyRule { kEarliestStamp, kReadTime };

struct KeyStamp {
  int64_t at_ns = 0;
  StampSource source = StampSource::kRead;
};

class KeyStamper {
 public:
  // A kernel stamp belongs to a press only when it is at most this much older than
  // the press's other bounds; X stamps further back than kStaleX are not used.
  static constexpr int64_t kKernelPairing_ns = 100'000'000;
  static constexpr int64_t kStaleX_ns = 1'000'000'000;

  void set_rule(KeyRule r) { rule_ = r; }
  KeyRule rule() const { return rule_; }
  // Whether X stamps may be used (the server's clock was checked).
  void trust_x(bool on) { x_trusted_ = on; }
  bool x_trusted() const { return x_trusted_; }

  // The X bound of a press read at `read_ns` with the server's stamp `x_ms`: the
  // stamp + 1 ms, or none when X stamps are not trusted or this one is stale. A
  // stamp after the read's ms withdraws the trust.
  std::optional<int64_t> x_bound(int64_t read_ns, std::optional<uint32_t> x_ms);

  // The press's time from its read time, its X bound and its kernel stamp (each
  // optional but the read). Under kReadTime, the read time.
  KeyStamp choose(int64_t read_ns, std::optional<int64_t> x_bound_ns, std::optional<int64_t> kernel_ns);

 private:
  KeyRule rule_ = KeyRule::kEarliestStamp;
  bool x_trusted_ = false;
};

}  // namespace host
