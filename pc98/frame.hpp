// The picture the monitor shows: 640 x 400 RGB, the graphics page on show (or
// black) with the text screen in front. An empty, non-reverse text cell shows the
// graphics behind it; a reverse cell is filled with its colour and its character
// drawn in black. Glyphs come from GNU Unifont (8 x 16, and 16 x 16 from its
// Japanese set for two-cell characters).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc98/graphics.hpp"
#include "pc98/text_screen.hpp"

namespace pc98 {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The eight digital colours, by colour number (0 black, 1 blue, 2 red, 3 magenta,
// 4 green, 5 cyan, 6 yellow, 7 white).
constexpr Rgb palette(int colour) {
  return Rgb{static_cast<uint8_t>(colour & 2 ? 255 : 0), static_cast<uint8_t>(colour & 4 ? 255 : 0),
             static_cast<uint8_t>(colour & 1 ? 255 : 0)};
}

struct Frame {
  static constexpr int kWidth = Graphics::kWidth;  // the screen's dots
  static constexpr int kHeight = Graphics::kHeight;
  std::vector<uint8_t> rgb = std::vector<uint8_t>(kWidth * kHeight * 3);  // rows top down
  uint64_t serial = 0;  // the machine's frame_serial() it was composed at

  Rgb pixel(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
    return Rgb{p[0], p[1], p[2]};
  }
};

// Composes the frame. shown_page: 0, 1 or -1 (no graphics). Loads the fonts from
// `font_dir` on first use (unifont.hex, unifont_jp.hex); a character without a
// glyph is drawn as an outlined box.
void compose_frame(const Graphics& g, int shown_page, const TextScreen& text, const std::string& font_dir,
                   Frame* out);

}  // namespace pc98
