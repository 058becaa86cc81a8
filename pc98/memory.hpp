// The machine's 1 MiB of real-mode address space, and where things live in it.
#pragma once
#include <cstdint>
#include <memory>

namespace pc98 {

// Fixed places of the memory map (segments) and of the BIOS work area (offsets in
// segment 0).
namespace layout {
constexpr uint16_t kDosSegment = 0x0060;    // DOS and console services (native entries)
constexpr uint16_t kCodeSegment = 0x1000;   // native routines of the program
constexpr uint16_t kDataSegment = 0x2000;   // the program's 64 KiB data segment
constexpr uint16_t kLioSegment = 0xF990;    // the LIO ROM; entry table at offset 6
constexpr uint16_t kBiosSegment = 0xFD80;   // BIOS services; an IRET byte at offset 0

constexpr uint16_t kSystemFlags = 0x0501;   // bit 7: 8 MHz series (timer clock 1.9968 MHz)
constexpr uint16_t kKeyBufferStart = 0x0502;
constexpr uint16_t kKeyBufferEnd = 0x0522;  // one past the last entry
constexpr uint16_t kKeyHead = 0x0524;
constexpr uint16_t kKeyTail = 0x0526;
constexpr uint16_t kKeyCount = 0x0528;
}  // namespace layout

class Memory {
 public:
  static constexpr uint32_t kSize = 0x100000;

  Memory();

  // segment:offset as a linear address; wraps at 1 MiB as the 8086 does.
  static constexpr uint32_t linear(uint16_t seg, uint16_t off) {
    return ((static_cast<uint32_t>(seg) << 4) + off) & (kSize - 1);
  }
  // True when the n bytes from `lin` all lie inside the memory (no wrap).
  static constexpr bool span_ok(uint32_t lin, uint32_t n) { return lin <= kSize && n <= kSize - lin; }

  uint8_t read8(uint32_t lin) const { return bytes_[lin & (kSize - 1)]; }
  uint16_t read16(uint32_t lin) const {
    return static_cast<uint16_t>(read8(lin) | (read8(lin + 1) << 8));
  }
  void write8(uint32_t lin, uint8_t v) { bytes_[lin & (kSize - 1)] = v; }
  void write16(uint32_t lin, uint16_t v) {
    write8(lin, static_cast<uint8_t>(v));
    write8(lin + 1, static_cast<uint8_t>(v >> 8));
  }

  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
};

}  // namespace pc98
