// The default digit patterns: ten 64 x 64 digit images drawn from a font, and the
// pattern file that holds them (its format: bradok/experiment/pattern_format.hpp).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bradok/experiment/pattern_format.hpp"

namespace patterns {

using pattern_format::kImageBytes;
using pattern_format::kPlaneBytes;
using pattern_format::kRowBytes;
using pattern_format::kSide;
constexpr char kDefaultFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kDefaultHeight = 48;                // dots from the top of a digit to its foot
constexpr int kMinHeight = 8;                     // the least height render_digits takes; the most is kSide

using Image = std::array<uint8_t, kImageBytes>;

// A 64 x 64 black-and-white picture: true = black dot.
using Bitmap = std::array<std::array<bool, kSide>, kSide>;

// Draws the digits 0-9 from the font at `font_path`, black on white, each centred in
// its cell on a common baseline, at the largest size whose tallest digit is at most
// `height` dots high and whose widest fits the cell with a margin. Fills *out and
// returns true; false with *error set when the font cannot be used.
bool render_digits(const std::string& font_path, int height, std::array<Bitmap, 10>* out,
                   std::string* error);

// The LIO image of a bitmap: white (all three planes set) where it is false.
Image to_image(const Bitmap& bitmap);

// The pattern file: line k holds image k as capital hexadecimal digits, CR LF.
std::string pattern_file_text(const std::array<Image, 10>& images);

// A preview sheet of the ten bitmaps side by side, each `scale` times its size, with a
// grey frame around each cell, as the bytes of a PNG file (empty if it cannot be made).
std::string preview_png(const std::array<Bitmap, 10>& bitmaps, int scale);

}  // namespace patterns
