/*
 * Decodes port accesses to the interrupt controller into changes of its mask, request and
 * in-service bits, which the machine consults before delivering a tick.
 */
#include "pc98/pic.hpp"

namespace pc98 {

void Pic::write(uint16_t port, uint8_t value) {
  if (port == 0x02) {
    mask_ = value;
    request_ &= static_cast<uint8_t>(~value);
    return;
  }
  if (port != 0x00) return;
  if ((value & 0x18) == 0x08) {  // OCW3
    if (value & 0x02) read_in_service_ = value & 0x01;
    return;
  }
  if ((value & 0x18) != 0x00) return;  // ICW1 and others: accepted, no effect
  switch (value & 0xE0) {
    case 0x20:
      end_of_interrupt();
      break;
    case 0x60:  // specific EOI
      // Ends the named line whatever its priority: 61h clears bit 1 and leaves bit 0.
      in_service_ &= static_cast<uint8_t>(~bit(value & 7));
      break;
    default:
      break;
  }
}

uint8_t Pic::read(uint16_t port) const {
  if (port == 0x02) return mask_;
  if (port == 0x00) return read_in_service_ ? in_service_ : request_;
  return 0xFF;
}

}  // namespace pc98
