// The system i8255: port C at 35h, the bit set/reset port 37h (bit 0 the value, bits
// 3-1 the bit number; a byte with bit 7 set is a mode word and is ignored here).
// Port C bit 3 is the beeper control: clear = the beeper sounds.
// Sources: the bit set/reset word is the i8255's own (its data sheet); the ports and
// the beeper bit are from the machine's port map in public hardware documentation.
// Guesses, marked as ours: mode words are ignored, and port C starts at 08h (the
// beeper off), the state the program finds at start-up.
#pragma once
#include <cstdint>

namespace pc98 {

class SystemPort {
 public:
  void write(uint16_t port, uint8_t value);
  uint8_t read(uint16_t port) const;
  bool beeper_on() const { return !(port_c_ & 0x08); }
  uint8_t port_c() const { return port_c_; }

 private:
  uint8_t port_c_ = 0x08;  // power on: beeper off
};

}  // namespace pc98
