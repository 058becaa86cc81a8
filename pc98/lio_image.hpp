// The LIO image format: what GGET writes, GPUT1 reads and the pattern file holds. The
// one definition of its layout; every layer that reads or makes images includes this
// header (scripts/layers.txt lets them), and the pattern file's document
// (bradok/experiment/pattern_format.hpp) builds on it: keep the two in step.
//
//   bytes 0-1   width in dots, a word, low byte first
//   bytes 2-3   height in dots, a word, low byte first
//   then three planes, B, R and G, in that order; each is `height` rows of
//   ceil(width / 8) bytes, the leftmost dot in bit 7 of a row's first byte. The low
//   bits of a row's last byte past the width are not dots: GGET writes them clear and
//   GPUT1 leaves the page's dots under them as they were.
//
// A dot's colour number is 4 G + 2 R + B, as on the graphics page.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lio_image {

constexpr size_t kHeaderBytes = 4;  // width word, height word
constexpr int kPlanes = 3;          // B, R, G

constexpr size_t row_bytes(uint32_t width) { return (width + 7) / 8; }
constexpr size_t plane_bytes(uint32_t width, uint32_t height) { return row_bytes(width) * height; }
constexpr size_t image_bytes(uint32_t width, uint32_t height) {
  return kHeaderBytes + kPlanes * plane_bytes(width, height);
}
// The dots of a row's last byte that are part of the image (the rest are padding).
constexpr uint8_t last_byte_mask(uint32_t width) { return static_cast<uint8_t>(0xFF << ((8 - width % 8) % 8)); }

inline uint16_t width(const uint8_t* image) { return static_cast<uint16_t>(image[0] | image[1] << 8); }
inline uint16_t height(const uint8_t* image) { return static_cast<uint16_t>(image[2] | image[3] << 8); }
inline void put_header(uint8_t* image, uint16_t w, uint16_t h) {
  image[0] = static_cast<uint8_t>(w);
  image[1] = static_cast<uint8_t>(w >> 8);
  image[2] = static_cast<uint8_t>(h);
  image[3] = static_cast<uint8_t>(h >> 8);
}

// The offset of the byte that holds dot (x, y) of `plane` in an image `w` x `h` dots,
// and the bit of the dot in it.
constexpr size_t dot_offset(uint32_t w, uint32_t h, int plane, int x, int y) {
  return kHeaderBytes + static_cast<size_t>(plane) * plane_bytes(w, h) + static_cast<size_t>(y) * row_bytes(w) +
         static_cast<size_t>(x / 8);
}
constexpr int dot_bit(int x) { return 7 - x % 8; }

// The colour number of dot (x, y). REQUIRES: a whole image of at least (x + 1) x (y + 1) dots.
inline int dot_colour(const uint8_t* image, int x, int y) {
  const uint32_t w = width(image), h = height(image);
  const int bit = dot_bit(x);
  int colour = 0;
  for (int p = 0; p < kPlanes; ++p) colour |= (image[dot_offset(w, h, p, x, y)] >> bit & 1) << p;
  return colour;
}

// Eight bytes of dots, of an image's row or a page's line (the leftmost dot in bit 7 of
// the first byte), as one word whose most significant bit is the leftmost dot.
inline uint64_t load_dots64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}
inline void store_dots64(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}

}  // namespace lio_image
