// Shift-JIS (code page 932) as the text screen holds it, to Unicode and UTF-8.
#pragma once
#include <cstdint>
#include <string>

namespace pc98 {

constexpr bool sjis_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool sjis_trail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// A single byte (ASCII 20h-7Eh, half-width katakana A1h-DFh) or a two-byte code
// (lead << 8 | trail) as Unicode; 0 when the code stands for no character.
// Thread-safe; the two-byte table is built with iconv on first use.
char32_t sjis_to_unicode(uint16_t code);

void append_utf8(std::string& out, char32_t c);

}  // namespace pc98
