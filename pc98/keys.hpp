// PC-9801 key words: key code in the high byte, character code in the low byte, as
// the keyboard BIOS stores them. Hosts map their keys to these.
#pragma once
#include <cstdint>
#include <optional>

namespace pc98::keys {

constexpr uint16_t word(uint8_t key_code, uint8_t character) {
  return static_cast<uint16_t>(key_code << 8 | character);
}

constexpr uint16_t kNfer = word(0x51, 0x00);
constexpr uint16_t kXfer = word(0x35, 0x00);
constexpr uint16_t kReturn = word(0x1C, 0x0D);
constexpr uint16_t kBackspace = word(0x0E, 0x08);
constexpr uint16_t kTab = word(0x0F, 0x09);
constexpr uint16_t kEscape = word(0x00, 0x1B);
constexpr uint16_t kSpace = word(0x34, 0x20);
constexpr uint16_t kDelete = word(0x39, 0x7F);
// Cursor keys as the DOS console gives them: right 1Ch, left 1Dh, up 1Eh, down 1Fh.
constexpr uint16_t kUp = word(0x3A, 0x1E);
constexpr uint16_t kLeft = word(0x3B, 0x1D);
constexpr uint16_t kRight = word(0x3C, 0x1C);
constexpr uint16_t kDown = word(0x3D, 0x1F);
// f.1 to f.10: key codes 62h-6Bh, no character.
constexpr uint16_t function_key(int n) { return word(static_cast<uint8_t>(0x61 + n), 0x00); }

// The key word that types the ASCII character c (letters, digits, the symbols of
// the keyboard, CR, BS, TAB, ESC, space); nothing for other characters.
std::optional<uint16_t> for_char(char c);

}  // namespace pc98::keys
