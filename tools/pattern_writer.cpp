/*
 * Turns a font's ten digits into black-and-white bitmaps, and those into image bytes, hexadecimal
 * text or a PNG sheet. render_digits tries sizes downwards through load_glyphs until all ten
 * digits fit together, then places them on one baseline. Its bitmaps feed both to_image, whose
 * results pattern_file_text writes out, and preview_png. The functions share no state; each works
 * only on what the caller hands it.
 */
#include "tools/pattern_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "kit/png_encode.hpp"
#include "pc98/lio_image.hpp"

namespace patterns {
namespace {

constexpr int kMargin = 4;  // least blank dots left and right of the widest digit

// Releases FreeType on every return path of render_digits, including those where only the library
// was opened. The face goes first because it belongs to the library.
struct Library {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ~Library() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

// One rendered glyph: grey levels with its placement relative to the pen on the baseline.
struct Glyph {
  // top counts rows upwards from the baseline, so rows - top is the part below it.
  int width = 0, rows = 0, left = 0, top = 0;
  std::vector<uint8_t> grey;
};

// Copies each glyph out, because the face has a single glyph slot that the next FT_Load_Char
// overwrites. False if the size is refused, a digit fails to load or its bitmap is not 8-bit grey.
bool load_glyphs(FT_Face face, int pixels, std::array<Glyph, 10>* glyphs) {
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) return false;
  for (int d = 0; d < 10; ++d) {
    if (FT_Load_Char(face, static_cast<FT_ULong>('0' + d), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
      return false;
    const FT_Bitmap& bm = face->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
    Glyph& g = (*glyphs)[d];
    g.width = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    g.left = face->glyph->bitmap_left;
    g.top = face->glyph->bitmap_top;
    g.grey.assign(static_cast<size_t>(g.width) * g.rows, 0);
    // Source rows are pitch bytes apart, which can be more than the width; the copy is packed
    // without gaps.
    for (int y = 0; y < g.rows; ++y)
      for (int x = 0; x < g.width; ++x) g.grey[y * g.width + x] = bm.buffer[y * bm.pitch + x];
  }
  return true;
}

}  // namespace

// Every failure returns before *out is touched, and *error is written only on failure.
bool render_digits(const std::string& font_path, int height, std::array<Bitmap, 10>* out,
                   std::string* error) {
  Library ft;
  if (FT_Init_FreeType(&ft.lib) != 0) {
    *error = "FreeType cannot be initialised";
    return false;
  }
  if (FT_New_Face(ft.lib, font_path.c_str(), 0, &ft.face) != 0) {
    *error = "cannot open the font " + font_path;
    return false;
  }
  if (height < kMinHeight || height > kSide) {
    *error = "the digit height must be " + std::to_string(kMinHeight) + " to " + std::to_string(kSide) + " dots";
    return false;
  }
  std::array<Glyph, 10> glyphs;
  int ascent = 0, descent = 0;
  // The largest size that fits: digits are about 0.73 em tall, so start well above.
  for (int pixels = height * 2; pixels >= 4; --pixels) {
    if (!load_glyphs(ft.face, pixels, &glyphs)) {
      *error = "the font has no usable digits: " + font_path;
      return false;
    }
    // Reset for each size, so that the extents left after the loop belong to the accepted glyphs;
    // the placement below uses both.
    ascent = descent = 0;
    int widest = 0;
    for (const Glyph& g : glyphs) {
      ascent = std::max(ascent, g.top);
      descent = std::max(descent, g.rows - g.top);
      widest = std::max(widest, g.width);
    }
    // The tallest rise and the deepest drop may come from different digits; their sum must fit
    // because all share a baseline. The widest digit may take 56 dots.
    if (ascent + descent <= height && widest <= kSide - 2 * kMargin) break;
  }
  // Common baseline, the digits' joint height centred; each digit centred by its ink.
  const int baseline = (kSide - (ascent + descent)) / 2 + ascent;
  for (int d = 0; d < 10; ++d) {
    const Glyph& g = glyphs[d];
    Bitmap& bm = (*out)[d];
    // The caller's bitmaps may hold anything, and only black dots are written below.
    for (auto& row : bm) row.fill(false);
    // An odd remainder goes to the right: a width of 33 leaves 15 dots on the left and 16 on the
    // right.
    const int x0 = (kSide - g.width) / 2;
    // With ascent 47 and descent 1 the baseline is 8 + 47 = 55, so a glyph with top 46 starts in
    // row 9.
    const int y0 = baseline - g.top;
    for (int y = 0; y < g.rows; ++y)
      for (int x = 0; x < g.width; ++x) {
        const int px = x0 + x, py = y0 + y;
        // Grey of 128 or more becomes black; dots outside the cell are dropped.
        if (px >= 0 && px < kSide && py >= 0 && py < kSide && g.grey[y * g.width + x] >= 128)
          bm[py][px] = true;
      }
  }
  return true;
}

Image to_image(const Bitmap& bitmap) {
  Image img{};
  lio_image::put_header(img.data(), kSide, kSide);
  for (int y = 0; y < kSide; ++y)
    for (int xb = 0; xb < kRowBytes; ++xb) {
      uint8_t byte = 0;
      // Set bits are white, so a blank group gives 0xFF and a black leftmost dot 0x7F. The same
      // byte goes to all three planes, which leaves no colour but black and white.
      for (int bit = 0; bit < 8; ++bit)
        if (!bitmap[y][xb * 8 + bit]) byte |= static_cast<uint8_t>(0x80 >> bit);
      for (int plane = 0; plane < lio_image::kPlanes; ++plane) img[lio_image::dot_offset(kSide, kSide, plane, xb * 8, y)] = byte;
    }
  return img;
}

std::string pattern_file_text(const std::array<Image, 10>& images) {
  static const char hex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(10 * (2 * kImageBytes + 2));
  for (const Image& img : images) {
    for (uint8_t b : img) {
      // High half first, as decoding expects.
      text += hex[b >> 4];
      text += hex[b & 15];
    }
    text += "\r\n";
  }
  return text;
}

std::string preview_png(const std::array<Bitmap, 10>& bitmaps, int scale) {
  const int cell = kSide * scale + 2;  // one grey dot of frame each side
  const int width = cell * 10, height = cell;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 160);
  // Each cell's picture starts one dot in from its frame: at scale 1 a cell is 66 dots wide, so
  // digit 2 starts at x = 133. Dividing by scale repeats each dot scale times both ways.
  for (int d = 0; d < 10; ++d)
    for (int y = 0; y < kSide * scale; ++y)
      for (int x = 0; x < kSide * scale; ++x)
        pixels[(y + 1) * width + d * cell + 1 + x] = bitmaps[d][y / scale][x / scale] ? 0 : 255;

  std::string bytes;
  if (!kit::encode_png(pixels.data(), width, height, 1, &bytes)) return {};
  return bytes;
}

}  // namespace patterns
