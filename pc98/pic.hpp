// Master i8259 interrupt controller. Port 00h: commands (20h non-specific EOI,
// 60h+n specific EOI, OCW3 0Ah/0Bh selects what a read of 00h returns: request or
// in-service register); port 02h: the mask register (read and write; bit n masks
// IRQn). Only IRQ0 (the timer) is wired to a source. A request that comes while the
// CPU has interrupts off or the line is in service stays pending, one at most per
// line. A masked line keeps no request (masking drops one pending, and none is
// latched while masked): our choice, so that unmasking never delivers a tick that
// came due long before. The program leaves counter 0 running with IRQ0 masked
// between its timed operations; a kept request would end each delay after a key
// wait one tick early and add a tick to a response timed after a display switch.
#pragma once
#include <cstdint>

namespace pc98 {

class Pic {
 public:
  void write(uint16_t port, uint8_t value);
  uint8_t read(uint16_t port) const;

  void raise(int line) {
    if (!(mask_ & bit(line))) request_ |= bit(line);
  }
  // Pending, unmasked and not in service (the CPU's interrupt flag is the caller's).
  bool can_take(int line) const {
    return (request_ & bit(line)) && !(mask_ & bit(line)) && !(in_service_ & bit(line));
  }
  // Could a new request on `line` be taken (unmasked and not in service)?
  bool open(int line) const { return !(mask_ & bit(line)) && !(in_service_ & bit(line)); }
  // Command 20h on port 00h, a non-specific EOI: the highest-priority line in service,
  // the lowest bit set, ends.
  void end_of_interrupt() { in_service_ &= static_cast<uint8_t>(in_service_ - 1); }
  // The CPU takes the interrupt: pending becomes in service.
  void acknowledge(int line) {
    request_ &= static_cast<uint8_t>(~bit(line));
    in_service_ |= bit(line);
  }

  uint8_t mask() const { return mask_; }
  bool masked(int line) const { return mask_ & bit(line); }
  bool pending(int line) const { return request_ & bit(line); }
  bool in_service(int line) const { return in_service_ & bit(line); }

 private:
  static constexpr uint8_t bit(int line) { return static_cast<uint8_t>(1u << line); }
  uint8_t mask_ = 0xFD;       // power on: all masked but the keyboard (IRQ1)
  uint8_t request_ = 0;
  uint8_t in_service_ = 0;
  bool read_in_service_ = false;
};

}  // namespace pc98
