// i8253 interval timer. Ports: 71h counter 0 (its output is IRQ0), 73h counter 1
// (the beeper's pitch), 75h counter 2, 77h control word:
//   bits 7-6 counter select (11 is the 8254's read-back command: ignored on the 8253),
//   5-4 read/load (00 latch, 01 low, 10 high, 11 low then high), 3-1 mode (6 and 7
//   act as 2 and 3), 0 BCD (four decades; 0 is 10000).
// Sources: the bit map, the modes and the count rules follow the 8253's public data
// sheet; the port addresses, the two input clocks (0501h bit 7) and what the outputs
// drive follow public PC-9801 hardware documentation. Ours, not documented:
// - Counter 0 in mode 3 (and 2) interrupts every count / clock, the first one count /
//   clock after the count is loaded. In mode 0 it interrupts once, at terminal count;
//   the CPU's interrupt response is taken to bring the handler's entry to a whole
//   millisecond after the load (count / clock rounded up), which is what makes the
//   program's fine tick 1.000 ms.
// - Modes 1 and 5 wait for a gate edge that no line here gives, and mode 4's strobe
//   is not modelled: in them counter 0 never interrupts and counter 1 gives no tone.
// - A BCD digit above 9 counts as its value mod 10.
// Writing a control word stops that counter until its count is loaded.
//
// The outputs are reported to a PitObserver that the board (Machine) wires up: counter
// 0's next interrupt whenever a write moves it, counter 1's tone whenever it starts,
// stops or changes pitch.
#pragma once
#include <cstdint>

#include "pc98/time.hpp"

namespace pc98 {

class PitObserver {
 public:
  // Counter 0's output, the IRQ0 line: a write moved its next interrupt to `next`
  // (Time::never(): none is coming). Called only when the time changes.
  virtual void irq0_next(Time next) = 0;
  // Counter 1's output, the beeper's square wave: `hz` while it runs in mode 2 or 3,
  // 0 while it is stopped. Called at each write that may change it.
  virtual void tone_changed(double hz) = 0;

 protected:
  ~PitObserver() = default;
};

class Pit {
 public:
  static constexpr uint32_t kClock8MHz = 1996800;   // 8 MHz series
  static constexpr uint32_t kClock5MHz = 2457600;   // 5 / 10 MHz series

  // REQUIRES: `observer` outlives the Pit (nothing is reported during construction).
  Pit(uint32_t clock_hz, PitObserver& observer);

  void write(uint16_t port, uint8_t value, Time now);
  // A write of the control word (port 77h).
  void write_control(uint8_t value, Time now);
  // A write of counter i's data port (71h, 73h, 75h for i = 0, 1, 2).
  void write_counter(int i, uint8_t value, Time now);
  uint8_t read(uint16_t port, Time now);

  // Counter 0's next interrupt; never when none is coming.
  Time next_irq() const { return next_irq_; }
  // The board moves counter 0 on; the new next interrupt is returned, not reported.
  // Counter 0 interrupted at next_irq(): moves on to the one after.
  Time irq_fired();
  // Drops every interrupt of counter 0 up to and including `t` but the last one (the
  // caller raises IRQ0 once when one was due).
  Time fire_until(Time t);

  uint32_t clock_hz() const { return clock_hz_; }
  // Counter state, for tests.
  struct CounterState {
    uint8_t mode = 0;       // 0-5
    uint8_t access = 3;     // 1 low, 2 high, 3 low then high
    bool bcd = false;
    bool loaded = false;    // a count is in and the counter runs
    uint32_t count = 0;     // 1..65536 (0 written means 65536)
  };
  const CounterState& counter(int i) const { return c_[i].state; }

 private:
  struct Counter {
    CounterState state;
    bool low_written = false;   // low-then-high: the low byte is in, the high byte awaited
    uint8_t low = 0;
    bool read_high_next = false;
    bool latched = false;
    uint16_t latch = 0;
    Time loaded_at;
  };
  void load(int i, uint16_t raw, Time now);
  void latch(int sel, Time now);
  static uint32_t from_bcd(uint16_t raw);
  void schedule_counter0();
  void set_next_irq(Time t) {
    if (t == next_irq_) return;
    next_irq_ = t;
    observer_.irq0_next(t);
  }
  void report_tone();
  uint16_t current_value(int i, Time now) const;
  Time periodic_tick(int64_t k) const;

  uint32_t clock_hz_;
  PitObserver& observer_;
  Counter c_[3];
  Time next_irq_ = Time::never();
  int64_t period_ns_ = 0;   // counter 0's period when a whole number of ns, else 0
  uint32_t period_count_ = 0;   // the count period_ns_ is of (0: none yet)
  uint32_t oneshot_count_ = 0;  // mode 0: the count oneshot_ms_ is of (0: none yet)
  int64_t oneshot_ms_ = 0;
  int64_t tick_index_ = 0;  // counter 0, periodic modes: next interrupt is number tick_index_ (from 1)
};

// The ports a timer tick writes, defined here so that a machine's port writes take
// them inline.

inline void Pit::write_control(uint8_t value, Time now) {
  int sel = value >> 6;
  if (sel == 3) return;  // no read-back command on the 8253
  int access = (value >> 4) & 3;
  if (access == 0) {
    latch(sel, now);
    return;
  }
  Counter& c = c_[sel];
  uint8_t mode = (value >> 1) & 7;
  if (mode > 5) mode -= 4;  // 6 and 7 are aliases of 2 and 3
  c.state.mode = mode;
  c.state.access = static_cast<uint8_t>(access);
  c.state.bcd = value & 1;
  c.state.loaded = false;
  c.low_written = false;
  c.read_high_next = false;
  c.latched = false;
  if (sel == 0) set_next_irq(Time::never());
  if (sel == 1) report_tone();
}

inline void Pit::write_counter(int i, uint8_t value, Time now) {
  Counter& c = c_[i];
  switch (c.state.access) {
    case 1: load(i, value, now); break;
    case 2: load(i, static_cast<uint16_t>(value << 8), now); break;
    default:
      if (!c.low_written) {
        c.low = value;
        c.low_written = true;
      } else {
        c.low_written = false;
        load(i, static_cast<uint16_t>(c.low | (value << 8)), now);
      }
  }
}

inline void Pit::load(int i, uint16_t raw, Time now) {
  Counter& c = c_[i];
  c.state.count = c.state.bcd ? from_bcd(raw) : (raw == 0 ? 65536u : raw);
  c.state.loaded = true;
  c.loaded_at = now;
  if (i == 0) {
    // Mode 0 with the count of the last load, the fine tick's reload: terminal count,
    // then the interrupt response, a whole millisecond rounded up as
    // schedule_counter0() works it out.
    if (c.state.mode == 0 && c.state.count == oneshot_count_) {
      set_next_irq(now + Duration::ms(oneshot_ms_));
    } else {
      schedule_counter0();
    }
  }
  if (i == 1) report_tone();
}

}  // namespace pc98
