#include "pc98/keyboard.hpp"

namespace pc98 {

void Keyboard::reset() {
  mem_.write16(layout::kKeyHead, layout::kKeyBufferStart);
  mem_.write16(layout::kKeyTail, layout::kKeyBufferStart);
  mem_.write8(layout::kKeyCount, 0);
}

uint16_t Keyboard::advance(uint16_t p) {
  p = static_cast<uint16_t>(p + 2);
  return p >= layout::kKeyBufferEnd ? layout::kKeyBufferStart : p;
}

// The pointers are program-visible memory; one that a program has set outside the
// ring is brought back into it, so the BIOS never writes outside 0502h-0521h.
static uint16_t in_ring(uint16_t p) {
  if (p < layout::kKeyBufferStart || p >= layout::kKeyBufferEnd) return layout::kKeyBufferStart;
  return static_cast<uint16_t>(p & ~1u);
}

bool Keyboard::push(uint16_t word) {
  uint8_t n = mem_.read8(layout::kKeyCount);
  if (n >= kCapacity) {
    ++dropped_;
    return false;
  }
  uint16_t tail = in_ring(mem_.read16(layout::kKeyTail));
  mem_.write16(tail, word);
  mem_.write16(layout::kKeyTail, advance(tail));
  mem_.write8(layout::kKeyCount, static_cast<uint8_t>(n + 1));
  return true;
}

uint16_t Keyboard::peek() const { return mem_.read16(in_ring(mem_.read16(layout::kKeyHead))); }

uint16_t Keyboard::pop() {
  uint16_t head = in_ring(mem_.read16(layout::kKeyHead));
  uint16_t word = mem_.read16(head);
  mem_.write16(layout::kKeyHead, advance(head));
  uint8_t n = mem_.read8(layout::kKeyCount);
  if (n > 0) mem_.write8(layout::kKeyCount, static_cast<uint8_t>(n - 1));
  return word;
}

}  // namespace pc98
