/*
 * Keeps port C as one latch, written whole or bit by bit: 0x07 to port 0x37 sets bit 3, 0x06
 * clears it.
 */
#include "pc98/system_port.hpp"

namespace pc98 {

void SystemPort::write(uint16_t port, uint8_t value) {
  if (port == 0x35) {
    port_c_ = value;
  } else if (port == 0x37 && !(value & 0x80)) {
    uint8_t b = static_cast<uint8_t>(1u << ((value >> 1) & 7));
    if (value & 1) {
      port_c_ |= b;
    } else {
      port_c_ &= static_cast<uint8_t>(~b);
    }
  }
}

uint8_t SystemPort::read(uint16_t port) const { return port == 0x35 ? port_c_ : 0xFF; }

}  // namespace pc98
