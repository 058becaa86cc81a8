/*
 * Keeps dots as bits spread over three planes in one block, and reads, writes, fills and copies
 * them there. Dot x sits in byte x >> 3 of its line, under the mask 0x80 >> (x & 7), and bit p of
 * the colour number goes to plane p. Spans and rectangles work on whole bytes and mask the edges.
 * No method checks its coordinates, so the caller must keep them on the page.
 */
#include "pc98/graphics.hpp"

#include <cstring>

#include "pc98/lio_image.hpp"

namespace pc98 {

Graphics::Graphics() : planes_(new uint8_t[kPages * kPlanes * kPlaneBytes]()) {}

int Graphics::dot(int page, int x, int y) const {
  int i = y * kBytesPerLine + (x >> 3);
  uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
  int c = 0;
  for (int p = 0; p < kPlanes; ++p) {
    if (plane(page, p)[i] & m) c |= 1 << p;
  }
  return c;
}

void Graphics::set_dot(int page, int x, int y, int colour) {
  int i = y * kBytesPerLine + (x >> 3);
  uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
  for (int p = 0; p < kPlanes; ++p) {
    uint8_t& b = plane(page, p)[i];
    b = (colour >> p) & 1 ? static_cast<uint8_t>(b | m) : static_cast<uint8_t>(b & ~m);
  }
}

// Dots 3 to 12 give bytes 0 and 1 with head 1Fh and tail F8h; whole bytes between the two are set
// at once.
void Graphics::fill_span(int page, int x0, int x1, int y, int colour) {
  int first = x0 >> 3, last = x1 >> 3;
  uint8_t head = static_cast<uint8_t>(0xFF >> (x0 & 7));
  uint8_t tail = static_cast<uint8_t>(0xFF << (7 - (x1 & 7)));
  for (int p = 0; p < kPlanes; ++p) {
    uint8_t* line = plane(page, p) + y * kBytesPerLine;
    bool on = (colour >> p) & 1;
    auto apply = [&](int i, uint8_t m) {
      line[i] = on ? static_cast<uint8_t>(line[i] | m) : static_cast<uint8_t>(line[i] & ~m);
    };
    // Both ends in one byte: applying head and tail separately would also change dots outside the
    // span.
    if (first == last) {
      apply(first, static_cast<uint8_t>(head & tail));
      continue;
    }
    apply(first, head);
    if (last - first > 1) std::memset(line + first + 1, on ? 0xFF : 0x00, last - first - 1);
    apply(last, tail);
  }
}

// A page's planes lie back to back, so one memset from plane 0 covers all three.
void Graphics::clear(int page) { std::memset(plane(page, 0), 0, kPlanes * kPlaneBytes); }

void Graphics::copy_rect(int page, int x, int y, int w, int h, uint8_t* out) const {
  const int row_bytes = static_cast<int>(lio_image::row_bytes(w));
  const int shift = x % 8;
  const uint8_t last_mask = lio_image::last_byte_mask(w);
  // The strict bound keeps src[8] on the same line: x = 576 with w = 64 takes the general loop
  // instead.
  if (row_bytes == 8 && x / 8 + 8 < kBytesPerLine) {
    // Rows of eight bytes (the kit's 64-dot digits): nine page bytes give one word.
    const uint64_t mask = ~uint64_t{0} << 8 | last_mask;
    for (int p = 0; p < kPlanes; ++p) {
      for (int r = 0; r < h; ++r) {
        const uint8_t* src = plane(page, p) + (y + r) * kBytesPerLine + x / 8;
        uint64_t v = lio_image::load_dots64(src);
        if (shift != 0) v = v << shift | src[8] >> (8 - shift);
        lio_image::store_dots64(out + (static_cast<size_t>(p) * h + r) * 8, v & mask);
      }
    }
    return;
  }
  for (int p = 0; p < kPlanes; ++p) {
    for (int r = 0; r < h; ++r) {
      const uint8_t* src = plane(page, p) + (y + r) * kBytesPerLine + x / 8;
      const int src_left = kBytesPerLine - x / 8;  // bytes of the line from src on
      uint8_t* dst = out + (static_cast<size_t>(p) * h + r) * row_bytes;
      // Every byte but the last has its next one on the line: one 16-bit window each
      // (a shift of 0 takes nothing of the next).
      for (int i = 0; i + 1 < row_bytes; ++i)
        dst[i] = static_cast<uint8_t>((src[i] << 8 | src[i + 1]) >> (8 - shift));
      const int i = row_bytes - 1;
      uint8_t b = static_cast<uint8_t>(src[i] << shift);
      // At the line's end the next byte belongs to another line; the bits left zero here are
      // padding.
      if (shift != 0 && i + 1 < src_left) b |= static_cast<uint8_t>(src[i + 1] >> (8 - shift));
      dst[i] = b & last_mask;
    }
  }
}

}  // namespace pc98
