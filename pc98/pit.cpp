/*
 * Models the timer's counters without stepping them: a counter keeps its count and load time, and
 * its value or next tick is worked out from the time passed in. Loading counter 0 sets a schedule,
 * which the machine then moves on with irq_fired() for a delivered tick or fire_until() for a run
 * of ignored ones. Counter 1 yields a pitch for the observer.
 */
#include "pc98/pit.hpp"

namespace pc98 {

namespace {
constexpr int64_t kNsPerSecond = 1000000000;

}  // namespace

// Reads four decimal digits, so 0250h gives 250. Zero stands for 10000, which also keeps the count
// fit to divide by.
uint32_t Pit::from_bcd(uint16_t raw) {
  uint32_t v = 0;
  for (int shift = 12; shift >= 0; shift -= 4) v = v * 10 + ((raw >> shift) & 0xF) % 10;
  return v == 0 ? 10000 : v;
}

Pit::Pit(uint32_t clock_hz, PitObserver& observer) : clock_hz_(clock_hz), observer_(observer) {}

void Pit::write(uint16_t port, uint8_t value, Time now) {
  if (port == 0x77) {
    write_control(value, now);
    return;
  }
  if (port != 0x71 && port != 0x73 && port != 0x75) return;
  write_counter((port - 0x71) / 2, value, now);
}

void Pit::latch(int sel, Time now) {
  Counter& c = c_[sel];
  // A second latch before the first is read out is ignored, so both bytes come from the same
  // moment.
  if (!c.latched) {
    c.latched = true;
    c.latch = current_value(sel, now);
    c.read_high_next = false;
  }
}

void Pit::report_tone() {
  const CounterState& c = c_[1].state;
  bool runs = c.loaded && (c.mode == 2 || c.mode == 3);
  observer_.tone_changed(runs ? static_cast<double>(clock_hz_) / c.count : 0.0);
}

uint8_t Pit::read(uint16_t port, Time now) {
  if (port != 0x71 && port != 0x73 && port != 0x75) return 0xFF;
  int i = (port - 0x71) / 2;
  Counter& c = c_[i];
  uint16_t v = c.latched ? c.latch : current_value(i, now);
  uint8_t out;
  switch (c.state.access) {
    case 1: out = static_cast<uint8_t>(v); c.latched = false; break;
    case 2: out = static_cast<uint8_t>(v >> 8); c.latched = false; break;
    default:
      out = c.read_high_next ? static_cast<uint8_t>(v >> 8) : static_cast<uint8_t>(v);
      // In low-then-high access the latch is let go only after the high byte.
      if (c.read_high_next) c.latched = false;
      c.read_high_next = !c.read_high_next;
  }
  return out;
}

Time Pit::periodic_tick(int64_t k) const {
  const Counter& c = c_[0];
  if (period_ns_ > 0) return c.loaded_at + Duration::ns(k * period_ns_);
  // Counted from the load time, not from the previous tick, so rounding does not add up: 1000
  // counts at 1996800 Hz put tick 1 at 500801 ns and tick 100 at 50080128 ns.
  __int128 ns = static_cast<__int128>(k) * c.state.count * kNsPerSecond / clock_hz_;
  return c.loaded_at + Duration::ns(static_cast<int64_t>(ns));
}

void Pit::schedule_counter0() {
  const Counter& c = c_[0];
  if (!c.state.loaded) {
    set_next_irq(Time::never());
    return;
  }
  switch (c.state.mode) {
    case 0: {
      // Terminal count, then the interrupt response: a whole millisecond, rounded up.
      // The program reloads one count at every tick: the division is done once.
      if (c.state.count != oneshot_count_) {
        oneshot_count_ = c.state.count;
        // 2000 counts at 1996800 Hz last just over 1 ms and so give 2 ms.
        oneshot_ms_ = (static_cast<int64_t>(c.state.count) * 1000 + clock_hz_ - 1) / clock_hz_;
      }
      set_next_irq(c.loaded_at + Duration::ms(oneshot_ms_));
      break;
    }
    case 2:
    case 3: {
      // A whole number of nanoseconds (19968 or 24576 counts: 10 ms) needs no
      // 128-bit arithmetic at every tick.
      if (c.state.count != period_count_) {
        period_count_ = c.state.count;
        int64_t scaled = static_cast<int64_t>(c.state.count) * kNsPerSecond;
        period_ns_ = scaled % clock_hz_ == 0 ? scaled / clock_hz_ : 0;
      }
      tick_index_ = 1;
      set_next_irq(periodic_tick(1));
      break;
    }
    default:
      set_next_irq(Time::never());
  }
}

Time Pit::irq_fired() {
  uint8_t mode = c_[0].state.mode;
  if (mode == 2 || mode == 3) {
    ++tick_index_;
    next_irq_ = periodic_tick(tick_index_);
  } else {
    // A one-shot count stays silent until it is loaded again.
    next_irq_ = Time::never();
  }
  return next_irq_;
}

Time Pit::fire_until(Time t) {
  if (next_irq_ > t) return next_irq_;
  uint8_t mode = c_[0].state.mode;
  if (mode != 2 && mode != 3) {
    next_irq_ = Time::never();
    return next_irq_;
  }
  const Counter& c = c_[0];
  __int128 span = static_cast<__int128>((t - c.loaded_at).count_ns()) * clock_hz_;
  // Jumps to the last tick not after t by division; the loops below correct for rounding. With a
  // 10 ms period loaded at 0 and t at 35 ms, k is 3 and the next tick falls at 40 ms.
  int64_t k = static_cast<int64_t>(span / (static_cast<__int128>(c.state.count) * kNsPerSecond));
  if (k < tick_index_) k = tick_index_;
  while (periodic_tick(k + 1) <= t) ++k;
  while (k > tick_index_ && periodic_tick(k) > t) --k;
  tick_index_ = k + 1;
  next_irq_ = periodic_tick(tick_index_);
  return next_irq_;
}

uint16_t Pit::current_value(int i, Time now) const {
  const Counter& c = c_[i];
  if (!c.state.loaded) return static_cast<uint16_t>(c.state.count);
  int64_t elapsed = static_cast<int64_t>(
      static_cast<__int128>((now - c.loaded_at).count_ns()) * clock_hz_ / kNsPerSecond);
  // Mode 0 runs on through zero, so 101 clocks after loading 100 it reads FFFFh. The other modes
  // start over: 250 clocks into a count of 100 reads 50.
  if (c.state.mode == 0) return static_cast<uint16_t>(c.state.count - static_cast<uint32_t>(elapsed));
  return static_cast<uint16_t>(c.state.count - static_cast<uint32_t>(elapsed % c.state.count));
}

}  // namespace pc98
