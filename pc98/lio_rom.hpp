// The LIO graphics BIOS in ROM at segment F990h. Its entry table at F990:0006 + 4k
// holds the offset of the entry for INT A0h + k (k = 0..15); the program copies those
// words into the vectors. Each entry reads its parameter block at DS:BX and returns
// its status in AH (0 = success). Known functions: GINIT A0h, GSCREEN A1h, GCLS A5h,
// GLINE A7h, GCIRCLE A8h, GGET ABh, GPUT1 ACh; the others return kUnsupported.
// Only screen mode 3 (640 x 400, two pages, 8 colours) is known.
//
// A block the LIO cannot carry out (unknown mode, page, palette or code, a rectangle
// not wholly on the page, a negative size, a buffer too small or not wholly inside
// the 1 MiB) returns kBadArgument and changes nothing. The status values are this
// machine's own.
#pragma once
#include <cstdint>

#include "pc98/graphics.hpp"
#include "pc98/memory.hpp"

namespace pc98 {

class LioRom {
 public:
  static constexpr uint8_t kOk = 0x00;
  static constexpr uint8_t kUnsupported = 0x01;
  static constexpr uint8_t kBadArgument = 0x05;
  static constexpr uint16_t kTable = 0x0006;
  static constexpr uint16_t entry_offset(int k) { return static_cast<uint16_t>(0x0100 + 0x10 * k); }

  LioRom(Memory& memory, Graphics& graphics) : mem_(memory), g_(graphics) {}
  // Writes the entry table into the ROM area (power on).
  void install();

  struct Result {
    uint8_t status = kOk;
    bool display_changed = false;  // what the screen shows changed (page or on / off)
    bool drew = false;             // the active page was written
  };
  // INT A0h + k with the parameter block at the linear address `block`.
  Result call(int k, uint32_t block);

  uint8_t mode() const { return mode_; }
  uint8_t active_page() const { return active_; }
  uint8_t display_code() const { return display_; }
  // The page the display code shows, -1 for none. Bit 0 of the display code shows
  // the graphics, bit 4 picks the page: our reading of codes 01h and 11h.
  int shown_page() const { return (display_ & 0x01) ? (display_ >> 4) & 1 : -1; }

 private:
  uint8_t screen(uint32_t b, Result& r);
  uint8_t line(uint32_t b);
  uint8_t circle(uint32_t b);
  uint8_t get(uint32_t b);
  uint8_t put(uint32_t b);
  template <int Mode>
  void blit(const uint8_t* src, uint32_t w, uint32_t h, int x, int y);
  int16_t word(uint32_t b, int off) const { return static_cast<int16_t>(mem_.read16(b + off)); }
  uint8_t byte(uint32_t b, int off) const { return mem_.read8(b + off); }
  uint32_t far(uint32_t b, int off) const {
    return Memory::linear(mem_.read16(b + off + 2), mem_.read16(b + off));
  }

  Memory& mem_;
  Graphics& g_;
  uint8_t mode_ = 3;
  uint8_t screen_switch_ = 0;
  uint8_t active_ = 0;
  uint8_t display_ = 0x00;  // power on: no graphics shown
};

}  // namespace pc98
