#include "pc98/keys.hpp"

#include <cstring>

namespace pc98::keys {

namespace {
// Unshifted and shifted characters of the main keys, by key code 00h-33h.
const char kPlain[] = "\x1b" "1234567890-^\\\b\tqwertyuiop@[\ras" "dfghjkl;:]zxcvbnm,./_";
const char kShift[] = "\x1b" "!\"#$%&'() =~|\b\tQWERTYUIOP`{\rAS" "DFGHJKL+*}ZXCVBNM<>?_";
}  // namespace

std::optional<uint16_t> for_char(char c) {
  if (c == ' ') return kSpace;
  if (c == '\0') return std::nullopt;
  static_assert(sizeof(kPlain) == 0x35 && sizeof(kShift) == 0x35);
  for (const char* table : {kPlain, kShift}) {
    const char* hit = static_cast<const char*>(std::memchr(table, c, sizeof(kPlain) - 1));
    if (hit) return word(static_cast<uint8_t>(hit - table), static_cast<uint8_t>(c));
  }
  return std::nullopt;
}

}  // namespace pc98::keys
