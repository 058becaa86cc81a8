// Shift-JIS (code page 932), the encoding of DOS text in Japan: which bytes start a
// two-byte character and which may end one. The machine's text console keeps its own
// (pc98/sjis.hpp): it decodes what the program prints, and pc98/ may not include the
// system's code, nor the system's code pc98/ beyond the runtime primitives.
#pragma once
#include <cstdint>

// True when b is the first byte of a two-byte character.
inline bool sjis_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// True when b may stand second in a two-byte character.
inline bool sjis_trail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
