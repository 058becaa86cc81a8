// Glyphs from GNU Unifont's .hex files: 8 x 16 from unifont.hex, 16 x 16 from
// unifont_jp.hex (the Japanese set) for two-cell characters, unifont.hex after it.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

namespace pc98 {

struct Glyph {
  uint8_t width = 8;   // 8 or 16
  uint16_t rows[16] = {};  // top down, leftmost dot in bit 15
};

class GlyphSet {
 public:
  // The set read from `dir`, loaded on first use and kept for the process
  // (thread-safe). Missing files give an empty set.
  static const GlyphSet& load(const std::string& dir);

  // A glyph for c, preferring 16-dot-wide ones when `wide`. nullptr when none.
  const Glyph* find(char32_t c, bool wide) const;
  size_t size() const { return narrow_.size() + wide_.size(); }

 private:
  void read_file(const std::string& path, bool prefer);
  std::unordered_map<char32_t, Glyph> narrow_;
  std::unordered_map<char32_t, Glyph> wide_;
};

}  // namespace pc98
