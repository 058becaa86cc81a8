#include "host/sdl/key_stamp.hpp"

namespace host {

const char* stamp_source_name(StampSource s) {
  switch (s) {
    case StampSource::kRead: return "read time";
    case StampSource::kXServer: return "X server";
    case StampSource::kKernel: return "kernel";
  }
  return "";
}

int64_t unwrap_x_ms(uint32_t x_ms, int64_t near_ms) {
  // The signed 32-bit distance from the stamp to near_ms's low 32 bits.
  const auto back = static_cast<int32_t>(static_cast<uint32_t>(near_ms) - x_ms);
  return near_ms - back;
}

bool x_clock_is_monotonic(std::span<const XClockProbe> probes) {
  for (const XClockProbe& p : probes) {
    const int64_t ms = unwrap_x_ms(p.server_ms, p.before_ns / 1'000'000);
    if (ms < p.before_ns / 1'000'000 || ms > p.after_ns / 1'000'000) return false;
  }
  return !probes.empty();
}

std::optional<int64_t> KeyStamper::x_bound(int64_t read_ns, std::optional<uint32_t> x_ms) {
  if (!x_ms || !x_trusted_) return std::nullopt;
  const int64_t read_ms = read_ns / 1'000'000;
  const int64_t ms = unwrap_x_ms(*x_ms, read_ms);
  if (ms > read_ms) {
    x_trusted_ = false;
    return std::nullopt;
  }
  const int64_t bound = (ms + 1) * 1'000'000;
  if (bound < read_ns - kStaleX_ns) return std::nullopt;
  return bound;
}

KeyStamp KeyStamper::choose(int64_t read_ns, std::optional<int64_t> x_bound_ns, std::optional<int64_t> kernel_ns) {
  KeyStamp s{read_ns, StampSource::kRead};
  if (rule_ == KeyRule::kReadTime) return s;
  if (x_bound_ns && *x_bound_ns < s.at_ns) s = {*x_bound_ns, StampSource::kXServer};
  // The kernel stamps the press itself, before the X server sees it: never after
  // the upper bounds, unless it belongs to another press.
  if (kernel_ns && *kernel_ns <= s.at_ns && *kernel_ns >= s.at_ns - kKernelPairing_ns)
    s = {*kernel_ns, StampSource::kKernel};
  return s;
}

}  // namespace host
