// The keyboard BIOS's key buffer in the work area of segment 0: a ring of 16 key
// words at 0502h-0521h, head word 0524h (oldest entry), tail word 0526h (next free
// entry), count byte 0528h. The BIOS adds at the tail; a full ring drops the key.
// Source: the BIOS work area's map in public hardware documentation (the addresses
// and the key word's layout, key code high, character code low). What a full ring
// does is not documented to our satisfaction: dropping the new key is our choice.
#pragma once
#include <cstdint>

#include "pc98/memory.hpp"

namespace pc98 {

class Keyboard {
 public:
  static constexpr int kCapacity = 16;

  explicit Keyboard(Memory& memory) : mem_(memory) {}
  void reset();  // empty ring, head = tail = 0502h

  // The keyboard interrupt: adds a key word. False when the ring was full.
  bool push(uint16_t word);
  int count() const { return mem_.read8(layout::kKeyCount); }
  // The oldest waiting word. REQUIRES: count() > 0.
  uint16_t peek() const;
  // Removes the oldest waiting word and returns it. REQUIRES: count() > 0.
  uint16_t pop();
  // Keys dropped so far because the ring was full.
  uint64_t dropped() const { return dropped_; }

 private:
  static uint16_t advance(uint16_t p);
  Memory& mem_;
  uint64_t dropped_ = 0;
};

}  // namespace pc98
