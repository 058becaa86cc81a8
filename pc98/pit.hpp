// i8253 interval timer. Ports: 71h counter 0 (its output is IRQ0), 73h counter 1
// (the beeper's pitch), 75h counter 2, 77h control word:
//   bits 7-6 counter select, 5-4 read/load (00 latch, 01 low, 10 high, 11 low then
//   high), 3-1 mode, 0 BCD.
// Counter 0 in mode 3 (and 2) interrupts every count / clock, the first one count /
// clock after the count is loaded. In mode 0 it interrupts once, at terminal count;
// the CPU's interrupt response brings the handler's entry to a whole millisecond
// after the load (count / clock rounded up), which is what makes the program's fine
// tick 1.000 ms. Other modes need the gate input and never interrupt here.
// Writing a control word stops that counter until its count is loaded.
#pragma once
#include <cstdint>

#include "pc98/time.hpp"

namespace pc98 {

class Pit {
 public:
  static constexpr uint32_t kClock8MHz = 1996800;   // 8 MHz series
  static constexpr uint32_t kClock5MHz = 2457600;   // 5 / 10 MHz series

  explicit Pit(uint32_t clock_hz);

  void write(uint16_t port, uint8_t value, Time now);
  // A write of counter i's data port (71h, 73h, 75h for i = 0, 1, 2).
  void write_counter(int i, uint8_t value, Time now);
  uint8_t read(uint16_t port, Time now);

  // Counter 0's next interrupt; never when none is coming.
  Time next_irq() const { return next_irq_; }
  // Counter 0 interrupted at next_irq(): moves on to the one after.
  void irq_fired();
  // Drops every interrupt of counter 0 up to and including `t` but the last one, and
  // returns true when at least one was due (the caller raises IRQ0 once).
  bool fire_until(Time t);

  uint32_t clock_hz() const { return clock_hz_; }
  // Counter state, for the beeper and for tests.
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
  void schedule_counter0();
  uint16_t current_value(int i, Time now) const;
  Time periodic_tick(int64_t k) const;

  uint32_t clock_hz_;
  Counter c_[3];
  Time next_irq_ = Time::never();
  int64_t period_ns_ = 0;   // counter 0's period when a whole number of ns, else 0
  uint32_t period_count_ = 0;   // the count period_ns_ is of (0: none yet)
  uint32_t oneshot_count_ = 0;  // mode 0: the count oneshot_ms_ is of (0: none yet)
  int64_t oneshot_ms_ = 0;
  int64_t tick_index_ = 0;  // counter 0, periodic modes: next interrupt is number tick_index_ (from 1)
};

}  // namespace pc98
