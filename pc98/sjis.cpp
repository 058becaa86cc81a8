/*
 * Turns the screen's character codes into Unicode and then into UTF-8 bytes. Single bytes are
 * mapped by arithmetic; two-byte codes are looked up in a table that iconv fills once and that is
 * only read afterwards.
 */
#include "pc98/sjis.hpp"

#include <iconv.h>

#include <mutex>
#include <vector>

namespace pc98 {

namespace {
constexpr int kTrails = 0xFC - 0x40 + 1;

// Closes the gap between the two lead ranges: 0x9F gives 30, 0xE0 gives 31 and 0xFC gives 59,
// hence the table's 60 rows.
int lead_index(uint8_t lead) { return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31; }

const std::vector<char32_t>& double_byte_table() {
  static std::vector<char32_t> table;
  static std::once_flag once;
  std::call_once(once, [] {
    table.assign(60 * kTrails, 0);
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    // Without a converter the table stays zero, and two-byte codes then read as no character.
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!sjis_lead(static_cast<uint8_t>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (!sjis_trail(static_cast<uint8_t>(trail))) continue;
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        unsigned char out[8] = {};
        char* ip = in;
        char* op = reinterpret_cast<char*>(out);
        size_t il = 2, ol = sizeof out;
        // Returns the converter to its initial state, so a pair that failed cannot affect the
        // next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Exactly one UTF-32 unit must come out; otherwise the entry stays 0.
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || ol != 4) continue;
        table[lead_index(static_cast<uint8_t>(lead)) * kTrails + (trail - 0x40)] =
            static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
      }
    }
    iconv_close(cd);
  });
  return table;
}
}  // namespace

char32_t sjis_to_unicode(uint16_t code) {
  if (code < 0x100) {
    if (code >= 0x20 && code <= 0x7E) return code;
    if (code >= 0xA1 && code <= 0xDF) return 0xFF61 + (code - 0xA1);
    return 0;
  }
  uint8_t lead = static_cast<uint8_t>(code >> 8), trail = static_cast<uint8_t>(code);
  if (!sjis_lead(lead) || !sjis_trail(trail)) return 0;
  return double_byte_table()[lead_index(lead) * kTrails + (trail - 0x40)];
}

// The ranges choose one to four bytes: U+3042 becomes E3 81 82.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace pc98
